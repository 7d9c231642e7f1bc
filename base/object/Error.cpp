/*
 * Builds the message texts of the exception classes and manages the objects they carry. Each
 * constructor composes its text before the base constructor runs, and the text travels down to
 * CException, which converts it for what() on demand. Object errors hold a counted reference to
 * the object concerned, URI errors a clone of the URI. Constructors that have already filled in
 * their text pass it on as finished, so that placeholders are not replaced a second time.
 */
#include "base/object/Error.h"

#include "base/io/URI.h"
#include "base/io/URIPath.h"
#include "base/object/Cast.h"
#include "base/object/Localize.h"
#include "base/object/TypeName.h"

namespace peru {

CException::CException(const String& text, const String& type) : m_sType(type), m_sText(text) {}

// The converted what() text is not copied: a std::once_flag cannot be copied, so the copy starts
// with a fresh one and converts again when first asked.
CException::CException(const CException& other)
    : std::exception(other), CObject(other), m_sType(other.m_sType), m_sText(other.m_sText) {}

CException::~CException() = default;

// The conversion runs once even when several threads ask, and the returned pointer stays valid as
// long as this exception lives. Since the method is noexcept, an escaping exception would end the
// program, so a failed conversion gives "". std::call_once leaves the flag unset after a throw,
// and the next call tries again.
const char* CException::what() const noexcept {
    try {
        // Characters the locale cannot show are dropped.
        std::call_once(m_whatOnce, [this] {
            String text = toCPString(m_sText);
            m_sWhat.assign(static_cast<const char*>(text->getData()), static_cast<size_t>(text->getByteSize()));
        });
    } catch (...) {
        return "";
    }
    return m_sWhat.c_str();
}

// Only null strings get the defaults; an empty text or type stays empty.
CError::CError(const String& text, const String& type)
    : CException(text->isNull() ? String("Unspecified error") : text,
                 type->isNull() ? String("Error") : type) {}

// The object takes precedence over the class, and the fallback is used only when both are null.
std::string CObjectError::describeObject(const IBase* object, const std::type_info* objectClass,
                                         const char* fallback) {
    if (object) return "object: " + toStdString(object->toString());
    if (objectClass) return "object class: " + readableTypeName(*objectClass);
    return fallback;
}

namespace {
// An explicitly given class wins. Otherwise typeid on the dereferenced object yields its dynamic
// type, because IBase is polymorphic; null is the result when there is neither.
const std::type_info* classOf(const IBase* object, const std::type_info* objectClass) {
    return objectClass ? objectClass : (object ? &typeid(*object) : nullptr);
}
// A null text is replaced by the bare description. With neither object nor class, "Bad
// %OBJECTDESC%" becomes "Bad unknown object".
String objectErrorText(const IBase* object, const std::type_info* objectClass, const String& text) {
    std::string desc = CObjectError::describeObject(object, classOf(object, objectClass), "unknown object");
    if (text->isNull()) return String::fromUTF8(desc);
    return text.replace(String("%OBJECTDESC%"), String::fromUTF8(desc));
}
}  // namespace

CObjectError::CObjectError(const IBase* object, const std::type_info* objectClass, const String& text)
    : CObjectError(object, objectClass, objectErrorText(object, objectClass, text), String("Object error")) {}

// Takes the text as it is. The reference taken here keeps the object alive while the error travels
// up the stack, and the destructor gives it back.
CObjectError::CObjectError(const IBase* object, const std::type_info* objectClass,
                           const String& finishedText, const String& type)
    : CError(finishedText, type), m_pObject(object), m_pObjectClass(classOf(object, objectClass)) {
    if (m_pObject) m_pObject->addRef();
}

CObjectError::CObjectError(const CObjectError& other)
    : CError(other), m_pObject(other.m_pObject), m_pObjectClass(other.m_pObjectClass) {
    // Each copy needs its own reference, because each copy's destructor releases one.
    if (m_pObject) m_pObject->addRef();
}

CObjectError::~CObjectError() {
    if (m_pObject) m_pObject->release();
}

CCastError::CCastError(const IBase* object, const std::type_info& targetType)
    : CObjectError(object, nullptr,
                   String::fromUTF8("Error casting a '" +
                                    (object ? readableTypeName(typeid(*object)) : std::string()) +
                                    "' object to '" + readableTypeName(targetType) + "'."),
                   String("Cast error")) {}

namespace {
// The empty fallback leaves bare parentheses or quotes in the messages below, as in "Method not
// implemented (): read."
std::string describeOrEmpty(const IBase* object, const std::type_info* objectClass) {
    return CObjectError::describeObject(object, classOf(object, objectClass), "");
}
}  // namespace

CMethodNotImplementedError::CMethodNotImplementedError(const String& methodName, const IBase* object,
                                                       const std::type_info* objectClass)
    : CObjectError(object, objectClass,
                   String::fromUTF8("Method not implemented (" + describeOrEmpty(object, objectClass) +
                                    "): " +
                                    (methodName->isEmpty() ? std::string("unspecified method")
                                                           : toStdString(methodName)) +
                                    "."),
                   String("Object error")),
      m_sMethodName(methodName) {}

// The final full stop is added here, so the reason comes without one, as CEndOfEnumError passes
// it.
CInvalidObjectStateError::CInvalidObjectStateError(const String& reason, const IBase* object,
                                                   const std::type_info* objectClass)
    : CObjectError(object, objectClass,
                   String::fromUTF8("The object is in an invalid state (" +
                                    describeOrEmpty(object, objectClass) + "): " + toStdString(reason) +
                                    "."),
                   String("Object error")),
      m_sReason(reason) {}

// Only the reason goes through localize(); the sentence around it is fixed English.
CEndOfEnumError::CEndOfEnumError(const IBase* object, const std::type_info* objectClass)
    : CInvalidObjectStateError(
          localize(String("peru.CEndOfEnumError.desc"), String("end of enumeration already reached")),
          object, objectClass) {}

// The argument comes before the method name. Both are Strings, so swapped values compile and
// merely produce a misleading message.
CInvalidArgError::CInvalidArgError(const String& argument, const String& methodName, const IBase* object,
                                   const std::type_info* objectClass)
    : CObjectError(object, objectClass,
                   String::fromUTF8(
                       "An invalid argument was passed to method '" +
                       (methodName->isEmpty() ? std::string("unspecified method") : toStdString(methodName)) +
                       "' of '" + describeOrEmpty(object, objectClass) + "': " +
                       (argument->isEmpty() ? std::string("unspecified argument") : toStdString(argument))),
                   String("Object error")),
      m_sMethodName(methodName),
      m_sArgument(argument) {}

CNoSuchObjectError::CNoSuchObjectError(const String& text)
    : CError(text->isNull() ? localize(String("peru.CNoSuchObjectError.desc"), String("No such object."))
                            : text,
             String("Error")) {}

namespace {

// Null passes through unchanged, so that CError can put in its own default text.
String withURI(const String& text, const IURI* uri) {
    if (text->isNull()) return text;
    return text.replace(String("%URI%"), CURIError::describeURI(uri));
}

}  // namespace

// A local file shows up as its plain path, other URIs as their full text, including a file URI
// that names another host.
String CURIError::describeURI(const IURI* uri) {
    if (!uri) return String("<uri unknown>");
    return uriToPath(uri, true);
}

CURIError::CURIError(const String& text, const IURI* uri) : CURIError(SFinishedText{}, withURI(text, uri), uri) {}

// The error keeps a clone because resolve() changes a URI in place; the caller may go on using its
// own without altering the error.
CURIError::CURIError(SFinishedText, const String& text, const IURI* uri)
    : CError(text, String("Error")), m_pURI(uri ? uri->clone() : P<IURI>()) {}

CURIError::CURIError(const CURIError& other) : CError(other), m_pURI(other.m_pURI) {}

CURIError::~CURIError() = default;

P<IURI> CURIError::getURI() const { return m_pURI; }

// Every class overrides clone() to construct its own type; an inherited version would cut the copy
// down to the base class.
P<CException> CURIError::clone() const { return makeObject<CURIError>(*this); }
P<CException> CFileError::clone() const { return makeObject<CFileError>(*this); }
P<CException> CFileNotFoundError::clone() const { return makeObject<CFileNotFoundError>(*this); }
P<CException> CStreamError::clone() const { return makeObject<CStreamError>(*this); }
P<CException> CStreamClosedError::clone() const { return makeObject<CStreamClosedError>(*this); }
P<CException> CEndOfStreamError::clone() const { return makeObject<CEndOfStreamError>(*this); }

CFileNotFoundError::CFileNotFoundError()
    : CFileError(localize(String("peru.CFileNotFoundError.GeneralDesc"), String("The file was not found.")),
                 nullptr) {}

// The path goes in once: a path that itself holds "%URI%" stays as it is.
CFileNotFoundError::CFileNotFoundError(const IURI* uri)
    : CFileError(SFinishedText{},
                 localize(String("peru.CFileNotFoundError.Desc"), String("The file '%FILE%' was not found."))
                     .replace(String("%FILE%"), describeURI(uri)),
                 uri) {}

CStreamClosedError::CStreamClosedError()
    : CStreamError(SFinishedText{}, String("The stream has been closed."), nullptr) {}

// Uses the URI's full text, not describeURI(), so a local file appears here in its "file:" form.
CEndOfStreamError::CEndOfStreamError(const IURI* uri)
    : CStreamError(SFinishedText{},
                   uri ? String::fromUTF8("Unexpected end of data stream (uri: '" +
                                          toStdString(uri->toString()) + "').")
                       : String("Unexpected end of data stream."),
                   uri) {}

// Defined out of line so that the templates in Cast.h can raise CCastError without knowing the
// error classes.
void throwCastError(const IBase* object, const std::type_info& target) {
    throw CCastError(object, target);
}

}  // namespace peru
