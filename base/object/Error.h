// The error tree: every failure of the library is one of these, thrown by
// value and caught by reference.
#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <typeinfo>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"

namespace peru {

class IURI;

class CException : public std::exception, public CObject {
public:
    CException(const String& text, const String& type);
    CException(const CException& other);
    ~CException() override;

    // The text in the current locale's multibyte encoding. The bytes live in
    // the error itself, so the pointer stays valid as long as the error.
    const char* what() const noexcept override;
    virtual String getType() const { return m_sType; }
    virtual String getText() const { return m_sText; }
    virtual P<CException> clone() const { return makeObject<CException>(*this); }

private:
    String m_sType;
    String m_sText;
    mutable std::once_flag m_whatOnce;
    mutable std::string m_sWhat;
};

class CError : public CException {
public:
    // A null type becomes "Error", a null text "Unspecified error".
    explicit CError(const String& text = String(null), const String& type = String(null));
    P<CException> clone() const override { return makeObject<CError>(*this); }
};

class CObjectError : public CError {
public:
    // With a null text the text is the object's description ("unknown object"
    // when there is neither object nor class); otherwise every %OBJECTDESC%
    // in it is replaced by that description.
    CObjectError(const IBase* object, const std::type_info* objectClass, const String& text);
    CObjectError(const CObjectError& other);
    ~CObjectError() override;
    P<CException> clone() const override { return makeObject<CObjectError>(*this); }

    const IBase* getObject() const { return m_pObject; }
    // "object: <toString>", "object class: <name>", or the fallback.
    static std::string describeObject(const IBase* object, const std::type_info* objectClass,
                                      const char* fallback);
    const std::type_info* getObjectClass() const { return m_pObjectClass; }

protected:
    // For subclasses that bring their own finished text and type.
    CObjectError(const IBase* object, const std::type_info* objectClass, const String& finishedText,
                 const String& type);
private:
    const IBase* m_pObject;
    const std::type_info* m_pObjectClass;
};

class CCastError : public CObjectError {
public:
    CCastError(const IBase* object, const std::type_info& targetType);
    P<CException> clone() const override { return makeObject<CCastError>(*this); }
};

class CMethodNotImplementedError : public CObjectError {
public:
    CMethodNotImplementedError(const String& methodName, const IBase* object,
                               const std::type_info* objectClass = nullptr);
    P<CException> clone() const override { return makeObject<CMethodNotImplementedError>(*this); }
    String getMethodName() const { return m_sMethodName; }

private:
    String m_sMethodName;
};

class CInvalidObjectStateError : public CObjectError {
public:
    CInvalidObjectStateError(const String& reason, const IBase* object,
                             const std::type_info* objectClass = nullptr);
    P<CException> clone() const override { return makeObject<CInvalidObjectStateError>(*this); }
    String getReason() const { return m_sReason; }

private:
    String m_sReason;
};

class CEndOfEnumError : public CInvalidObjectStateError {
public:
    CEndOfEnumError(const IBase* object, const std::type_info* objectClass = nullptr);
    P<CException> clone() const override { return makeObject<CEndOfEnumError>(*this); }
};

class CInvalidArgError : public CObjectError {
public:
    CInvalidArgError(const String& argument, const String& methodName, const IBase* object,
                     const std::type_info* objectClass = nullptr);
    P<CException> clone() const override { return makeObject<CInvalidArgError>(*this); }
    String getMethodName() const { return m_sMethodName; }
    String getArgument() const { return m_sArgument; }

private:
    String m_sMethodName;
    String m_sArgument;
};

class CParseError : public CError {
public:
    explicit CParseError(const String& text = String(null)) : CError(text, String("Parse error")) {}
    P<CException> clone() const override { return makeObject<CParseError>(*this); }
};

class CNoSuchObjectError : public CError {
public:
    // A null text becomes the localized "No such object.".
    explicit CNoSuchObjectError(const String& text = String(null));
    P<CException> clone() const override { return makeObject<CNoSuchObjectError>(*this); }
};

// Errors about one URI. The error keeps its own copy of the URI.
class CURIError : public CError {
public:
    // A null text becomes "Unspecified error"; otherwise every %URI% in it is
    // replaced by the URI as a path ("<uri unknown>" without a URI).
    explicit CURIError(const String& text = String(null), const IURI* uri = nullptr);
    template <class U>
    CURIError(const String& text, const P<U>& uri) : CURIError(text, static_cast<const IURI*>(uri.get())) {}
    CURIError(const CURIError& other);
    ~CURIError() override;
    P<CException> clone() const override;
    // The error's URI with a reference added, or null.
    virtual P<IURI> getURI() const;

    // The path of a file URI, the text of any other, "<uri unknown>" for none.
    static String describeURI(const IURI* uri);

protected:
    struct SFinishedText {};
    // For subclasses that bring their own finished text: no replacement.
    CURIError(SFinishedText, const String& text, const IURI* uri);

private:
    P<IURI> m_pURI;
};

class CFileError : public CURIError {
public:
    explicit CFileError(const String& text = String(null), const IURI* uri = nullptr)
        : CURIError(text, uri) {}
    template <class U>
    CFileError(const String& text, const P<U>& uri) : CURIError(text, static_cast<const IURI*>(uri.get())) {}
    P<CException> clone() const override;

protected:
    CFileError(SFinishedText tag, const String& text, const IURI* uri) : CURIError(tag, text, uri) {}
};

class CFileNotFoundError : public CFileError {
public:
    // "The file was not found."
    CFileNotFoundError();
    // "The file '<path>' was not found."
    explicit CFileNotFoundError(const IURI* uri);
    template <class U>
    explicit CFileNotFoundError(const P<U>& uri) : CFileNotFoundError(static_cast<const IURI*>(uri.get())) {}
    P<CException> clone() const override;
};

class CStreamError : public CURIError {
public:
    explicit CStreamError(const String& text = String(null), const IURI* uri = nullptr)
        : CURIError(text, uri) {}
    template <class U>
    CStreamError(const String& text, const P<U>& uri) : CURIError(text, static_cast<const IURI*>(uri.get())) {}
    P<CException> clone() const override;

protected:
    CStreamError(SFinishedText tag, const String& text, const IURI* uri) : CURIError(tag, text, uri) {}
};

class CStreamClosedError : public CStreamError {
public:
    // "The stream has been closed."
    CStreamClosedError();
    P<CException> clone() const override;
};

class CEndOfStreamError : public CStreamError {
public:
    // "Unexpected end of data stream." with the URI's text when there is one.
    explicit CEndOfStreamError(const IURI* uri = nullptr);
    template <class U>
    explicit CEndOfStreamError(const P<U>& uri) : CEndOfStreamError(static_cast<const IURI*>(uri.get())) {}
    P<CException> clone() const override;
};

}  // namespace peru
