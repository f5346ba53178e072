// money!: exact decimal amounts of 17 integer and 5 fraction digits in packed BCD, with an optional currency.
//
// Arithmetic works on decimal digit arrays (least significant first, digit 0
// weighing 10^-5) so that results are exact wherever they fit, in every build.
// A zero amount is never negative.
#include <cmath>
#include <cstring>
#include "datatypes/block.h"
#include "datatypes/evaluation_hooks.h"
#include "datatypes/money.h"
#include "datatypes/scalar.h"
#include "datatypes/string.h"
#include "datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/float_text.h"
#include "runtime/random.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"

namespace tev {

namespace {

// A money value holds 22 decimal digits: 17 before the point and 5 after, so an amount is an
// integer count of 0.00001 units below 10^17.
constexpr int MONEY_DIGITS = 22, MONEY_INT_DIGITS = 17, MONEY_FRAC_DIGITS = 5;
static_assert(MONEY_INT_DIGITS + MONEY_FRAC_DIGITS == MONEY_DIGITS, "17 integral and 5 fractional digits");
// Holds the full product of two 22-digit operands (at most 44 digits) before the 5 surplus
// fraction digits are dropped.
constexpr int WORK_DIGITS = 2 * MONEY_DIGITS;

// The known currency codes; a money value stores the 1-based position.
constexpr const char* CURRENCIES[] = {
    "AED", "AFN", "ALL", "AMD", "ANG", "AOA", "ARS", "AUD", "AWG", "AZN", "BAM", "BBD", "BDT", "BTC", "BGN",
    "BHD", "BIF", "BMD", "BND", "BOB", "BRL", "BSD", "BTN", "BWP", "BYN", "BZD", "CAD", "CDF", "CHF", "CKD",
    "CLP", "CNY", "COP", "CRC", "CUC", "CUP", "CVE", "CZK", "DJF", "DKK", "DOP", "DZD", "EGP", "ERN", "ETB",
    "ETH", "EUR", "FJD", "FKP", "FOK", "GBP", "GEL", "GGP", "GHS", "GIP", "GMD", "GNF", "GTQ", "GYD", "HKD",
    "HNL", "HRK", "HTG", "HUF", "IDR", "ILS", "IMP", "INR", "IQD", "IRR", "ISK", "JEP", "JMD", "JOD", "JPY",
    "KES", "KGS", "KHR", "KID", "KMF", "KPW", "KRW", "KWD", "KYD", "KZT", "LAK", "LBP", "LKR", "LRD", "LSL",
    "LYD", "MAD", "MDL", "MGA", "MKD", "MMK", "MNT", "MOP", "MRU", "MUR", "MVR", "MWK", "MXN", "MYR", "MZN",
    "NAD", "NGN", "NIO", "NOK", "NPR", "NZD", "OMR", "PAB", "PEN", "PGK", "PHP", "PKR", "PLN", "PND", "PRB",
    "PYG", "QAR", "TEV", "RON", "RSD", "RUB", "RWF", "SAR", "SBD", "SCR", "SDG", "SEK", "SGD", "SHP", "SLL",
    "SLS", "SOS", "SRD", "SSP", "STN", "SYP", "SZL", "THB", "TJS", "TMT", "TND", "TOP", "TRY", "TTD", "TVD",
    "TWD", "TZS", "UAH", "UGX", "USD", "UYU", "UZS", "VES", "VND", "VUV", "WST", "CFA", "XAF", "XCD", "XOF",
    "CFP", "XPF", "YER", "ZAR", "ZMW"};
// Position in this table plus one is the currency byte stored in a cell, so 0 is free to mean no
// currency.
constexpr int CURRENCY_COUNT = int(sizeof CURRENCIES / sizeof CURRENCIES[0]);
static_assert(CURRENCY_COUNT == 170);

// An unpacked amount: sign, currency index and 22 digits, least significant first, so digit i
// weighs 10^(i-5) and d[5] is the units digit.
struct Amount {
    bool negative;
    uint8_t currency;
    uint8_t d[MONEY_DIGITS];  // d[0] is the 10^-5 digit
};

bool amount_zero(const Amount& a) {
    for (uint8_t x : a.d) if (x) return false;
    return true;
}

// Reads the packed cell: byte 4 is the currency and bytes 5 to 15 hold two digits each, most
// significant first, high nibble first; a byte 0x12 at raw[5] gives d[21] = 1 and d[20] = 2. The
// sign comes from a header flag, not from the bytes.
Amount unpack(const Cell* c) {
    Amount a{};
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(c);
    a.negative = cell_has_flag(c, FLAG_MONEY_SIGN);
    a.currency = raw[4];
    for (int k = 0; k < MONEY_DIGITS; ++k) {  // k: 0 is the most significant digit
        uint8_t byte = raw[5 + k / 2];
        a.d[MONEY_DIGITS - 1 - k] = (k % 2 == 0) ? byte >> 4 : byte & 0xF;
    }
    return a;
}

// Even k writes the whole byte with its high nibble and odd k ORs in the low nibble, so each byte
// is rewritten from scratch in that order. The sign flag is set only for a nonzero amount, which
// keeps a negative zero from ever being stored.
Cell* pack(Cell* c, const Amount& a) {
    cell_init(c, T_MONEY);
    if (a.negative && !amount_zero(a)) cell_set_flag(c, FLAG_MONEY_SIGN);
    uint8_t* raw = reinterpret_cast<uint8_t*>(c);
    raw[4] = a.currency;
    for (int k = 0; k < MONEY_DIGITS; ++k) {
        uint8_t digit = a.d[MONEY_DIGITS - 1 - k];
        raw[5 + k / 2] = uint8_t(k % 2 == 0 ? digit << 4 : raw[5 + k / 2] | digit);
    }
    return c;
}

// Raised whenever a result needs more than 17 integer digits.
[[noreturn]] void raise_money_limit() { raise_error_type(err::script::type_limit, T_MONEY); }

// ------------------------------------------------------------ digit arithmetic

int compare_digits(const uint8_t* a, const uint8_t* b, int n) {
    // Compares from the most significant digit down, so the first differing digit decides.
    for (int i = n - 1; i >= 0; --i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// a += b over n digits; the carry out of the top digit.
int add_digits(uint8_t* a, const uint8_t* b, int n) {
    // Ripple addition in base 10; a carry out of the top digit means the sum needs one more digit
    // than n.
    int carry = 0;
    for (int i = 0; i < n; ++i) {
        int s = a[i] + b[i] + carry;
        carry = s >= 10;
        a[i] = uint8_t(carry ? s - 10 : s);
    }
    return carry;
}

// a -= b over n digits (a >= b).
void sub_digits(uint8_t* a, const uint8_t* b, int n) {
    // The caller must ensure a >= b; otherwise the final borrow is lost and the digits wrap.
    int borrow = 0;
    for (int i = 0; i < n; ++i) {
        int s = a[i] - b[i] - borrow;
        borrow = s < 0;
        a[i] = uint8_t(borrow ? s + 10 : s);
    }
}

// Long division of the n-digit numerator by the divisor (MONEY_DIGITS digits,
// not zero): quotient digits into q (n of them), the remainder into rem.
void divide_digits(const uint8_t* numerator, int n, const uint8_t* divisor, uint8_t* q, uint8_t* rem) {
    // r gets one digit more than the divisor: r stays below b before each shift, so after shifting
    // in the next digit r < 10b fits 23 digits, and the inner loop subtracts at most nine times.
    uint8_t r[MONEY_DIGITS + 1] = {};
    uint8_t b[MONEY_DIGITS + 1] = {};
    std::memcpy(b, divisor, MONEY_DIGITS);
    for (int i = n - 1; i >= 0; --i) {
        // Shifting r up one place multiplies it by 10 before the next numerator digit comes in at
        // the bottom; r[22] is zero here because r < b.
        std::memmove(r + 1, r, MONEY_DIGITS);
        r[0] = numerator[i];
        uint8_t digit = 0;
        while (compare_digits(r, b, MONEY_DIGITS + 1) >= 0) {
            sub_digits(r, b, MONEY_DIGITS + 1);
            ++digit;
        }
        q[i] = digit;
    }
    std::memcpy(rem, r, MONEY_DIGITS);
}

// The digits as one 64-bit number, when they fit.
bool digits_to_u64(const uint8_t* d, uint64_t* out) {
    // The digits read as an integer counting 0.00001 units, so 12.5 becomes 1250000; false when
    // that count overflows 64 bits.
    uint64_t v = 0;
    for (int i = MONEY_DIGITS - 1; i >= 0; --i)
        if (__builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, uint64_t(d[i]), &v)) return false;
    *out = v;
    return true;
}

// Any 64-bit number fits the 22 digits (it has at most 20).
void digits_from_u64(uint64_t v, uint8_t* d) {
    // Writes all 22 digits, so any digits left over from before are cleared as zeros.
    for (int i = 0; i < MONEY_DIGITS; ++i, v /= 10) d[i] = uint8_t(v % 10);
}

// Signed sum of two amounts (subtract: b's sign flipped).
Amount add_amounts(const Amount& a, const Amount& b, bool subtract) {
    // Same signs add magnitudes; differing signs subtract the smaller magnitude from the larger
    // and take the sign of the larger. Equal magnitudes keep a's sign, which pack then drops
    // because the result is zero.
    Amount r = a;
    bool b_negative = b.negative != subtract;
    if (a.negative == b_negative) {
        if (add_digits(r.d, b.d, MONEY_DIGITS)) raise_money_limit();
        return r;
    }
    if (compare_digits(a.d, b.d, MONEY_DIGITS) >= 0) {
        sub_digits(r.d, b.d, MONEY_DIGITS);
        return r;
    }
    std::memcpy(r.d, b.d, MONEY_DIGITS);
    sub_digits(r.d, a.d, MONEY_DIGITS);
    r.negative = b_negative;
    return r;
}

Amount multiply_amounts(const Amount& a, const Amount& b) {
    uint64_t x, y, product;
    // Fast path: both operands count 0.00001 units, so the product counts 10^-10 units and
    // dividing by 100000 brings it back, truncating. Example 2.5 x 3: 250000 x 300000 =
    // 75000000000, divided by 100000 is 750000, that is 7.5.
    if (digits_to_u64(a.d, &x) && digits_to_u64(b.d, &y) && !__builtin_mul_overflow(x, y, &product)) {
        Amount r{};
        r.negative = a.negative != b.negative;
        digits_from_u64(product / 100000u, r.d);
        return r;
    }
    // Schoolbook product: each column collects at most 22 x 81 = 1782 before carries, well inside
    // 32 bits.
    uint32_t work[WORK_DIGITS] = {};
    for (int i = 0; i < MONEY_DIGITS; ++i) {
        if (!a.d[i]) continue;
        for (int j = 0; j < MONEY_DIGITS; ++j) work[i + j] += uint32_t(a.d[i]) * b.d[j];
    }
    for (int i = 0; i + 1 < WORK_DIGITS; ++i) {
        work[i + 1] += work[i] / 10;
        work[i] %= 10;
    }
    // The product has 10 fraction digits: drop 5 (toward zero), keep 22.
    for (int i = MONEY_DIGITS + MONEY_FRAC_DIGITS; i < WORK_DIGITS; ++i)
        if (work[i]) raise_money_limit();
    // The kept digits are work[5] to work[26]; digits from work[27] up were checked to be zero
    // above.
    Amount r{};
    r.negative = a.negative != b.negative;
    for (int i = 0; i < MONEY_DIGITS; ++i) r.d[i] = uint8_t(work[i + MONEY_FRAC_DIGITS]);
    return r;
}

// a / b to 5 fraction digits (truncated), or the remainder of a by b.
Amount divide_amounts(const Amount& a, const Amount& b, bool remainder) {
    if (amount_zero(b)) raise_error(err::math::zero_divide);
    Amount r{};
    uint64_t x, y, scaled;
    // Remainder needs no rescaling since both counts share the unit; a quotient is pre-multiplied
    // by 100000 so it too counts 0.00001 units. Example 1 / 3: 100000 x 100000 / 300000 = 33333,
    // that is 0.33333.
    if (digits_to_u64(a.d, &x) && digits_to_u64(b.d, &y) && !__builtin_mul_overflow(x, uint64_t(remainder ? 1 : 100000), &scaled)) {
        // Both fit 64 bits: the quotient or remainder in one machine division.
        digits_from_u64(remainder ? x % y : scaled / y, r.d);
        // A remainder takes the dividend's sign, a quotient the product of signs.
        r.negative = remainder ? a.negative : a.negative != b.negative;
        return r;
    }
    uint8_t rem[MONEY_DIGITS];
    if (remainder) {
        uint8_t q[MONEY_DIGITS];
        divide_digits(a.d, MONEY_DIGITS, b.d, q, rem);
        std::memcpy(r.d, rem, MONEY_DIGITS);
        r.negative = a.negative;
        return r;
    }
    // The dividend shifted up 5 places (times 10^5) so the long division yields a quotient with 5
    // fraction digits.
    uint8_t numerator[MONEY_DIGITS + MONEY_FRAC_DIGITS] = {};
    std::memcpy(numerator + MONEY_FRAC_DIGITS, a.d, MONEY_DIGITS);
    uint8_t q[MONEY_DIGITS + MONEY_FRAC_DIGITS];
    divide_digits(numerator, MONEY_DIGITS + MONEY_FRAC_DIGITS, b.d, q, rem);
    // Quotient digits above the 22 kept ones mean the result exceeds 17 integer digits.
    for (int i = MONEY_DIGITS; i < MONEY_DIGITS + MONEY_FRAC_DIGITS; ++i)
        if (q[i]) raise_money_limit();
    std::memcpy(r.d, q, MONEY_DIGITS);
    r.negative = a.negative != b.negative;
    return r;
}

// ------------------------------------------------------------ conversions

Amount amount_of_integer(int64_t n) {
    Amount a{};
    a.negative = n < 0;
    // Negating as unsigned keeps the most negative 64-bit value from overflowing.
    uint64_t m = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
    // Integer digits start at d[5], above the five zero fraction digits.
    for (int i = MONEY_FRAC_DIGITS; m; ++i, m /= 10) a.d[i] = uint8_t(m % 10);
    return a;
}

Amount amount_of_float(double x) {
    double m = std::fabs(x);
    // Rejects NaN, infinities and magnitudes of 1e17 or more, and nonzero magnitudes below the
    // smallest unit 0.00001 rather than turning them into zero.
    if (!(m < 1e17) || (m > 0 && m < 1e-5)) {
        Cell v;
        set_float(&v, x);
        raise_error_type(err::script::bad_make_arg, T_MONEY, &v);
    }
    Amount a{};
    a.negative = x < 0;
    if (m == 0) return a;
    FloatDigits fd;
    format_float(m, 0, fd);
    for (int j = 1; j <= fd.count; ++j) {
        // Digit j of 0.d1 d2 ... times 10^point weighs 10^(point - j). Example 12.5: digits 125,
        // point 2, so 1 lands at d[6], 2 at d[5], 5 at d[4]; digits below d[0] are dropped,
        // truncating toward zero.
        int at = fd.point - j + MONEY_FRAC_DIGITS;  // 0.d1 d2 ... x 10^point
        if (at >= 0 && at < MONEY_DIGITS) a.d[at] = uint8_t(fd.digits[j - 1] - '0');
    }
    return a;
}

// The amount as decimal text: [-]digits.fffff
size_t amount_plain_text(const Amount& a, char* out) {
    size_t n = 0;
    if (a.negative) out[n++] = '-';
    // Leading zeros are trimmed but the units digit is always written, and all five fraction
    // digits follow, so 0 prints as 0.00000.
    int top = MONEY_DIGITS - 1;
    while (top > MONEY_FRAC_DIGITS && !a.d[top]) --top;
    for (int i = top; i >= MONEY_FRAC_DIGITS; --i) out[n++] = char('0' + a.d[i]);
    out[n++] = '.';
    for (int i = MONEY_FRAC_DIGITS - 1; i >= 0; --i) out[n++] = char('0' + a.d[i]);
    out[n] = 0;
    return n;
}

double amount_to_float(const Amount& a) {
    // At most a sign, 17 digits, a point, 5 digits and a terminator: 25 bytes.
    char text[MONEY_DIGITS + 4];
    size_t n = amount_plain_text(a, text);
    // Converting through decimal text lets the float parser give the nearest double rather than
    // summing digit by digit.
    return parse_float(text, text + n);
}

// Any number as an amount for arithmetic and comparison; false for other types.
bool amount_of_value(const Cell* v, Amount* out) {
    switch (cell_type(v)) {
        case T_MONEY: *out = unpack(v); return true;
        // Integers and floats become amounts without a currency; a float out of money's range
        // raises rather than returning false.
        case T_INTEGER: *out = amount_of_integer(get_integer(v)); return true;
        case T_FLOAT:
        case T_PERCENT: *out = amount_of_float(get_float(v)); return true;
        default: return false;
    }
}

// Looks the word's spelling up as a currency code; -1 when it is not one.
int currency_of_word(const Cell* word) {
    uint32_t length;
    const uint8_t* s = symbol_spelling(word_symbol(word), &length);
    return money_currency_index_of(s, length);
}

}  // namespace

int money_currency_index_of(const uint8_t* code, uint32_t length) {
    // Only three-letter codes match; ASCII lowercase letters in the input are upper-cased before
    // comparing with the table, so lookup ignores case.
    if (length != 3) return -1;
    for (int i = 0; i < CURRENCY_COUNT; ++i) {
        bool same = true;
        for (int k = 0; k < 3 && same; ++k) {
            uint8_t c = code[k];
            if (c >= 'a' && c <= 'z') c = uint8_t(c - 32);
            same = c == uint8_t(CURRENCIES[i][k]);
        }
        if (same) return i + 1;
    }
    return -1;
}

// Builds a money cell from scanned text; currency is null for none, else three code bytes.
// Apostrophes are group separators and are skipped. Returns false, leaving c untouched, for an
// unknown code or a bad digit.
bool money_make_from_digits(Cell* c, bool negative, const uint8_t* currency, const uint8_t* int_digits,
                            const uint8_t* int_end, const uint8_t* frac_digits, const uint8_t* frac_end) {
    Amount a{};
    a.negative = negative;
    if (currency) {
        int index = money_currency_index_of(currency, 3);
        if (index < 0) return false;
        a.currency = uint8_t(index);
    }
    int at = MONEY_FRAC_DIGITS;
    // Integer digits are read from the right so each lands at its place value; leading zeros
    // beyond the 17 places are accepted, any other excess digit is refused.
    for (const uint8_t* p = int_end; p > int_digits;) {
        uint8_t ch = *--p;
        if (ch == '\'') continue;
        if (ch < '0' || ch > '9') return false;
        if (at >= MONEY_DIGITS) {
            if (ch != '0') return false;
            continue;
        }
        a.d[at++] = uint8_t(ch - '0');
    }
    at = MONEY_FRAC_DIGITS - 1;
    for (const uint8_t* p = frac_digits; p < frac_end; ++p) {
        if (*p == '\'') continue;
        // More than five fraction digits are refused even when they are zeros.
        if (*p < '0' || *p > '9' || at < 0) return false;
        a.d[at--] = uint8_t(*p - '0');
    }
    pack(c, a);
    return true;
}

// Installs 11 packed BCD bytes directly, refusing any nibble above 9.
bool money_make_cell_raw(Cell* c, bool negative, uint8_t currency, const uint8_t digits[11]) {
    for (int i = 0; i < 11; ++i)
        if ((digits[i] >> 4) > 9 || (digits[i] & 0xF) > 9) return false;
    cell_init(c, T_MONEY);
    uint8_t* raw = reinterpret_cast<uint8_t*>(c);
    raw[4] = currency;
    std::memcpy(raw + 5, digits, 11);
    // The unpack and pack round trip sets the sign flag from negative only when the digits are not
    // all zero.
    Amount a = unpack(c);
    a.negative = negative;
    pack(c, a);  // a zero is never negative
    return true;
}

Cell* money_from_integer(Cell* c, int32_t n) { return pack(c, amount_of_integer(n)); }
Cell* money_from_float(Cell* c, double x) { return pack(c, amount_of_float(x)); }
void money_set_currency(Cell* c, int index) { reinterpret_cast<uint8_t*>(c)[4] = uint8_t(index); }

// Truncates the fraction, so 2.99999 gives 2.
int32_t money_to_integer(const Cell* c) {
    Amount a = unpack(c);
    int64_t v = 0;
    for (int i = MONEY_DIGITS - 1; i >= MONEY_FRAC_DIGITS; --i) {
        v = v * 10 + a.d[i];
        // Stops as soon as the value passes 2^31, which keeps the int64 from overflowing; 2^31
        // itself must pass here so that the most negative 32-bit integer can be returned after
        // negation.
        if (v > 2147483648LL) raise_error_type(err::script::type_limit, T_INTEGER);
    }
    if (a.negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) raise_error_type(err::script::type_limit, T_INTEGER);
    return int32_t(v);
}

double money_to_float(const Cell* c) { return amount_to_float(unpack(c)); }

// Returns -1, 0 or 1; a zero amount counts as 0 whatever its flag.
int money_sign_of(const Cell* c) {
    Amount a = unpack(c);
    return amount_zero(a) ? 0 : a.negative ? -1 : 1;
}

// The result replaces the left argument. The type checks come before any conversion: money times
// money, or division and remainder with a non-money dividend, are refused; any op past OP_REM is
// reported as not usable with money.
void money_do_math(ActionFrame& f, int op) {
    Cell* left = f.args;
    const Cell* right = f.args + 1;
    const TypeId lt = cell_type(left), rt = cell_type(right);
    if (op == OP_MUL && lt == T_MONEY && rt == T_MONEY) raise_error_type(err::script::invalid_type, T_MONEY);
    if ((op == OP_DIV || op == OP_REM) && lt != T_MONEY) raise_error_type(err::script::invalid_type, lt);
    if (op > OP_REM) raise_with_call_word_type(err::script::cannot_use, T_MONEY);
    Amount a, b;
    if (!amount_of_value(left, &a)) raise_error_type(err::script::invalid_type, lt);
    if (!amount_of_value(right, &b)) raise_error_type(err::script::invalid_type, rt);
    // Two differing currencies are an error, but one amount with no currency combines with any
    // currency and the result takes the one that is present.
    if (a.currency && b.currency && a.currency != b.currency) raise_error(err::script::wrong_denom, left, right);
    const uint8_t currency = b.currency ? b.currency : a.currency;
    Amount r;
    switch (op) {
        case OP_ADD: r = add_amounts(a, b, false); break;
        case OP_SUB: r = add_amounts(a, b, true); break;
        case OP_MUL: r = multiply_amounts(a, b); break;
        case OP_DIV: r = divide_amounts(a, b, false); break;
        default: r = divide_amounts(a, b, true); break;
    }
    // Money divided by money is a plain ratio without currency, so it becomes a float: $10 / $4
    // gives 2.5.
    if (op == OP_DIV && rt == T_MONEY) {
        set_float(left, amount_to_float(r));
        return;
    }
    r.currency = currency;
    pack(left, r);
}

namespace {

// ------------------------------------------------------------ make and to

// The text (from its index) is one money value and nothing else but blanks.
bool text_is_one_money(const Cell* text, Cell* result) {
    // Scans the first value and then requires only blanks after it, so text with two values or
    // trailing garbage is refused.
    uint32_t consumed = 0;
    if (load_hooks.scan_first(result, text, &consumed) != T_MONEY) return false;
    for (uint32_t i = consumed, n = string_length(text); i < n; ++i) {
        uint32_t c = string_char_at(text, i);
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    }
    return scan_one_value(text, result) && cell_is(result, T_MONEY);
}

void money_to(ActionFrame& f) {
    Cell* result = f.args;
    const Cell* spec = f.args + 1;
    TypeId st = cell_type(spec);
    switch (st) {
        // Money copies as is, integers and floats convert without currency; text must hold exactly
        // one money value, anything else raises bad-to-arg.
        case T_MONEY: *result = *spec; return;
        case T_INTEGER: money_from_integer(result, get_integer(spec)); return;
        case T_FLOAT:
        case T_PERCENT: money_from_float(result, get_float(spec)); return;
        default:
            if (type_is_string(st) && text_is_one_money(spec, result)) return;
            return frame_raise_type(f, err::script::bad_to_arg, T_MONEY, spec);
    }
}

// A lone word makes a zero amount in that currency; a block is an optional currency word, an
// amount, and an optional fraction count; other specs go through money_to.
void money_make(ActionFrame& f) {
    Cell* result = f.args;
    const Cell* spec = f.args + 1;
    if (cell_is(spec, T_WORD)) {
        int index = currency_of_word(spec);
        if (index < 0) raise_error_type(err::script::bad_make_arg, T_MONEY, spec);
        Amount a{};
        a.currency = uint8_t(index);
        pack(result, a);
        return;
    }
    if (!cell_is(spec, T_BLOCK)) { money_to(f); return; }
    uint32_t n = block_length(spec), i = 0;
    Amount a{};
    if (n >= 1 && type_is_word(cell_type(block_at(spec, 0)))) {
        int index = currency_of_word(block_at(spec, 0));
        if (index < 0) raise_error_type(err::script::bad_make_arg, T_MONEY, spec);
        a.currency = uint8_t(index);
        ++i;
    }
    // After the optional currency word one or two items must remain.
    if (i >= n || n - i > 2) raise_error_type(err::script::bad_make_arg, T_MONEY, spec);
    const Cell* amount = block_at(spec, i);
    Amount value;
    if (cell_is(amount, T_INTEGER)) value = amount_of_integer(get_integer(amount));
    else if (cell_is(amount, T_FLOAT)) value = amount_of_float(get_float(amount));
    else raise_error_type(err::script::bad_make_arg, T_MONEY, spec);
    // The third item counts 0.00001 units in 0 to 99999, added away from zero with the amount's
    // sign: [3 25] gives 3.00025.
    if (n - i == 2) {
        const Cell* fraction = block_at(spec, i + 1);
        if (!cell_is(fraction, T_INTEGER) || get_integer(fraction) < 0 || get_integer(fraction) > 99999)
            raise_error_type(err::script::bad_make_arg, T_MONEY, spec);
        Amount part = amount_of_integer(get_integer(fraction));
        // Counted in units of 0.00001: shift the integer digits down into the fraction.
        Amount units{};
        // amount_of_integer put the count at d[5] upward; moving those five digits to d[0] to d[4]
        // divides it by 100000.
        for (int k = 0; k < MONEY_FRAC_DIGITS; ++k) units.d[k] = part.d[k + MONEY_FRAC_DIGITS];
        units.negative = value.negative;
        value = add_amounts(value, units, false);
    }
    value.currency = a.currency;
    pack(result, value);
}

// ------------------------------------------------------------ text

int32_t money_text(const Cell* value, Cell* out, bool group, int decimals, int32_t limit) {
    // Writes [-][CODE]$digits[.fraction]; the fraction is cut to `decimals` digits without
    // rounding.
    Amount a = unpack(value);
    char text[64];
    size_t n = 0;
    // The minus sign is written only for a nonzero amount.
    if (a.negative && !amount_zero(a)) text[n++] = '-';
    if (a.currency) {
        std::memcpy(text + n, CURRENCIES[a.currency - 1], 3);
        n += 3;
    }
    text[n++] = '$';
    int top = MONEY_DIGITS - 1;
    while (top > MONEY_FRAC_DIGITS && !a.d[top]) --top;
    for (int i = top; i >= MONEY_FRAC_DIGITS; --i) {
        text[n++] = char('0' + a.d[i]);
        // With grouping, an apostrophe follows a digit that has a multiple of three integer digits
        // after it: 1234567 prints 1'234'567.
        int below = i - MONEY_FRAC_DIGITS;  // integer digits after this one
        if (group && below > 0 && below % 3 == 0) text[n++] = '\'';
    }
    if (decimals > 0) {
        text[n++] = '.';
        for (int i = MONEY_FRAC_DIGITS - 1; i >= MONEY_FRAC_DIGITS - decimals; --i) text[n++] = char('0' + a.d[i]);
    }
    // The longest text is 33 characters (sign, code, $, 17 digits, 5 separators, point, 5 digits),
    // within the 64-byte buffer.
    return append_ascii_limit(out, text, n, limit);
}

// Decimals shown: two unless every digit is asked for.
constexpr int MONEY_SHOWN_DECIMALS = 2;

int32_t money_form(const Cell* value, Cell* out, const Cell*, int32_t limit) {
    // Form groups digits and shows two decimals.
    return money_text(value, out, true, MONEY_SHOWN_DECIMALS, limit);
}
int32_t money_mold(const Cell* value, Cell* out, bool, bool all, bool, const Cell*, int32_t limit, int32_t) {
    // Mold never groups; it shows all five decimals when `all` is set, else two.
    return money_text(value, out, false, all ? MONEY_FRAC_DIGITS : MONEY_SHOWN_DECIMALS, limit);
}

// ------------------------------------------------------------ comparison

int money_compare(const Cell* a_cell, const Cell* b_cell, int op) {
    // Strict comparisons need another money value with the same currency byte, so $1 and USD$1
    // differ strictly though they are equal under plain equality.
    const bool strict = op == CMP_STRICT_EQUAL || op == CMP_SAME || op == CMP_FIND;
    if (strict && !cell_is(b_cell, T_MONEY)) return 1;
    Amount a = unpack(a_cell), b;
    // Only money, integer and float compare; percent and other types are reported not comparable.
    if (!cell_is(b_cell, T_MONEY) && !cell_is(b_cell, T_INTEGER) && !cell_is(b_cell, T_FLOAT)) return CMP_NOT_COMPARABLE;
    amount_of_value(b_cell, &b);
    if (cell_is(b_cell, T_MONEY)) {
        // Ordering two amounts with different currencies raises; equality just reports them
        // unequal by returning 1.
        if (op >= CMP_LESSER && op <= CMP_GREATER_EQUAL && a.currency && b.currency && a.currency != b.currency)
            raise_error(err::script::wrong_denom, a_cell, b_cell);
        const bool equality = op == CMP_EQUAL || op == CMP_NOT_EQUAL || strict;
        if (equality) {
            if (strict ? a.currency != b.currency : (a.currency && b.currency && a.currency != b.currency)) return 1;
        }
    }
    // Signs are taken from the digits too, so a zero equals another zero whatever the flags; when
    // both are negative the digit order is reversed.
    bool a_neg = a.negative && !amount_zero(a), b_neg = b.negative && !amount_zero(b);
    if (a_neg != b_neg) return a_neg ? -1 : 1;
    int c = compare_digits(a.d, b.d, MONEY_DIGITS);
    return a_neg ? -c : c;
}

// ------------------------------------------------------------ other actions

void money_random(ActionFrame& f) {
    Cell* v = f.args;
    if (f.has(RANDOM_SEED)) {
        // With the seed refinement the value's cell words 1 to 3 are XORed into a seed and the
        // result is unset.
        mt_seed(int32_t(cell_word(v, 1) ^ cell_word(v, 2) ^ cell_word(v, 3)));
        set_unset(v);
        return;
    }
    Amount a = unpack(v);
    // A uniform fraction of the magnitude, kept exact to the last digit.
    double fraction = float_random(1.0, f.has(RANDOM_SECURE));
    // A uniform fraction of 1 scales the magnitude; fractions below 0.00001 become zero because
    // amount_of_float refuses that range.
    Amount share = amount_of_float(fraction < 1e-5 ? 0.0 : fraction);
    Amount r = multiply_amounts(a, share);
    // The product's sign and currency are replaced by the original's, so the result keeps the
    // value's sign and denomination.
    r.negative = a.negative;
    r.currency = a.currency;
    pack(v, r);
}

// Clearing the sign flag alone is enough since the digits hold the magnitude.
void money_absolute(ActionFrame& f) { cell_clear_flag(f.args, FLAG_MONEY_SIGN); }
void money_negate(ActionFrame& f) {
    // Going through pack keeps a negated zero from getting the sign flag.
    Amount a = unpack(f.args);
    a.negative = !a.negative;
    pack(f.args, a);
}

// Works on the magnitude and re-applies the sign at the end. rem is the magnitude modulo the scale
// (1 unless a rounding step is given), down is the magnitude minus rem, and up adds what is
// missing to the next multiple.
void money_round(ActionFrame& f) {
    Cell* v = f.args;
    Amount a = unpack(v);
    if (amount_zero(a)) return;
    Amount scale = amount_of_integer(1);
    if (f.has(ROUND_TO)) {
        const Cell* s = f.ref_arg(ROUND_TO);
        // The step may be money, integer or float but not percent; a zero step leaves the value as
        // it is, and the step's sign is ignored.
        if (!amount_of_value(s, &scale) || cell_is(s, T_PERCENT))
            raise_with_call_word_type(err::script::not_related, cell_type(s));
        if (amount_zero(scale)) return;
    }
    scale.negative = false;
    Amount magnitude = a;
    magnitude.negative = false;
    Amount rem = divide_amounts(magnitude, scale, true);
    Amount down = add_amounts(magnitude, rem, true);
    Amount to_up = add_amounts(scale, rem, true);
    auto up = [&] { return add_amounts(magnitude, to_up, false); };
    // half means the magnitude lies exactly midway between down and up. Example 7.3 to 2: rem 1.3,
    // down 6, to_up 0.7, so up 8 is nearer and the default gives 8.
    const bool half = compare_digits(rem.d, to_up.d, MONEY_DIGITS) == 0;
    const bool nearer_down = compare_digits(rem.d, to_up.d, MONEY_DIGITS) < 0;
    auto nearest = [&] { return nearer_down ? down : up(); };
    // Because the magnitude is rounded, floor and ceiling swap their direction for negative
    // values; the default takes the nearer multiple and goes up, away from zero, on a tie.
    const bool positive = !a.negative;
    Amount r;
    if (amount_zero(rem)) r = magnitude;
    else if (f.has(ROUND_DOWN)) r = down;
    else if (f.has(ROUND_FLOOR)) r = positive ? down : up();
    else if (f.has(ROUND_CEILING)) r = positive ? up() : down;
    else if (f.has(ROUND_EVEN) && half) r = (down.d[MONEY_FRAC_DIGITS] % 2 == 0) ? down : up();
    else if (f.has(ROUND_HALF_DOWN) && half) r = down;
    else if (f.has(ROUND_HALF_CEILING) && half) r = positive ? up() : down;
    else r = nearest();
    r.negative = a.negative;
    r.currency = a.currency;
    pack(v, r);
}

// Even and odd look only at the units digit; the fraction is ignored, so 3.5 counts as odd.
void money_even_q(ActionFrame& f) { set_logic(f.args, unpack(f.args).d[MONEY_FRAC_DIGITS] % 2 == 0); }
void money_odd_q(ActionFrame& f) { set_logic(f.args, unpack(f.args).d[MONEY_FRAC_DIGITS] % 2 == 1); }

// 1 code, 2 amount; 0 for anything else.
int money_field(const Cell* element) {
    if (cell_is(element, T_INTEGER)) {
        int32_t n = get_integer(element);
        // Integer selectors 1 and 2 pick code and amount; any other number gives 0.
        return n == 1 || n == 2 ? n : 0;
    }
    if (!type_is_word(cell_type(element))) return 0;
    // The two symbols are resolved once, on the first call, and aliases are resolved on both sides
    // so alias spellings match too.
    static const int32_t names[2] = {symbol_resolve_alias(symbol_from_cstring("code")),
                                     symbol_resolve_alias(symbol_from_cstring("amount"))};
    int32_t symbol = symbol_resolve_alias(word_symbol(element));
    return symbol == names[0] ? 1 : symbol == names[1] ? 2 : 0;
}

void money_field_value(const Cell* money, int field, Cell* out) {
    Amount a = unpack(money);
    // Field 2 is the amount stripped of its currency; field 1 is the code as a word, or none when
    // there is no currency.
    if (field == 2) {
        a.currency = 0;
        pack(out, a);
        return;
    }
    if (!a.currency) { set_none(out); return; }
    *out = word_from_cstring(CURRENCIES[a.currency - 1]);
}

void money_eval_path(PathStep& step) {
    Cell none;
    set_none(&none);
    // A step without a path reports none as the path in its errors.
    const Cell* path = step.path ? step.path : &none;
    int field = money_field(step.element);
    if (!field) raise_error(err::script::invalid_path, path, step.element);
    // Money fields can be read through a path but never set.
    if (step.set) raise_error(err::script::bad_path_set, path, step.element);
    money_field_value(step.parent, field, step.result);
}

void money_pick(ActionFrame& f) {
    int field = money_field(f.args + 1);
    // An unknown selector is out of range; the picked field replaces the money argument.
    if (!field) raise_error(err::script::out_of_range, f.args + 1);
    money_field_value(f.args, field, f.args);
}


}  // namespace

// Binds money's actions; the four arithmetic slots and remainder all route through money_do_math
// with their op code.
template <> void register_type<T_MONEY>() {
    register_datatype(T_MONEY, {
        .make = money_make, .random = money_random, .to = money_to, .form = money_form, .mold = money_mold,
        .eval_path = money_eval_path, .compare = money_compare, .absolute = money_absolute,
        .add = math_slot<money_do_math, OP_ADD>,
        .divide = math_slot<money_do_math, OP_DIV>, .multiply = math_slot<money_do_math, OP_MUL>,
        .negate = money_negate,
        .remainder = math_slot<money_do_math, OP_REM>, .round = money_round,
        .subtract = math_slot<money_do_math, OP_SUB>,
        .even_q = money_even_q, .odd_q = money_odd_q, .pick = money_pick
    });
}

}  // namespace tev
