// Boxed numbers and truth values, so they can travel as IBase objects.
#pragma once

#include <cstdint>

#include "base/object/Base.h"

namespace peru {

// IInt and IInt64 are unrelated interfaces: a dynamic_cast from one box to the other gives null,
// and no widening takes place. Readers have to ask for the exact kind that was stored.
class IInt : public virtual IBase {
public:
    virtual int setValue(int value) = 0;
    virtual int getValue() const = 0;
};

class IInt64 : public virtual IBase {
public:
    virtual int64_t setValue(int64_t value) = 0;
    virtual int64_t getValue() const = 0;
};

// The setters of the two floating-point boxes return nothing, unlike those of the integer and
// truth-value boxes.
class IFloat : public virtual IBase {
public:
    virtual void setValue(float value) = 0;
    virtual float getValue() const = 0;
};

class IDouble : public virtual IBase {
public:
    virtual void setValue(double value) = 0;
    virtual double getValue() const = 0;
};

class IBool : public virtual IBase {
public:
    virtual bool setValue(bool value) = 0;
    virtual bool getValue() const = 0;
};

// A changeable box: setValue alters it in place, so everyone who holds a handle to the same box
// sees the new number. Use a separate box where values must stay independent.
class CInt : public CObject, public virtual IInt {
public:
    explicit CInt(int value) : m_nValue(value) {}
    // Returns the value just stored, not the previous one: on a box holding 3, setValue(5) gives
    // 5.
    int setValue(int value) override { return m_nValue = value; }
    int getValue() const override { return m_nValue; }

private:
    int m_nValue;
};

class CInt64 : public CObject, public virtual IInt64 {
public:
    explicit CInt64(int64_t value) : m_nValue(value) {}
    int64_t setValue(int64_t value) override { return m_nValue = value; }
    int64_t getValue() const override { return m_nValue; }

private:
    int64_t m_nValue;
};

class CFloat : public CObject, public virtual IFloat {
public:
    explicit CFloat(float value) : m_fValue(value) {}
    void setValue(float value) override { m_fValue = value; }
    float getValue() const override { return m_fValue; }

private:
    float m_fValue;
};

class CDouble : public CObject, public virtual IDouble {
public:
    explicit CDouble(double value) : m_dValue(value) {}
    void setValue(double value) override { m_dValue = value; }
    double getValue() const override { return m_dValue; }

private:
    double m_dValue;
};

class CBool : public CObject, public virtual IBool {
public:
    explicit CBool(bool value) : m_bValue(value) {}
    bool setValue(bool value) override { return m_bValue = value; }
    bool getValue() const override { return m_bValue; }

private:
    bool m_bValue;
};

}  // namespace peru
