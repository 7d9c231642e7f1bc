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

}  // namespace peru
