// The ownership table: owned series announce each in-place change to their owner, before and after, deeply.
#include <functional>
#include "datatypes/word.h"
#include "interpreter/interpreter.h"
#include "runtime/ownership.h"
#include "tests/datatypes/series_fixture.h"

namespace tev {
namespace {
using namespace testing_series;

// One notice as the hook records it: the change word and the two integers the handler's arguments
// carry at offsets 5 and 6.
struct Notice {
    ChangeWord action;
    int32_t index, part;
    // EXPECT_EQ compares whole notices through this, so a test can check the word and both
    // integers in one assertion.
    bool operator==(const Notice& o) const { return action == o.action && index == o.index && part == o.part; }
};
// The hook is assigned a plain function, which cannot capture, so notices gather in this global;
// SetUp clears it before each test.
std::vector<Notice> notices;

// Reads index and part where the handler's arguments put them.
void record(Cell* args, ChangeWord action) {
    notices.push_back({action, get_integer(args + 5), get_integer(args + 6)});
}

class Ownership : public SeriesTest {
protected:
    void SetUp() override {
        SeriesTest::SetUp();
        notices.clear();
        // The previous hook is kept so that TearDown can put it back. Tests that install another
        // hook, such as record_field, are undone by the same restore.
        saved_ = ownership_deep_change_hook;
        ownership_deep_change_hook = &record;
        // An object-shaped owner the collector can mark: a context series
        // whose first cell is the context! cell, and a change-handler record.
        Cell* context = block_push_new(2);
        // The context series' first cell is the context! cell; the collector reads the owner
        // through this shape.
        Cell* ctx_cell = stack_push();
        cell_init(ctx_cell, T_CONTEXT);
        block_append(context, ctx_cell);
        Cell* record = block_push_new(2);
        owner_ = stack_push();
        cell_init(owner_, T_OBJECT);
        // w1 carries the context series and w3 the handler record;
        // AnOwnerWithoutHandlersHearsNothing zeroes w3 to drop the handlers.
        owner_->w1 = series_node(context);
        owner_->w3 = series_node(record);
        word_ = stack_push();
        *word_ = word_from_cstring("field");
    }
    void TearDown() override {
        ownership_deep_change_hook = saved_;
        SeriesTest::TearDown();
    }
    DeepChangeFn saved_ = nullptr;
    Cell* owner_ = nullptr;
    Cell* word_ = nullptr;
};

TEST_F(Ownership, EveryModifyingActionSendsItsWordPair) {
    using W = ChangeWord;
    struct Row { const char* what; std::function<void(Cell*)> act; W before, after; };
    // Each row pairs an action with the change word sent before it and the one sent after it.
    const std::vector<Row> rows = {
        {"append", [](Cell* s) { call(Act::append, {s, integer(9)}); }, W::append, W::appended},
        {"insert", [](Cell* s) { call(Act::insert, {s, integer(9)}); }, W::insert, W::inserted},
        {"change", [](Cell* s) { call(Act::change, {s, integer(9)}); }, W::change, W::changed},
        {"clear", [](Cell* s) { call(Act::clear, {s}); }, W::clear, W::cleared},
        {"poke", [](Cell* s) { call(Act::poke, {s, integer(1), integer(9)}); }, W::poke, W::poked},
        {"put", [](Cell* s) { call(Act::put, {s, integer(1), integer(9)}); }, W::put, W::put_ed},
        {"remove", [](Cell* s) { call(Act::remove, {s}); }, W::remove, W::removed},
        {"random", [](Cell* s) { call(Act::random, {s}); }, W::random, W::randomized},
        {"reverse", [](Cell* s) { call(Act::reverse, {s}); }, W::reverse, W::reversed},
        {"sort", [](Cell* s) { call(Act::sort, {s}); }, W::sort, W::sorted},
        {"swap", [](Cell* s) { call(Act::swap, {s, ints({5})}); }, W::swap, W::swaped},
        {"take", [](Cell* s) { call(Act::take, {s}); }, W::take, W::taken},
        {"trim", [](Cell* s) { call(Act::trim, {s}); }, W::trim, W::trimmed},
        {"move", [](Cell* s) { call(Act::move, {s, ints({5})}); }, W::move, W::moved},
    };
    for (const Row& r : rows) {
        // Each row gets a fresh series, because every action changes its series in place.
        Cell* s = ints({3, 1, 2});
        ownership_bind(s, owner_, word_);
        // Only the action's own notices should be counted, so anything sent before the action is
        // discarded.
        notices.clear();
        r.act(s);
        // Exactly two notices are expected: one before the change and one after it, never more per
        // action.
        ASSERT_EQ(notices.size(), 2u) << r.what;
        EXPECT_EQ(notices[0].action, r.before) << r.what;
        EXPECT_EQ(notices[1].action, r.after) << r.what;
        ownership_unbind(s);
    }
    // These two change words are not formed by a regular suffix, so their spellings are checked
    // directly.
    EXPECT_STREQ(change_word_spelling(W::put_ed), "put-ed");
    EXPECT_STREQ(change_word_spelling(W::swaped), "swaped");
}

TEST_F(Ownership, BindingIsDeepAndUnbindingUndoesIt) {
    uint32_t before = ownership_count();
    Cell* inner = ints({1});
    Cell* outer = block_of({inner, integer(2)});
    call(Act::append, {inner, outer}, {{ref::append_only, nullptr}});  // a cycle ends the walk
    ownership_bind(outer, owner_, word_);
    // Binding walks into nested series, so both inner and outer gain an entry. The cycle back to
    // outer adds no third entry.
    EXPECT_EQ(ownership_count(), before + 2);
    Cell owner;
    // inner was reached only through outer, yet it reports the object as its owner.
    ownership_get_owner(series_node(inner), &owner);
    EXPECT_TRUE(cell_is(&owner, T_OBJECT));

    call(Act::append, {inner, integer(5)});
    ASSERT_EQ(notices.size(), 2u);
    // At this point inner holds two cells, 1 and outer, and one value is appended; the notice
    // carries 2 and 1.
    EXPECT_EQ(notices[0], (Notice{ChangeWord::append, 2, 1}));
    EXPECT_EQ(notices[1], (Notice{ChangeWord::appended, 2, 1}));

    // Unbinding the outer series also removes the entry of every series it reached, so the count
    // returns to its starting value.
    ownership_unbind(outer);
    EXPECT_EQ(ownership_count(), before);
    notices.clear();
    call(Act::append, {inner, integer(6)});
    call(Act::append, {ints({1}), integer(6)});  // never owned
    EXPECT_TRUE(notices.empty());
    ownership_get_owner(series_node(inner), &owner);
    EXPECT_TRUE(cell_is(&owner, T_NONE));
}

TEST_F(Ownership, EntriesAreWeak) {
    gc_collect();  // entries of series that earlier tests dropped go first, or they would be counted here
    uint32_t before = ownership_count();
    Cell* gone = ints({1});
    Cell* kept = ints({2});
    ownership_bind(gone, owner_, word_);
    ownership_bind(kept, owner_, word_);
    EXPECT_EQ(ownership_count(), before + 2);
    set_none(gone);
    gc_collect();  // the first series is reached by nothing else
    // Only the series that is still reachable keeps its entry, so the table shrinks by exactly
    // one.
    EXPECT_EQ(ownership_count(), before + 1);
    call(Act::append, {kept, integer(3)});
    EXPECT_EQ(notices.size(), 2u);

    // When the owner goes, the series stays but is no longer owned.
    for (Cell* c = owner_ - 3; c <= owner_; ++c) set_none(c);  // its context, record and cell
    gc_collect();
    EXPECT_EQ(ownership_count(), before);
    notices.clear();
    call(Act::append, {kept, integer(4)});
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(values_of(kept), (std::vector<int>{2, 3, 4}));
}

TEST_F(Ownership, AnOwnerWithoutHandlersHearsNothing) {
    // The owner keeps its binding but has no handler record. The change must still happen, with no
    // notice sent.
    owner_->w3 = 0;
    Cell* s = ints({1});
    ownership_bind(s, owner_, word_);
    call(Act::append, {s, integer(2)});
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(block_length(s), 2u);
    ownership_unbind(s);
}

TEST_F(Ownership, ModifyOwnedBindsAndUnbinds) {
    Cell* owned = stack_push();
    *owned = word_from_cstring("OWNED");
    uint32_t before = ownership_count();
    Cell* s = ints({1});
    Cell* spec = block_of({owner_, word_});
    // Binding goes through modify with the OWNED word and a block of owner and field word.
    call(Act::modify, {s, owned, spec});
    EXPECT_EQ(ownership_count(), before + 1);
    Cell* none = stack_push();
    set_none(none);
    call(Act::modify, {s, word_, none});  // another field changes nothing
    EXPECT_EQ(ownership_count(), before + 1);
    // Reflecting OWNED gives back the owner object while the binding stands. Once none is set, it
    // gives none.
    Cell* reflected = call(Act::reflect, {s, owned});
    EXPECT_TRUE(cell_is(reflected, T_OBJECT));
    call(Act::modify, {s, owned, none});
    EXPECT_EQ(ownership_count(), before);
    EXPECT_TRUE(cell_is(call(Act::reflect, {s, owned}), T_NONE));
}

// The field word a notice names, by symbol.
std::vector<int32_t> fields;
// The handler's second argument is the field word the entry was bound with.
void record_field(Cell* args, ChangeWord) { fields.push_back(word_symbol(args + 1)); }

TEST_F(Ownership, EachNoticeNamesTheEntryOfItsOwnSeries) {
    ownership_deep_change_hook = &record_field;
    Cell* a = stack_push();
    *a = word_from_cstring("a");
    Cell* b = stack_push();
    *b = word_from_cstring("b");
    Cell* c = stack_push();
    *c = word_from_cstring("c");
    Cell* s1 = ints({1});
    Cell* s2 = ints({2});
    ownership_bind(s1, owner_, a);
    ownership_bind(s2, owner_, b);
    struct Step { const char* what; std::function<void()> before; Cell* target; Cell* word; };
    const std::vector<Step> steps = {
        {"one series", [] {}, s1, a},
        {"another", [] {}, s2, b},
        {"the first again", [] {}, s1, a},
        {"after a collection", [] { gc_collect(); }, s1, a},
        {"bound again, to another slot", [&] { ownership_unbind(s1); ownership_unbind(s2); ownership_bind(s1, owner_, c); }, s1, c},
        {"unbound", [] {}, s2, nullptr},
    };
    for (const Step& step : steps) {
        step.before();
        fields.clear();
        call(Act::append, {step.target, integer(9)});
        std::vector<int32_t> expected;
        // A bound series sends two notices, before and after, both naming its own word; an unbound
        // one sends none.
        if (step.word) expected = {word_symbol(step.word), word_symbol(step.word)};
        EXPECT_EQ(fields, expected) << step.what;
    }
    // s1 is still bound to c from the fifth step.
    ownership_unbind(s1);
}

}  // namespace
}  // namespace tev
