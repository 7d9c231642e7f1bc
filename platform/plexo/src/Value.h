// Immutable leaf values: numbers (64-bit integer, double, fraction), strings and data
// blocks. Being immutable they are shared freely between tables, lists and threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Object.h"

namespace plexo {

// whole + num/den, den > 0. Kept as given; arithmetic results come back normalised
// (0 <= num < den, reduced).
struct Fraction {
    int64_t whole = 0;
    int64_t num = 0;
    int64_t den = 1;
    double toDouble() const { return static_cast<double>(whole) + static_cast<double>(num) / static_cast<double>(den); }
};

Fraction makeFraction(int64_t whole, int64_t num, int64_t den); // fails on den 0
Fraction fractionFromDouble(double value);                      // fails on NaN, infinity, overflow

class Number final : public Object {
public:
    enum class Type { Int, Double, Fract };
    Number(Context* c, int64_t v) : Object(Kind::Number, c), m_type(Type::Int), m_int(v) {}
    Number(Context* c, double v) : Object(Kind::Number, c), m_type(Type::Double), m_double(v) {}
    Number(Context* c, const Fraction& f) : Object(Kind::Number, c), m_type(Type::Fract), m_fract(f) {}

    Type type() const { return m_type; }
    // Coercions; false when the value does not fit (NaN, out of range).
    bool toInt(int64_t& out) const;
    double toDouble() const;
    Fraction toFraction() const; // fails for doubles that have none

    int64_t intValue() const { return m_int; }
    const Fraction& fraction() const { return m_fract; }

private:
    Type m_type;
    int64_t m_int = 0;
    double m_double = 0;
    Fraction m_fract;
};

Ref<Number> numberAdd(Context* c, const Number& a, const Number& b);
Ref<Number> numberMul(Context* c, const Number& a, const Number& b);
Ref<Number> numberInvert(Context* c, const Number& a);
int numberCompare(const Number& a, const Number& b);

class String final : public Object {
public:
    String(Context* c, std::string text) : Object(Kind::String, c), m_text(std::move(text)) {}
    const std::string& text() const { return m_text; }
    const char16_t* utf16() const;

private:
    std::string m_text;
    mutable std::once_flag m_once;
    mutable std::u16string m_utf16;
};

class Data final : public Object {
public:
    Data(Context* c, const void* bytes, size_t size);
    // size bytes, all written by fill before the data is shared.
    Data(Context* c, size_t size, const std::function<void(uint8_t*)>& fill);
    // Bytes someone else keeps unchanged until release runs, when the data goes.
    Data(Context* c, const void* bytes, size_t size, std::function<void()> release);
    ~Data() override;
    const uint8_t* bytes() const { return m_size ? (m_borrowed ? m_borrowed : m_bytes.get()) : nullptr; }
    size_t size() const { return m_size; }

private:
    std::unique_ptr<uint8_t[]> m_bytes;
    const uint8_t* m_borrowed = nullptr;
    std::function<void()> m_release;
    size_t m_size = 0;
};

// Type tag of a value object (PLEXO_TYPE_*).
int valueType(const Object& value);
// Deep copy of tables and lists; leaves are immutable and shared.
// `level`: how deep the copy sits below the value being cloned.
Ref<Object> cloneValue(Object& value, int level = 0);
// <0, 0, >0; fails with WRONGTYPE for values that do not compare.
int compareValues(Object& a, Object& b);

} // namespace plexo
