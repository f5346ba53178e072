// event! under random specs, paths and picks: every outcome is a value or an error, never a
// crash; what a made event reports stays within the datatype's shapes. Runs in the sanitizer
// build and, thinner, under the collector's torture mode.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include "datatypes/block.h"
#include "interpreter/interpreter.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"

namespace tev {
namespace {

// Keys are the event fields plus one word that is no field and an upper-case spelling of a field,
// so specs test unknown keys and case handling.
const char* const KEYS[] = {"type", "flags", "key", "face", "window", "offset", "picked", "orientation", "junk", "TYPE"};
const char* const VALUES[] = {
    "'click", "'wheel", "'scroll", "'no-such", "type-word", ":type-word", "\"text\"", "12", "-1", "1.5", "#\"a\"",
    "#\"😀\"", "#\"^@\"", "10x20", "(1.5, -2)", "(1, 2, 3)", "[shift control junk]", "[]", "[command 'alt #down 3]",
    "none", "true", "obj", ":obj", "ev", "[a [b [c]]]", "%file", "2147483647", "-2147483648",
};
const char* const FIELDS[] = {
    "type", "face", "window", "offset", "key", "picked", "flags", "away?", "down?", "mid-down?", "alt-down?",
    "aux-down?", "ctrl?", "shift?", "orientation", "nothing", "x", "1", "TYPE",
};

// Picks uniformly by modulo; n must be non-zero, which std::size of these arrays guarantees.
std::string pick_of(std::mt19937& rng, const char* const* list, size_t n) { return list[rng() % n]; }

// Builds a block such as "[type: 'click key: 12 ]" with zero to six key-value pairs.
std::string random_spec(std::mt19937& rng) {
    std::string spec = "[";
    int pairs = int(rng() % 7);
    for (int i = 0; i < pairs; ++i) {
        // One time in eight a value with no key goes in before the pair, so the spec is malformed.
        if (rng() % 8 == 0) spec += pick_of(rng, VALUES, std::size(VALUES)) + " ";  // a stray value
        spec += pick_of(rng, KEYS, std::size(KEYS)) + ": " + pick_of(rng, VALUES, std::size(VALUES)) + " ";
    }
    // One time in six the block ends with a key that has no value.
    if (rng() % 6 == 0) spec += "dangling:";
    return spec + "]";
}

std::string random_use(std::mt19937& rng) {
    switch (rng() % 7) {
    case 0: return "e/" + pick_of(rng, FIELDS, std::size(FIELDS));
    case 1: return "e/" + pick_of(rng, FIELDS, std::size(FIELDS)) + ": " + pick_of(rng, VALUES, std::size(VALUES));
    // rng() % 21 gives 0..20, so indexes run from -3 to 17 and include zero, negatives and
    // positions past any field.
    case 2: return "pick e " + std::to_string(int(rng() % 21) - 3);
    case 3: {
        std::string field = pick_of(rng, FIELDS, std::size(FIELDS));
        // A picked field must be a word, so the "1" entry becomes 'x instead.
        return "pick e '" + (field == "1" ? std::string("x") : field);  // '1 is no word
    }
    case 4: return "reduce [form e mold e e = ev e == ev same? e ev]";
    case 5: return "find reduce [1 e] ev";
    default: return "e < ev";
    }
}

TEST(EventRandom, SpecsPathsAndPicksGiveValuesOrErrors) {
    test_evaluator_start();
    StackScope scope;
    test_eval("obj: make object! [a: 1] type-word: 'down ev: make event! [type: 'up]");
    // The torture build runs far fewer cases, since each evaluation there is much slower.
    bool torture = std::getenv("TEV_GC_TORTURE") != nullptr;
    int cases = torture ? 40 : 1500;
    // The fixed seed repeats the same sequence on every run, so setting EVENT_RANDOM_TRACE prints
    // the code that fails.
    std::mt19937 rng(20261212);
    for (int i = 0; i < cases; ++i) {
        std::string spec = random_spec(rng);
        // Each use is wrapped in try, so a failing use gives an error value and the reads after it
        // still run.
        std::string code = "e: try [make event! " + spec + "]  either error? e [e] [reduce [";
        int uses = 1 + int(rng() % 4);
        for (int u = 0; u < uses; ++u) code += "try [" + random_use(rng) + "] ";
        code += "e/type e/flags e/key e/offset e/picked]]";
        // Releases whatever this case pushed before the next case starts.
        StackScope one;
        if (std::getenv("EVENT_RANDOM_TRACE")) std::fprintf(stderr, "%s\n", code.c_str());
        Cell* r = test_eval(code.c_str());
        ASSERT_TRUE(cell_is(r, T_ERROR) || cell_is(r, T_BLOCK)) << code;
        if (!cell_is(r, T_BLOCK)) continue;
        // The last five: what any made event must answer after the uses above.
        uint32_t n = block_length(r);
        ASSERT_GE(n, 5u) << code;
        const Cell* type = block_at(r, n - 5);
        EXPECT_TRUE(cell_is(type, T_WORD) || cell_is(type, T_NONE)) << code;
        EXPECT_TRUE(cell_is(block_at(r, n - 4), T_BLOCK)) << code;
        const Cell* key = block_at(r, n - 3);
        EXPECT_TRUE(cell_is(key, T_CHAR) || cell_is(key, T_NONE)) << code;
        const Cell* offset = block_at(r, n - 2);
        EXPECT_TRUE(cell_is(offset, T_PAIR) || cell_is(offset, T_POINT2D)) << code;
        EXPECT_TRUE(cell_is(block_at(r, n - 1), T_INTEGER)) << code;
    }
}

}  // namespace
}  // namespace tev
