// Number arithmetic and coercion, strings and data blocks.
#include "Value.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "List.h"
#include "Table.h"
#include "Utf8.h"

namespace plexo {

namespace {

using i128 = __int128;

// Does the arithmetic, conversion and comparison of numbers, and also handles strings, data blocks
// and the dispatch over value kinds. Integers and fractions are computed exactly in 128 bits and
// brought back to 64-bit parts by fromRational, which fails if they do not fit; as soon as one
// operand is a double, the work is done in doubles. Strings make their UTF-16 form on first use.
// Data blocks either own their bytes or borrow them until a release function runs. Cloning and
// comparing look at the kind first and hand containers and numbers on to their own code.
i128 gcd128(i128 a, i128 b) {
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    while (b != 0) {
        i128 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Exact rational n/d, d > 0.
struct Rational {
    i128 n;
    i128 d;
};

// A fraction's value is whole + num/den, so {-3, 1, 2} becomes -5/2. With 64-bit parts the result
// fits in 128 bits.
Rational toRational(const Fraction& f) { return {static_cast<i128>(f.whole) * f.den + f.num, f.den}; }

i128 floorDiv(i128 a, i128 b) {
    // Integer division cuts toward zero, so a remainder with unlike signs needs one step down:
    // -7/2 gives -3, then -4, while -8/2 stays -4.
    i128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

constexpr i128 kMax64 = std::numeric_limits<int64_t>::max();
constexpr i128 kMin64 = std::numeric_limits<int64_t>::min();

// Brings a ratio into the normal form: lowest terms, positive denominator, 0 <= num < den. For
// 14/-4 the sign moves to give -14/4, reduction gives -7/2, and the result is {-4, 1, 2}. Zero
// becomes {0, 0, 1}, because gcd(0, d) is d.
Fraction fromRational(i128 n, i128 d) {
    if (d == 0)
        fail(PLEXO_ERROR_INVALIDARG, "division by zero");
    if (d < 0) {
        n = -n;
        d = -d;
    }
    i128 g = gcd128(n, d);
    if (g > 1) {
        n /= g;
        d /= g;
    }
    i128 whole = floorDiv(n, d);
    i128 rest = n - whole * d;
    // The remainder needs no check of its own, being at least 0 and less than d.
    if (whole > kMax64 || whole < kMin64 || d > kMax64)
        fail(PLEXO_ERROR_FRACTOVERFLOW, "fraction out of range");
    return {static_cast<int64_t>(whole), static_cast<int64_t>(rest), static_cast<int64_t>(d)};
}

bool mul128(i128 a, i128 b, i128& out) { return !__builtin_mul_overflow(a, b, &out); }

} // namespace

// Only the sign of the denominator is settled here; nothing is reduced, so 6/4 stays 6/4.
Fraction makeFraction(int64_t whole, int64_t num, int64_t den) {
    if (den == 0)
        fail(PLEXO_ERROR_INVALIDARG, "fraction with denominator 0");
    if (den < 0) {
        // The smallest 64-bit integer has no positive counterpart, so negating it would overflow.
        if (den == std::numeric_limits<int64_t>::min() || num == std::numeric_limits<int64_t>::min())
            fail(PLEXO_ERROR_FRACTOVERFLOW, "fraction out of range");
        den = -den;
        num = -num;
    }
    return {whole, num, den};
}

Fraction fractionFromDouble(double value) {
    if (!std::isfinite(value))
        fail(PLEXO_ERROR_INVALIDARG, "not a finite number");
    double fl = std::floor(value);
    // The limit is 2^63 as a double, one past the largest int64_t, hence >= above; -2^63 itself
    // still fits.
    if (fl >= 9.2233720368547758e18 || fl < -9.2233720368547758e18)
        fail(PLEXO_ERROR_FRACTOVERFLOW, "fraction out of range");
    double x = value - fl;
    // Continued fraction: the simplest p/q close to x, so 0.04 comes back as 1/25.
    const double eps = 1e-12;
    int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double r = x;
    // Each round adds a term to the fraction p1/q1. For 0.75 the terms 0, 1 and 3 give 0/1, 1/1
    // and 3/4, and the last is within eps.
    for (int i = 0; i < 64; ++i) {
        double a = std::floor(r);
        if (a > 1e12)
            break;
        int64_t ai = static_cast<int64_t>(a);
        int64_t p2 = ai * p1 + p0, q2 = ai * q1 + q0;
        // Leaves the previous p1/q1 as the answer, so the denominator stays within 1000000000 at
        // the price of some accuracy.
        if (q2 > 1000000000)
            break;
        p0 = p1; q0 = q1; p1 = p2; q1 = q2;
        if (std::fabs(x - static_cast<double>(p1) / static_cast<double>(q1)) <= eps)
            break;
        double f = r - a;
        if (f <= 0)
            break;
        r = 1.0 / f;
    }
    if (q1 == 0) {
        p1 = 0;
        q1 = 1;
    }
    // Adds the floor back in 128 bits, since the product can exceed 64. For -0.25 the floor is -1
    // and the rest 3/4, so (-4 + 3)/4 gives {-1, 3, 4}.
    Fraction f = fromRational(static_cast<i128>(static_cast<int64_t>(fl)) * q1 + p1, q1);
    return f;
}

bool Number::toInt(int64_t& out) const {
    switch (m_type) {
    case Type::Int: out = m_int; return true;
    case Type::Double:
        // Tested before the cast, because converting NaN or an out-of-range double to an integer
        // is undefined. On false `out` is left as it was.
        if (!std::isfinite(m_double) || m_double >= 9.2233720368547758e18 || m_double < -9.2233720368547758e18)
            return false;
        out = static_cast<int64_t>(m_double);
        return true;
    case Type::Fract: {
        Rational r = toRational(m_fract);
        // The stored whole part will not do here, because it is rounded down: -5/2 is held as {-3,
        // 1, 2} but has to give -2.
        i128 q = r.n / r.d; // toward zero, like a double cast
        if (q > kMax64 || q < kMin64)
            return false;
        out = static_cast<int64_t>(q);
        return true;
    }
    }
    return false;
}

double Number::toDouble() const {
    switch (m_type) {
    case Type::Int: return static_cast<double>(m_int);
    case Type::Double: return m_double;
    case Type::Fract: return m_fract.toDouble();
    }
    return 0;
}

Fraction Number::toFraction() const {
    switch (m_type) {
    case Type::Int: return {m_int, 0, 1};
    // Goes through the approximation, so the result can differ slightly from the double;
    // infinities, NaN and values beyond 64 bits fail.
    case Type::Double: return fractionFromDouble(m_double);
    case Type::Fract: return m_fract;
    }
    return {};
}

static bool exact(const Number& n) { return n.type() != Number::Type::Double; }

Ref<Number> numberAdd(Context* c, const Number& a, const Number& b) {
    if (a.type() == Number::Type::Int && b.type() == Number::Type::Int) {
        int64_t r;
        // Overflow is reported as a failure; the sum does not turn into a double.
        if (__builtin_add_overflow(a.intValue(), b.intValue(), &r))
            fail(PLEXO_ERROR_FRACTOVERFLOW, "integer overflow");
        return make<Number>(c, r);
    }
    if (!exact(a) || !exact(b))
        return make<Number>(c, a.toDouble() + b.toDouble());
    Fraction fa = a.toFraction(), fb = b.toFraction();
    // whole parts and fractional parts separately keep the products within 128 bits
    i128 whole = static_cast<i128>(fa.whole) + fb.whole;
    // For 1/2 + 2/3 this gives n = 3 + 4 = 7 and d = 6; the carry of 1 goes to the whole part and
    // leaves 1/6, so the result is {1, 1, 6}.
    i128 n = static_cast<i128>(fa.num) * fb.den + static_cast<i128>(fb.num) * fa.den;
    i128 d = static_cast<i128>(fa.den) * fb.den;
    i128 g = gcd128(n, d);
    if (g > 1) { n /= g; d /= g; }
    i128 carry = floorDiv(n, d);
    whole += carry;
    n -= carry * d;
    i128 wn;
    if (!mul128(whole, d, wn) || __builtin_add_overflow(wn, n, &wn))
        fail(PLEXO_ERROR_FRACTOVERFLOW, "fraction out of range");
    return make<Number>(c, fromRational(wn, d));
}

Ref<Number> numberMul(Context* c, const Number& a, const Number& b) {
    if (a.type() == Number::Type::Int && b.type() == Number::Type::Int) {
        int64_t r;
        if (__builtin_mul_overflow(a.intValue(), b.intValue(), &r))
            fail(PLEXO_ERROR_FRACTOVERFLOW, "integer overflow");
        return make<Number>(c, r);
    }
    if (!exact(a) || !exact(b))
        return make<Number>(c, a.toDouble() * b.toDouble());
    Rational ra = toRational(a.toFraction()), rb = toRational(b.toFraction());
    // Cancelling crosswise before multiplying keeps the products small, so fewer of them overflow:
    // 2/3 * 3/4 becomes 1/1 * 1/2.
    i128 g1 = gcd128(ra.n, rb.d), g2 = gcd128(rb.n, ra.d);
    if (g1 > 1) { ra.n /= g1; rb.d /= g1; }
    if (g2 > 1) { rb.n /= g2; ra.d /= g2; }
    i128 n, d;
    if (!mul128(ra.n, rb.n, n) || !mul128(ra.d, rb.d, d))
        fail(PLEXO_ERROR_FRACTOVERFLOW, "fraction out of range");
    return make<Number>(c, fromRational(n, d));
}

Ref<Number> numberInvert(Context* c, const Number& a) {
    if (!exact(a)) {
        if (a.toDouble() == 0.0)
            fail(PLEXO_ERROR_INVALIDARG, "inverse of zero");
        return make<Number>(c, 1.0 / a.toDouble());
    }
    Rational r = toRational(a.toFraction());
    if (r.n == 0)
        fail(PLEXO_ERROR_INVALIDARG, "inverse of zero");
    // An integer gives a fraction, 4 becoming 1/4. For -2 the negative denominator is settled by
    // fromRational, giving {-1, 1, 2}.
    return make<Number>(c, fromRational(r.d, r.n));
}

int numberCompare(const Number& a, const Number& b) {
    if (exact(a) && exact(b)) {
        Rational ra = toRational(a.toFraction()), rb = toRational(b.toFraction());
        // Whole parts decide first; multiplying the full numerators crosswise could exceed 128
        // bits. 7/3 and 5/2 both have 2, leaving 1/3 and 1/2, and 1*2 < 1*3 gives -1.
        i128 wa = floorDiv(ra.n, ra.d), wb = floorDiv(rb.n, rb.d);
        if (wa != wb)
            return wa < wb ? -1 : 1;
        i128 na = ra.n - wa * ra.d, nb = rb.n - wb * rb.d; // 0 <= n < d < 2^63
        i128 l = na * rb.d, r = nb * ra.d;
        return l < r ? -1 : (l > r ? 1 : 0);
    }
    double x = a.toDouble(), y = b.toDouble();
    // Without this, NaN would be neither smaller nor larger and so would come out as equal.
    if (std::isnan(x) || std::isnan(y))
        fail(PLEXO_ERROR_WRONGTYPE, "NaN does not compare");
    return x < y ? -1 : (x > y ? 1 : 0);
}

const char16_t* String::utf16() const {
    // The conversion runs once even with several threads asking, and later calls return the same
    // buffer, which belongs to the string object.
    std::call_once(m_once, [this] {
        const auto* s = reinterpret_cast<const unsigned char*>(m_text.data());
        size_t n = m_text.size(), i = 0;
        while (i < n) {
            char32_t cp = nextCodePoint(s, n, i);
            if (cp >= 0x10000) {
                // Code points above U+FFFF need two units: U+1F600 leaves 0xF600, whose upper bits
                // give 0xD83D and lower ten bits 0xDE00.
                cp -= 0x10000;
                m_utf16.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
                m_utf16.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
            } else {
                m_utf16.push_back(static_cast<char16_t>(cp));
            }
        }
    });
    return m_utf16.c_str();
}

// Copied straight in: a frame's worth of zeros first would only be overwritten.
Data::Data(Context* c, const void* bytes, size_t size)
    : Data(c, size, [bytes, size](uint8_t* to) { std::memcpy(to, bytes, size); }) {}

Data::Data(Context* c, size_t size, const std::function<void(uint8_t*)>& fill) : Object(Kind::Data, c) {
    // The new buffer is not initialised, so `fill` has to write all `size` bytes. With size 0
    // nothing is allocated and `fill` is not called.
    if (size) {
        m_bytes.reset(new uint8_t[size]);
        fill(m_bytes.get());
        m_size = size;
    }
}

// Borrows the bytes without copying: they must stay valid until `release` runs in the destructor.
// A null pointer counts as size 0, and `release` is still called.
Data::Data(Context* c, const void* bytes, size_t size, std::function<void()> release)
    : Object(Kind::Data, c), m_borrowed(static_cast<const uint8_t*>(bytes)), m_release(std::move(release)),
      m_size(bytes ? size : 0) {}

Data::~Data() {
    if (m_release)
        m_release();
}

int valueType(const Object& v) {
    switch (v.kind()) {
    case Kind::Number:
        switch (static_cast<const Number&>(v).type()) {
        case Number::Type::Int: return PLEXO_TYPE_INT;
        case Number::Type::Double: return PLEXO_TYPE_DOUBLE;
        case Number::Type::Fract: return PLEXO_TYPE_FRACT;
        }
        break;
    case Kind::String: return PLEXO_TYPE_STRING;
    case Kind::Data: return PLEXO_TYPE_DATA;
    case Kind::Table: return PLEXO_TYPE_TABLE;
    case Kind::List: return PLEXO_TYPE_LIST;
    default: break;
    }
    return PLEXO_TYPE_NONE;
}

Ref<Object> cloneValue(Object& v, int level) {
    if (v.kind() == Kind::Table)
        return static_cast<Table&>(v).clone(level);
    if (v.kind() == Kind::List)
        return static_cast<List&>(v).clone(level);
    if (!isValueKind(v.kind()))
        fail(PLEXO_ERROR_WRONGTYPE, "not a value");
    // Numbers, strings and data blocks are shared with the original by reference; only tables and
    // lists are copied.
    return Ref<Object>::share(&v);
}

int compareValues(Object& a, Object& b) {
    if (a.kind() == Kind::Number && b.kind() == Kind::Number)
        return numberCompare(static_cast<Number&>(a), static_cast<Number&>(b));
    if (a.kind() == Kind::String && b.kind() == Kind::String) {
        int r = static_cast<String&>(a).text().compare(static_cast<String&>(b).text());
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    if (a.kind() == Kind::Data && b.kind() == Kind::Data) {
        auto& x = static_cast<Data&>(a);
        auto& y = static_cast<Data&>(b);
        size_t n = std::min(x.size(), y.size());
        // Equal beginnings leave the decision to the length, so {1, 2} comes before {1, 2, 0}.
        // memcmp is skipped for n = 0, when a block may have no buffer.
        int r = n ? std::memcmp(x.bytes(), y.bytes(), n) : 0;
        if (r == 0)
            return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
        return r < 0 ? -1 : 1;
    }
    // Mixed kinds end here, and so do two tables or two lists; tablesAgree catches this failure
    // and takes it as a mismatch.
    fail(PLEXO_ERROR_WRONGTYPE, std::string("cannot compare ") + kindName(a.kind()) + " with " + kindName(b.kind()));
}

} // namespace plexo
