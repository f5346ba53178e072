// integer!: widening arithmetic, the math errors, rounding, power, conversions, random, text.
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/scalar.h"
#include "runtime/random.h"
#include "runtime/symbols.h"
#include "tests/datatypes/action_call.h"

namespace tev {
namespace {
using namespace tev::testing;

// Short names for the binary action codes, so that each row of the tables below fits on one line.
const Act ADD = Act::add, SUB = Act::subtract, MUL = Act::multiply, DIV = Act::divide, REM = Act::remainder;

TEST(Integer, ArithmeticWidensToFloatInsteadOfWrapping) {
    // 2147483647 + 1 would wrap to INT32_MIN in 32 bits; the expected 2147483648.0 shows the
    // result widens to float instead. -46341 * 46341 = -2147488281 sits just past INT32_MIN.
    // Division stays integer only when it is exact (6 / -3 = -2) and gives a float otherwise (7 /
    // 2 = 3.5), yet INT32_MIN / -1 is an overflow error rather than a float. The sign of a
    // remainder follows the dividend: -7 rem 2 is -1.
    struct Row { Act op; Cell a, b; Outcome want; } rows[] = {
        {ADD, I(2147483647), I(1), Flt(2147483648.0)},
        {SUB, I(INT32_MIN), I(1), Flt(-2147483649.0)},
        {MUL, I(65536), I(65536), Flt(4294967296.0)},
        {MUL, I(-46341), I(46341), Flt(-2147488281.0)},
        {ADD, I(2), I(3), Int(5)},
        {ADD, I(INT32_MIN), I(-1), Flt(-2147483649.0)},
        {DIV, I(7), I(2), Flt(3.5)},
        {DIV, I(-7), I(2), Flt(-3.5)},
        {DIV, I(6), I(-3), Int(-2)},
        {DIV, I(1), I(0), Err(err::math::zero_divide)},
        {DIV, I(INT32_MIN), I(-1), Err(err::math::overflow)},
        {REM, I(-7), I(2), Int(-1)},
        {REM, I(7), I(-2), Int(1)},
        {REM, I(1), I(0), Err(err::math::zero_divide)},
        {REM, I(INT32_MIN), I(-1), Err(err::math::overflow)},
        {Act::or_t, I(12), I(3), Int(15)},
        {Act::and_t, I(12), I(6), Int(4)},
        {Act::xor_t, I(-1), I(5), Int(-6)},
        {ADD, I(1), C('a'), Int(98)},
        {ADD, I(1), F(0.5), Flt(1.5)},
        {DIV, I(1), F(0.0), Flt(std::numeric_limits<double>::infinity())},
        {ADD, I(30), T(3600), Tim(3630)},
        {SUB, I(10), T(1), Tim(9)},
        {MUL, I(2), P(0.5), Flt(1.0)},
        {ADD, I(1), N(), Err(err::script::invalid_type)},
        {Act::and_t, I(1), F(1.0), Err(err::script::cannot_use)},
    };
    // The call is handed over as a lambda, so matches runs it itself and checks either the value
    // or the raised error against the row's Outcome; the streamed operands name any failing row.
    for (const Row& r : rows)
        EXPECT_TRUE(matches([&] { return ActionCall({r.a, r.b}).run(r.op); }, r.want))
            << mold_of(r.a) << " op " << int(r.op) << " " << mold_of(r.b);
}

TEST(Integer, UnaryActions) {
    // Unlike add, absolute and negate of INT32_MIN do not widen: +2147483648 does not fit, so both
    // raise overflow. odd? and even? work on negatives, with -1 odd and -4 even.
    struct Row { Act op; int32_t n; Outcome want; } rows[] = {
        {Act::absolute, -5, Int(5)}, {Act::absolute, INT32_MIN, Err(err::math::overflow)},
        {Act::negate, 5, Int(-5)}, {Act::negate, INT32_MIN, Err(err::math::overflow)},
        {Act::complement, 0, Int(-1)}, {Act::complement, -1, Int(0)},
        {Act::odd_q, -1, {T_LOGIC, 1, 0}}, {Act::odd_q, -4, {T_LOGIC, 0, 0}},
        {Act::even_q, -4, {T_LOGIC, 1, 0}}, {Act::even_q, -3, {T_LOGIC, 0, 0}},
    };
    for (const Row& r : rows)
        EXPECT_TRUE(matches([&] { return ActionCall({I(r.n)}).run(r.op); }, r.want)) << r.n;
}

TEST(Integer, PowerStaysWholeUntilItOverflows) {
    // 2 ** 31 = 2147483648 is past INT32_MAX and becomes a float, but (-2) ** 31 = -2147483648 is
    // exactly INT32_MIN and stays an integer. 0 ** 0 is 1, and a negative or float exponent gives
    // a float.
    struct Row { Cell base, exponent; Outcome want; } rows[] = {
        {I(2), I(30), Int(1073741824)}, {I(2), I(31), Flt(2147483648.0)}, {I(-2), I(31), Int(INT32_MIN)},
        {I(3), I(0), Int(1)}, {I(0), I(0), Int(1)}, {I(2), I(-1), Flt(0.5)}, {I(4), F(0.5), Flt(2.0)},
        {I(10), I(10), Flt(1e10)}, {I(2), N(), Err(err::script::expect_arg)},
    };
    for (const Row& r : rows)
        EXPECT_TRUE(matches([&] { return ActionCall({r.base, r.exponent}).run(Act::power); }, r.want))
            << mold_of(r.base) << " ** " << mold_of(r.exponent);
}

TEST(Integer, RoundToScales) {
    // PLAIN marks the rows that have no rounding-mode refinement, so the call below adds a flag
    // only when a row gives one.
    enum { PLAIN = -1 };
    // Plain rounding takes a half away from zero (15 gives 20, -15 gives -20), and ROUND_EVEN
    // takes 25 to 20. A scale of -5 acts like 5 (12 gives 10), and a scale of 0 leaves 12 as it
    // is. Rounding 2147483647 up to a multiple of 10 would need 2147483650, so it overflows, while
    // floor gives 2147483640.
    struct Row { int32_t n; Cell scale; int flag; Outcome want; } rows[] = {
        {17, I(5), PLAIN, Int(15)}, {18, I(5), PLAIN, Int(20)}, {15, I(10), PLAIN, Int(20)},
        {-15, I(10), PLAIN, Int(-20)}, {-15, I(10), ROUND_HALF_DOWN, Int(-10)}, {15, I(10), ROUND_EVEN, Int(20)},
        {25, I(10), ROUND_EVEN, Int(20)}, {-15, I(10), ROUND_HALF_CEILING, Int(-10)},
        {-11, I(5), ROUND_FLOOR, Int(-15)}, {-11, I(5), ROUND_CEILING, Int(-10)}, {-14, I(5), ROUND_DOWN, Int(-10)},
        {12, I(0), PLAIN, Int(12)}, {12, I(-5), PLAIN, Int(10)}, {INT32_MIN, I(10), PLAIN, Int(INT32_MIN)},
        {2147483647, I(10), ROUND_CEILING, Err(err::math::overflow)},
        {2147483647, I(10), ROUND_FLOOR, Int(2147483640)},
        {2147483647, I(10), PLAIN, Err(err::math::overflow)},
        {-2147483647, I(10), ROUND_FLOOR, Err(err::math::overflow)},
        {5, I(INT32_MIN), PLAIN, Err(err::math::overflow)},
        {7, F(0.5), PLAIN, Flt(7.0)}, {7, F(2.0), PLAIN, Flt(8.0)},
    };
    for (const Row& r : rows)
        EXPECT_TRUE(matches([&] {
            ActionCall call({I(r.n)});
            // The ROUND_TO refinement carries the scale; a float scale turns the result into a
            // float (7 to 2.0 gives 8.0).
            call.ref(ROUND_TO, r.scale);
            if (r.flag != PLAIN) call.ref(r.flag);
            return call.run(Act::round);
        }, r.want)) << r.n << " scale " << mold_of(r.scale) << " flag " << r.flag;
    // With no refinement, an integer comes back unchanged.
    EXPECT_TRUE(matches([] { return ActionCall({I(7)}).run(Act::round); }, Int(7)));
}

// The cell it returns can only be used while the string pushed here stays on the value stack,
// inside the caller's StackScope.
Cell text_cell(const char* s) {
    Cell* c = string_push(8);
    string_append_cstr(c, s);
    return *c;
}

TEST(Integer, MakeAndTo) {
    StackScope scope;  // keeps the text specs alive
    // A float truncates toward zero (2.9 gives 2, -2.9 gives -2), and a float outside 32 bits, or
    // NaN, raises type_limit. Time rounds a half away from zero (-1.5 gives -2). Text accepts
    // apostrophe separators ("1'000" is 1000) but raises bad_to_arg on overflow, on stray letters
    // and on empty text.
    struct Row { Cell spec; Outcome want; } rows[] = {
        {I(5), Int(5)}, {C('A'), Int(65)}, {F(2.9), Int(2)}, {F(-2.9), Int(-2)}, {P(0.5), Int(0)},
        {F(1e10), Err(err::script::type_limit)}, {F(-2147483648.0), Int(INT32_MIN)},
        {F(2147483648.0), Err(err::script::type_limit)}, {F(std::nan("")), Err(err::script::type_limit)},
        {T(1.5), Int(2)}, {T(1.4), Int(1)}, {T(-1.7), Int(-2)}, {T(-1.5), Int(-2)}, {T(-1.4), Int(-1)},
        {T(1e300), Err(err::script::type_limit)},
        {text_cell("123"), Int(123)}, {text_cell("-2147483648"), Int(INT32_MIN)},
        {text_cell("1'000"), Int(1000)}, {text_cell("2147483648"), Err(err::script::bad_to_arg)},
        {text_cell("12a"), Err(err::script::bad_to_arg)}, {text_cell(""), Err(err::script::bad_to_arg)},
        {N(), Err(err::script::bad_to_arg)},
    };
    for (const Row& r : rows)
        EXPECT_TRUE(matches([&] { return ActionCall({DT(T_INTEGER), r.spec}).target(T_INTEGER).run(Act::to, T_INTEGER); },
                            r.want)) << mold_of(r.spec);
    // make turns a logic into 1 or 0, while to refuses a logic with bad_to_arg.
    EXPECT_TRUE(matches([] { return ActionCall({DT(T_INTEGER), L(true)}).run(Act::make, T_INTEGER); }, Int(1)));
    EXPECT_TRUE(matches([] { return ActionCall({DT(T_INTEGER), L(false)}).run(Act::make, T_INTEGER); }, Int(0)));
    EXPECT_TRUE(matches([] { return ActionCall({DT(T_INTEGER), L(true)}).run(Act::to, T_INTEGER); },
                        Err(err::script::bad_to_arg)));
}

TEST(Integer, HexSpellingsUseEveryBitAndRejectNonDigits) {
    // Widens each char32_t into the uint32_t code points that integer_from_hex reads.
    auto hex = [](std::u32string s, int32_t* v) {
        std::vector<uint32_t> chars(s.begin(), s.end());
        return integer_from_hex(chars.data(), chars.size(), v);
    };
    int32_t v = 0;
    // Eight digits fill all 32 bits, so FFFFFFFF reads as -1. A ninth digit is refused, not
    // truncated, and empty text succeeds with 0.
    EXPECT_TRUE(hex(U"FFFFFFFF", &v)); EXPECT_EQ(v, -1);
    EXPECT_TRUE(hex(U"1a", &v)); EXPECT_EQ(v, 26);
    EXPECT_TRUE(hex(U"", &v)); EXPECT_EQ(v, 0);
    EXPECT_FALSE(hex(U"123456789", &v));
    EXPECT_FALSE(hex(U"G1", &v));
    EXPECT_FALSE(hex(U"\u0146", &v));   // low 7 bits are "F": a wide character is no digit
    EXPECT_FALSE(hex(U"\u00B1", &v));   // low 7 bits are "1"
}

TEST(Integer, ToIntegerReadsAnIssueAsHex) {
    auto issue = [](const char* spelling) {
        Cell c;
        cell_init(&c, T_ISSUE);
        // The issue's spelling is held as a symbol id in w2.
        c.w2 = uint32_t(symbol_from_cstring(spelling));
        return c;
    };
    struct Row { const char* spelling; Outcome want; } rows[] = {
        {"FF", Int(255)}, {"ffffffff", Int(-1)}, {"7FFFFFFF", Int(INT32_MAX)}, {"123456789", Err(err::script::invalid_data)},
        {"G1", Err(err::script::invalid_data)}, {"\xC5\x86", Err(err::script::invalid_data)},
    };
    for (const Row& r : rows)
        EXPECT_TRUE(matches([&] { return ActionCall({DT(T_INTEGER), issue(r.spelling)}).run(Act::to, T_INTEGER); }, r.want))
            << r.spelling;
}

TEST(Integer, RandomDrawsWithinRangeAndSeeds) {
    // A fixed seed makes every draw below repeatable.
    mt_seed(5);
    // A positive n draws from 1 to n and a negative n from n to -1; INT32_MIN tests the edge whose
    // magnitude does not fit in 32 bits.
    for (int32_t n : {10, -10, 1, INT32_MIN})
        for (int i = 0; i < 1000; ++i) {
            int32_t v = int_of(ActionCall({I(n)}).run(Act::random));
            if (n > 0) { ASSERT_GE(v, 1); ASSERT_LE(v, n); }
            else { ASSERT_LE(v, -1); ASSERT_GE(v, n); }
        }
    EXPECT_EQ(int_of(ActionCall({I(0)}).run(Act::random)), 0);
    // With the seed refinement, the argument 42 becomes the seed and the result is unset.
    EXPECT_EQ(type_of(ActionCall({I(42)}).ref(RANDOM_SEED).run(Act::random)), T_UNSET);
    int32_t first = int_of(ActionCall({I(1000000)}).run(Act::random));
    // Seeding with 42 again restarts the sequence, so the next draw repeats first, the draw made
    // just after the seed was first set.
    ActionCall({I(42)}).ref(RANDOM_SEED).run(Act::random);
    EXPECT_EQ(int_of(ActionCall({I(1000000)}).run(Act::random)), first);
}

TEST(Integer, ComparisonAcrossNumberTypes) {
    // Calls the compare entry of the first operand's type directly. For the equality codes, 0
    // means equal, and CMP_NOT_COMPARABLE answers a type that cannot be compared.
    auto cmp = [](const Cell& a, const Cell& b, int op) { return action_of<Act::compare>(cell_type(&a))(&a, &b, op); };
    EXPECT_EQ(cmp(I(1), F(1.0), CMP_EQUAL), 0);
    // 1 and 1.0 are equal, but they differ in type, so they are neither strictly equal nor the
    // same.
    EXPECT_EQ(cmp(I(1), F(1.0), CMP_STRICT_EQUAL), 1);
    EXPECT_EQ(cmp(I(1), F(1.0), CMP_SAME), 1);
    EXPECT_EQ(cmp(I(97), C('a'), CMP_EQUAL), 0);
    EXPECT_EQ(cmp(I(97), C('a'), CMP_STRICT_EQUAL), 1);
    EXPECT_LT(cmp(I(-3), I(2), CMP_LESSER), 0);
    EXPECT_GT(cmp(I(3), F(2.5), CMP_GREATER), 0);
    EXPECT_EQ(cmp(I(1), N(), CMP_LESSER), CMP_NOT_COMPARABLE);
}

TEST(Integer, FormAndMoldAreDecimal) {
    struct Row { int32_t n; const char* text; } rows[] = {
        {0, "0"}, {-5, "-5"}, {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"}, {1000, "1000"},
    };
    for (const Row& r : rows) {
        // For integers, form and mold give the same decimal text.
        EXPECT_EQ(form_of(I(r.n)), r.text);
        EXPECT_EQ(mold_of(I(r.n)), r.text);
    }
}

// The digits as the C library writes them, at each change of digit count and
// through runs of zeros and nines; the length returned and the end mark too.
TEST(Integer, TextMatchesTheDecimalSpelling) {
    std::vector<int64_t> values;
    for (int64_t i = -1200; i <= 1200; ++i) values.push_back(i);
    // For each power of ten p up to 10^9, the values p-1 (all nines), p, p+1, 2p+5 and 10p-2 are
    // used. For p = 10 these are 9, 10, 11, 25 and 98; for p = 10^9, 10p-2 is past INT32_MAX and
    // is skipped below.
    for (int64_t p = 10; p <= 1000000000; p *= 10)
        for (int64_t v : {p - 1, p, p + 1, p * 2 + 5, p * 9 + p - 2}) {
            values.push_back(v);
            values.push_back(-v);
        }
    for (int64_t v : {int64_t(INT32_MIN), int64_t(INT32_MIN) + 1, int64_t(INT32_MAX), int64_t(1020304050), int64_t(-908070605)})
        values.push_back(v);
    for (int64_t v : values) {
        if (v < INT32_MIN || v > INT32_MAX) continue;
        char text[16];
        // Prefilling with 'x' makes a missing terminator show in the check of text[n].
        std::memset(text, 'x', sizeof text);
        // 16 bytes hold the longest spelling, "-2147483648": 11 characters and the terminator.
        size_t n = integer_to_text(int32_t(v), text);
        std::string want = std::to_string(v);
        EXPECT_EQ(std::string(text, n), want) << v;
        EXPECT_EQ(text[n], 0) << v;
    }
}

// The shared arithmetic is only ever handed codes from its own table; any other
// is a fault of the runtime and ends the process with its report.
TEST(IntegerDeathTest, AnUnknownOperatorCodeIsRuntimeError101) {
    // 99 is none of the codes in the arithmetic's table, so the switch has no matching case.
    EXPECT_EXIT(integer_do_math(1, 2, 99, nullptr), ::testing::ExitedWithCode(101),
                "Runtime Error 101: no value matched in SWITCH");
}

}  // namespace
}  // namespace tev
