// The spec blocks of the natives and actions: every one documented, and the
// types each argument lists are the ones its spec check lets through, the
// check refusing every other type with expect-arg naming the argument. An
// action's first argument lists exactly the datatypes whose row has the
// action, so the check refuses what the dispatch would.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/callable.h"
#include "datatypes/dispatch.h"
#include "datatypes/error.h"
#include "datatypes/registry.h"
#include "datatypes/word.h"
#include "interpreter/interpreter.h"
#include "interpreter/natives.h"
#include "runtime/context_table.h"
#include "runtime/errors.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"

namespace tev {
namespace {

// One value of each datatype that has a literal or a maker.
const char* const sample_sources[] = {
    "none", "true", "0", "1.5", "50%", "#\"a\"", "\"abc\"", "%f", "http://x.y/z", "a@x.y", "<a>", "@r",
    "#{00}", "[a]", "first [(1)]", "first [a/b]", "first ['a/b]", "first [a/b:]", "first [:a/b]", "first [a]",
    "first [a:]", "first [:a]", "first ['a]", "first [/r]", "#iss", "make hash! [a 1]", "make map! [a 1]",
    "make bitset! #{80}", "make vector! [1 2]", "1x2", "(1.5, 2.5)", "(1, 2, 3)", "1.2.3", "$1.50", "1:30",
    "1-Jan-2000", "make object! [a: 1]", "make error! \"x\"", "func [x] [x]", ":add", ":if", ":+", "integer!",
    "make typeset! [integer!]", "make image! 1x1",
};

uint64_t bit(TypeId t) { return 1ull << t; }

// What a type block names, read from the words' values (datatypes and typesets).
uint64_t listed_types(const Cell* types) {
    uint64_t mask = 0;
    for (uint32_t k = 0; k < block_length(types); ++k) {
        Cell w = *block_at(types, k);
        const Cell* v = word_get_value(&w);
        EXPECT_TRUE(v && (cell_is(v, T_DATATYPE) || cell_is(v, T_TYPESET))) << symbol_text(word_symbol(&w));
        if (!v) continue;
        if (cell_is(v, T_DATATYPE)) mask |= bit(get_datatype(v));
        else if (cell_is(v, T_TYPESET)) mask |= typeset_cell_mask(v);
    }
    return mask;
}

struct Arg {
    std::string name;
    uint64_t types;
    bool plain;  // before the first refinement
};

struct Callable {
    std::string name;
    Cell* value;  // rooted
    std::vector<Arg> args;
    bool described = false;
};

// Reads a callable's spec block: its description and its arguments' types.
Callable read_spec(const char* name, Cell* value) {
    Callable c{name, value, {}, false};
    StackScope scope;
    Cell* spec = stack_push();
    callable_spec(value, spec);
    uint32_t n = block_length(spec);
    bool plain = true;
    c.described = n > 0 && cell_is(block_at(spec, 0), T_STRING);
    for (uint32_t k = 0; k < n; ++k) {
        Cell v = *block_at(spec, k);
        TypeId t = cell_type(&v);
        if (t == T_REFINEMENT) {
            plain = false;
            // every refinement says what it does
            EXPECT_TRUE(k + 1 < n && cell_is(block_at(spec, k + 1), T_STRING))
                << name << " /" << symbol_text(word_symbol(&v));
            continue;
        }
        if (t != T_WORD && t != T_LIT_WORD && t != T_GET_WORD) continue;
        uint64_t types = TYPESET_DEFAULT;
        if (k + 1 < n && cell_is(block_at(spec, k + 1), T_BLOCK)) types = listed_types(block_at(spec, k + 1));
        c.args.push_back({symbol_text(word_symbol(&v)), types, plain});
    }
    return c;
}

class NativeSpecs : public ::testing::Test {
protected:
    void SetUp() override {
        test_evaluator_start();
        samples_ = block_push_new(64);
        for (const char* source : sample_sources) {
            Cell* v = test_eval(source);
            TypeId t = cell_type(v);
            if (sample_of_[t] < 0) {
                sample_of_[t] = int(block_length(samples_));
                block_append(samples_, v);
            }
            vstack.top = v;
        }
        sample_of_[T_UNSET] = int(block_length(samples_));
        block_append(samples_, stack_push());
        vstack.top = samples_ + 1;
    }

    const Cell* sample(TypeId t) { return sample_of_[t] < 0 ? nullptr : block_at(samples_, uint32_t(sample_of_[t])); }

    // The type of a sample the mask lists, or of one it does not; 0 when none.
    // Calls name samples by type: a copy of a sample's cell kept in C++ heap
    // storage across an allocation would keep a node the collector renumbered.
    TypeId type_where(uint64_t mask, bool listed) {
        for (int t = 1; t <= T_MAX_ID; ++t)
            if (sample(TypeId(t)) && ((mask & bit(TypeId(t))) != 0) == listed) return TypeId(t);
        return TypeId(0);
    }

    // Calls c with args, checking that it stops at argument `at` with
    // expect-arg naming the call and that argument. The callee never runs:
    // its arguments are refused before it starts.
    void expect_refused(const Callable& c, std::vector<TypeId> args, size_t at, const std::string& why) {
        StackScope scope;
        Cell* name = stack_push();
        *name = word_from_cstring(c.name.c_str());
        // On the value stack: the collector moves series buffers, not it.
        Cell* values = vstack.top;
        for (TypeId t : args) stack_push_copy(sample(t));
        uint32_t code = 0;
        // The throw passes no catch frame of the language's own: the frames
        // the call pushed are dropped here, or later tests of the same
        // process would start inside them.
        uint32_t depth = frame_depth();
        try {
            call_with_args(c.value, values, uint32_t(args.size()), name);
        } catch (const LanguageThrow&) {
            code = last_error_code();
            frames_unwind_to(depth);
        }
        ASSERT_EQ(code, err::script::expect_arg.code) << c.name << " " << c.args[at].name << ": " << why;
        const Cell* error = thrown_value();
        ASSERT_TRUE(cell_is(error, T_ERROR));
        EXPECT_EQ(symbol_text(word_symbol(error_field(error, ERR_FIELD_ARG1))), c.name) << why;
        EXPECT_EQ(symbol_text(word_symbol(error_field(error, ERR_FIELD_ARG3))), c.args[at].name) << c.name << ": " << why;
    }

    void check(const Callable& c) {
        EXPECT_TRUE(c.described) << c.name << " has no description";
        size_t plain = 0;
        while (plain < c.args.size() && c.args[plain].plain) ++plain;
        for (size_t k = 0; k < c.args.size(); ++k) {
            const Arg& a = c.args[k];
            if (!a.plain) continue;  // refinement arguments: through the cache alone (expect_cache_matches)
            // Values for the arguments before this one, each of a listed type.
            std::vector<TypeId> before;
            bool usable = true;
            for (size_t j = 0; j < k; ++j) {
                TypeId t = type_where(c.args[j].types, true);
                if (!t) { usable = false; break; }
                before.push_back(t);
            }
            if (!usable) continue;
            // The typeset the check reads is the listed one for every type
            // (expect_cache_matches); through real calls, a few types per
            // argument, taken in turn over the datatypes, show the check
            // refusing and passing values, at a cost the collector's torture
            // mode can bear.
            int refused = 0, passed = 0;
            for (int step = 0; step < T_MAX_ID && (refused < 2 || passed < 1); ++step) {
                int t = 1 + (step + int(k) * 7 + int(c.name.size()) * 5) % T_MAX_ID;
                if (!sample(TypeId(t))) continue;
                bool listed = (a.types & bit(TypeId(t))) != 0;
                if (listed ? passed >= 1 : refused >= 2) continue;
                (listed ? passed : refused)++;
                std::vector<TypeId> args = before;
                args.push_back(TypeId(t));
                std::string why = std::string(listed ? "accepts " : "refuses ") + datatype_name(TypeId(t));
                if (!listed) {
                    while (args.size() < plain) args.push_back(TypeId(t));
                    expect_refused(c, args, k, why);
                    continue;
                }
                // Accepted: the next argument is the one refused, when one can be.
                if (k + 1 >= plain) continue;
                TypeId bad = type_where(c.args[k + 1].types, false);
                if (!bad) continue;
                args.push_back(bad);
                while (args.size() < plain) args.push_back(bad);
                expect_refused(c, args, k + 1, why);
            }
        }
    }

    Cell* samples_ = nullptr;
    int sample_of_[T_MAX_ID + 1] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// The table walk also finds every listed type accepted by the check that the
// interpreter runs (the spec cache), refinement arguments included.
void expect_cache_matches(const Callable& c) {
    const Cell* entries = node_buffer(callable_spec_cache(c.value))->cells();
    uint32_t count = node_buffer(callable_spec_cache(c.value))->cell_count();
    size_t k = 0;
    for (uint32_t e = 1; e < count && k < c.args.size(); ++e) {
        if (!cell_is(&entries[e], T_TYPESET)) continue;
        EXPECT_EQ(typeset_cell_mask(&entries[e]), c.args[k].types)
            << c.name << " " << c.args[k].name;
        ++k;
    }
    EXPECT_EQ(k, c.args.size()) << c.name;
}

TEST_F(NativeSpecs, EveryNativeListsTheTypesItsCheckAccepts) {
    for (int k = 0; k < NATIVE_COUNT; ++k) {
        StackScope scope;
        Cell* spec = stack_push();
        spec_from_text(spec, native_defs[k].spec);
        Cell* value = stack_push();
        native_make_value(value, spec, uint32_t(k + 1), T_NATIVE);
        Callable c = read_spec(native_defs[k].name, value);
        expect_cache_matches(c);
        check(c);
    }
}

TEST_F(NativeSpecs, EveryActionListsTheTypesItsRowAnswers) {
    for (int s = 1; s <= ACTION_COUNT; ++s) {
        if (!action_words[s]) continue;
        StackScope scope;
        Cell* spec = stack_push();
        spec_from_text(spec, action_specs[s]);
        Cell* value = stack_push();
        native_make_value(value, spec, uint32_t(s), T_ACTION);
        Callable c = read_spec(action_words[s], value);
        expect_cache_matches(c);
        check(c);
        // make and to dispatch on the datatype they are given; form and mold
        // answer every value.
        if (s == int(Act::make) || s == int(Act::to) || s == int(Act::form) || s == int(Act::mold)) continue;
        uint64_t row = 0;
        for (int t = 1; t <= T_MAX_ID; ++t)
            if (t != T_SERIES && action_table[t][s - 1]) row |= bit(TypeId(t));
        if (!row) continue;  // open?: no datatype answers it yet
        uint64_t differ = (c.args[0].types & ~bit(T_SERIES)) ^ row;
        std::string names;
        for (int t = 1; t <= T_MAX_ID; ++t)
            if (differ & bit(TypeId(t))) names += std::string(" ") + datatype_name(TypeId(t));
        EXPECT_EQ(differ, 0u) << action_words[s] << " lists or misses:" << names;
    }
}

// Help shows what the specs say.
TEST_F(NativeSpecs, HelpShowsDescriptionsTypesAndTheChecksumMethods) {
    for (const char* probe : {"find help-string checksum {md5 sha1 sha256 sha384 sha512 crc32 tcp adler32 hash}",
                              "find help-string append {Inserts value(s) at series tail; returns series head.}",
                              "find help-string append {series       [any-block! string!}",
                              "find help-string sine {/radians     => Angle is in radians.}"}) {
        StackScope scope;
        Cell* r = test_eval(probe);
        EXPECT_TRUE(cell_is(r, T_STRING)) << probe;
    }
}

}  // namespace
}  // namespace tev
