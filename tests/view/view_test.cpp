// The view layer: message records held by id, the loop counters, and live events read
// through the headless platform (a menu item's whole symbol, a wheel's round trip).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "datatypes/event.h"
#include "interpreter/interpreter.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"
#include "view/backend.h"
#include "view/headless/headless.h"

namespace tev {
namespace {

using view::EventRecords;
using view::LoopCounters;

TEST(EventRecords, AnIdFindsItsRecordUntilTheSlotIsReused) {
    EventRecords<int> records(4);
    uint32_t first = records.add(10);
    EXPECT_EQ(*records.find(first), 10);
    for (int i = 0; i < 3; ++i) records.add(20 + i);
    EXPECT_EQ(*records.find(first), 10);  // four slots: still held
    records.add(99);
    EXPECT_EQ(records.find(first), nullptr);
    EXPECT_EQ(records.find(0), nullptr);
    EXPECT_EQ(records.find(first + 1000), nullptr);  // an id not given out yet
}

TEST(EventRecords, APinnedRecordOutlivesNewerOnesAndGrowingKeepsEveryId) {
    EventRecords<int> records(2);
    uint32_t pinned = records.add(1);
    records.pin(pinned);
    std::vector<uint32_t> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(records.add(100 + i));
    EXPECT_EQ(*records.find(pinned), 1);
    // Every slot pinned: the ring grows and no held id changes its record.
    uint32_t second = ids.back();
    records.pin(second);
    uint32_t third = records.add(7);
    EXPECT_GT(records.capacity(), 2u);
    EXPECT_EQ(*records.find(pinned), 1);
    EXPECT_EQ(*records.find(second), 104);
    EXPECT_EQ(*records.find(third), 7);
    records.unpin(pinned);
    records.unpin(pinned);  // more unpins than pins change nothing
    for (int i = 0; i < 8; ++i) records.add(0);
    EXPECT_EQ(records.find(pinned), nullptr);
}

// The counters through the steps a back end takes: the table holds
// (step, depth, pending exits, running, quit posted) after each step.
TEST(LoopCounters, PendingExitsPassOutwardAndNeverGoBelowZero) {
    LoopCounters c;
    enum Step { start, end, quit, last_window, dispatch_from_2 };
    struct Row { Step step; int depth, pending, running; bool quit; } rows[] = {
        {quit, 0, 0, 0, false},          // nothing running: the quit is dropped
        {last_window, 0, 0, 0, false},   // no loop started: nothing to end
        {start, 1, 0, 1, false},
        {start, 2, 0, 2, false},
        {last_window, 1, 1, 2, false},
        {dispatch_from_2, 1, 1, 2, true},  // the handler lowered the depth: its loop ends
        {end, 1, 0, 1, false},           // one pending exit spent: the outer loop goes on
        {end, 1, 0, 0, false},
        {end, 1, 0, 0, false},           // an unmatched end leaves the counts at 0
    };
    for (const Row& r : rows) {
        switch (r.step) {
        case start: c.loop_started(); break;
        case end: c.loop_ended(); break;
        case quit: c.post_quit(); break;
        case last_window: c.last_window_closed(); break;
        case dispatch_from_2: c.after_dispatch(2); break;
        }
        EXPECT_EQ(c.depth, r.depth) << int(&r - rows);
        EXPECT_EQ(c.pending_exits, r.pending) << int(&r - rows);
        EXPECT_EQ(c.running, r.running) << int(&r - rows);
        EXPECT_EQ(c.quit_posted, r.quit) << int(&r - rows);
    }
}

TEST(LoopCounters, TwoWindowsClosedInNestedLoopsEndBothLoops) {
    LoopCounters c;
    c.loop_started();
    c.loop_started();
    c.last_window_closed();
    c.last_window_closed();
    c.after_dispatch(2);
    EXPECT_TRUE(c.quit_posted);
    c.quit_posted = false;  // the inner loop takes its quit
    c.loop_ended();
    EXPECT_TRUE(c.quit_posted);  // and passes one on
    c.quit_posted = false;
    c.loop_ended();
    EXPECT_EQ(c.pending_exits, 0);
    EXPECT_FALSE(c.quit_posted);
}

class HeadlessEvents : public ::testing::Test {
protected:
    // The headless platform answers these events even where another back end
    // is in use (the Windows build's tests run on Windows' own).
    void SetUp() override {
        test_evaluator_start();
        before = &view::backend();
        view::select_backend(view::headless::backend_table());
        view::headless::reset();
    }
    void TearDown() override {
        view::headless::reset();
        view::select_backend(before);
    }
    const view::Backend* before = nullptr;
};

// A live event cell of a queued record, read field by field.
Cell field_of(uint32_t id, int field) {
    const view::headless::NativeEvent* r = view::headless::record_of(id);
    Cell e, out;
    event_make_live(&e, r ? r->type : 0, id, r ? r->flags : 0);
    event_field(&e, field, &out);
    return out;
}

// Exits 0 when a menu item's symbol above 16 bits reads back whole, and an
// item without a word reads none.
[[noreturn]] void check_menu_symbol() {
    test_evaluator_start();
    view::select_backend(view::headless::backend_table());  // a child process: nothing to restore
    view::headless::reset();
    StackScope scope;
    int32_t symbol = 0;
    for (int i = 0; symbol <= 0xFFFF; ++i) symbol = symbol_from_cstring(("menu-item-" + std::to_string(i)).c_str());
    view::headless::NativeEvent menu;
    menu.type = EVT_MENU;
    menu.picked_symbol = symbol;
    Cell picked = field_of(view::headless::queue_native(menu), EVFIELD_PICKED);
    bool whole = cell_is(&picked, T_WORD) && word_symbol(&picked) == symbol;
    view::headless::NativeEvent no_word;
    no_word.type = EVT_MENU;
    Cell none = field_of(view::headless::queue_native(no_word), EVFIELD_PICKED);
    if (!whole) std::fprintf(stderr, "the menu item's symbol came back cut\n");
    if (!cell_is(&none, T_NONE)) std::fprintf(stderr, "an item without a word did not read none\n");
    std::exit(whole && cell_is(&none, T_NONE) ? 0 : 1);
}

// The 65536 words it takes stay in the symbol table for good: in a process of
// their own, so that no later test starts from that table.
TEST(HeadlessMenuDeathTest, AMenuItemKeepsItsWholeSymbol) {
    // Interning them collecting at every allocation takes minutes and tests
    // nothing of the collector's.
    if (std::getenv("TEV_GC_TORTURE")) GTEST_SKIP() << "not under the torture mode";
    EXPECT_EXIT(check_menu_symbol(), ::testing::ExitedWithCode(0), "");
}

TEST_F(HeadlessEvents, ASentWheelEventCarriesTwoNotchesAs240) {
    StackScope scope;
    Cell* sent = stack_push_copy(test_eval(
        "f: make object! [type: 'base parent: none actors: none state: none] "
        "f/state: reduce [system/view/platform/make-view f system/view/platform/make-null-handle 0 none false] "
        "send-event-os make event! [type: 'wheel face: f picked: 2] true"));
    ASSERT_TRUE(cell_is(sent, T_LOGIC) && get_logic(sent));
    ASSERT_EQ(view::headless::queued_count(), 1u);
    // The queued record holds the native delta; the live field reads notches.
    uint32_t id = 0;
    for (uint32_t probe = 1; probe < 1000 && !id; ++probe)
        if (view::headless::record_of(probe) && view::headless::record_of(probe)->type == EVT_WHEEL) id = probe;
    ASSERT_NE(id, 0u);
    EXPECT_EQ(view::headless::record_of(id)->picked_value, 240);
    Cell picked = field_of(id, EVFIELD_PICKED);
    ASSERT_TRUE(cell_is(&picked, T_FLOAT));
    EXPECT_EQ(get_float(&picked), 2.0);
}

// A scroll event's `key` names its scroll code on its bar's orientation and
// `picked` is the bar's position; a wheel's `key` is the word wheel. The
// words come from one table for every back end.
TEST_F(HeadlessEvents, ScrollAndWheelEventsReadTheirKeyAndPicked) {
    StackScope scope;
    using O = view::headless::NativeEvent::Orientation;
    struct Row { uint32_t code; O orientation; int32_t position; const char* key; } rows[] = {
        {0, O::vertical, 3, "up"},        {1, O::horizontal, 4, "right"}, {3, O::vertical, 40, "page-down"},
        {2, O::horizontal, 0, "page-left"}, {5, O::vertical, 17, "track"},  {8, O::horizontal, 9, "end"},
    };
    for (const Row& r : rows) {
        view::headless::NativeEvent e;
        e.type = EVT_SCROLL;
        e.scroll_code = r.code;
        e.orientation = r.orientation;
        e.picked_value = r.position;
        uint32_t id = view::headless::queue_native(e);
        Cell key = field_of(id, EVFIELD_KEY), picked = field_of(id, EVFIELD_PICKED);
        Cell orientation = field_of(id, EVFIELD_ORIENTATION);
        ASSERT_TRUE(cell_is(&key, T_WORD)) << r.key;
        EXPECT_TRUE(symbol_spelled(word_symbol(&key), r.key)) << r.key;
        ASSERT_TRUE(cell_is(&picked, T_INTEGER)) << r.key;
        EXPECT_EQ(get_integer(&picked), r.position);
        EXPECT_TRUE(symbol_spelled(word_symbol(&orientation), r.orientation == O::vertical ? "vertical" : "horizontal"));
    }
    view::headless::NativeEvent wheel;
    wheel.type = EVT_WHEEL;
    wheel.picked_value = -120;
    uint32_t id = view::headless::queue_native(wheel);
    Cell key = field_of(id, EVFIELD_KEY), picked = field_of(id, EVFIELD_PICKED);
    EXPECT_TRUE(cell_is(&key, T_WORD) && symbol_spelled(word_symbol(&key), "wheel"));
    EXPECT_TRUE(cell_is(&picked, T_FLOAT) && get_float(&picked) == -1.0);
    view::backend().do_events(false);
}

TEST_F(HeadlessEvents, ALiveEventWhoseRecordIsGoneReadsNone) {
    StackScope scope;
    view::headless::NativeEvent click;
    click.type = EVT_CLICK;
    click.x = 3;
    click.y = 4;
    uint32_t id = view::headless::queue_native(click);
    Cell offset = field_of(id, EVFIELD_OFFSET);
    EXPECT_TRUE(cell_is(&offset, T_POINT2D));
    // The queued records are pinned; once run and outnumbered, the old one is gone.
    view::backend().do_events(false);
    for (uint32_t i = 0; i < view::event_records().capacity(); ++i) view::headless::queue_native(view::headless::NativeEvent{});
    view::backend().do_events(false);
    EXPECT_FALSE(view::headless::record_held(id));
    Cell e;
    event_make_live(&e, EVT_CLICK, id, EVF_SHIFT);
    Cell out;
    event_field(&e, EVFIELD_OFFSET, &out);
    EXPECT_TRUE(cell_is(&out, T_NONE));
    event_field(&e, EVFIELD_FACE, &out);
    EXPECT_TRUE(cell_is(&out, T_NONE));
    // What the cell itself holds still reads.
    event_field(&e, EVFIELD_SHIFT_Q, &out);
    EXPECT_TRUE(get_logic(&out));
}

// Only the word stop, in any case, answered by system/view/awake stops the
// loop that dispatched the event: other kinds of word spelled so do not.
TEST_F(HeadlessEvents, OnlyTheWordStopFromAwakeEndsTheLoop) {
    StackScope scope;
    struct Row { const char* answer; bool go_on; } rows[] = {
        {"'stop", false},        {"'STOP", false},          {"quote stop:", true}, {"quote :stop", true},
        {"to lit-word! 'stop", true}, {"to refinement! 'stop", true}, {"\"stop\"", true}, {"'done", true},
        {"none", true},          {"1 / 0", true},
    };
    test_eval("kept-awake: :system/view/awake");
    for (const Row& r : rows) {
        test_eval(("system/view/awake: func [event] [" + std::string(r.answer) + "]").c_str());
        view::headless::NativeEvent click;
        click.type = EVT_CLICK;
        EXPECT_EQ(view::dispatch_native(click), r.go_on) << r.answer;
    }
    test_eval("system/view/awake: :kept-awake");
}

}  // namespace
}  // namespace tev
