// What a window's own messages get from the view layer: its facets as
// numbers, the screen face it joins when it shows on another display, and
// the views a DPI or theme change lays out again. The rules live in the view
// layer, so they are checked here without a platform.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/handle.h"
#include "interpreter/interpreter.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"
#include "view/backend.h"
#include "view/face_ids.h"

namespace tev {
namespace {

bool yes(const char* script) {
    const Cell* r = test_eval(script);
    return cell_is(r, T_LOGIC) && get_logic(r);
}

// The face named `name` gets a `state` whose first value is a handle! (of
// `kind`), as a made view's or a screen's holds it.
void give_handle(const char* name, uint32_t value, HandleKind kind) {
    std::string script = std::string(name) + "/state: reduce [none 0 none false]";
    test_eval(script.c_str());
    Cell* state = test_eval((std::string(name) + "/state").c_str());
    handle_make_cell(block_at(state, 0), value, kind);
}

uint32_t id_of(const char* name) { return view::face_id_bind(stack_push_copy(test_eval(name))); }

TEST(WindowFacts, AWindowsFacetsAsItsMessagesReadThem) {
    test_evaluator_start();
    StackScope scope;
    test_eval("kid: make face! [type: 'field] loose: make face! [type: 'field] "
              "w: make face! [type: 'window offset: 10x20 size: (30.5, 40) parent: make face! [type: 'screen] "
              "selected: kid]");
    give_handle("kid", 0x4242, HANDLE_WINDOW);
    give_handle("w", 0x4000, HANDLE_WINDOW);
    uint32_t w = id_of("w");
    struct Case {
        const char* change;  // run before the read
        bool has_state, parent_is_face, offset_is_pair, size_is_pair;
        double x, y, width, height;
        uint32_t focus;
    };
    const Case cases[] = {
        {"", true, true, true, false, 10, 20, 30.5, 40, 0x4242},
        // A point offset and a pair size, each reported back in its kind.
        {"w/offset: (1.5, 2) w/size: 3x4", true, true, false, true, 1.5, 2, 3, 4, 0x4242},
        // Neither a pair nor a point: 0x0, and no pair.
        {"w/offset: none w/size: \"big\"", true, true, false, false, 0, 0, 0, 0, 0x4242},
        // No focus: none selected, or a face without a view.
        {"w/selected: none", true, true, false, false, 0, 0, 0, 0, 0},
        {"w/selected: loose", true, true, false, false, 0, 0, 0, 0, 0},
        {"w/parent: none w/state: none", false, false, false, false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        test_eval(c.change);
        view::WindowFacets f = view::window_facets(w);
        EXPECT_EQ(f.has_state, c.has_state);
        EXPECT_EQ(f.parent_is_face, c.parent_is_face);
        EXPECT_EQ(f.offset_is_pair, c.offset_is_pair);
        EXPECT_EQ(f.size_is_pair, c.size_is_pair);
        EXPECT_DOUBLE_EQ(f.x, c.x);
        EXPECT_DOUBLE_EQ(f.y, c.y);
        EXPECT_DOUBLE_EQ(f.width, c.width);
        EXPECT_DOUBLE_EQ(f.height, c.height);
        EXPECT_EQ(f.focus, c.focus);
    }
    // An id whose face is gone reads nothing at all.
    view::face_id_release(w);
    view::WindowFacets gone = view::window_facets(w);
    EXPECT_FALSE(gone.has_state || gone.parent_is_face || gone.focus);
    test_eval("kid: loose: w: none");
}

TEST(WindowFacts, AWindowJoinsTheScreenFaceOfItsDisplay) {
    test_evaluator_start();
    StackScope scope;
    test_eval("kept-screens: system/view/screens "
              "one: make face! [type: 'screen pane: copy []] two: make face! [type: 'screen pane: none] "
              "other: make face! [type: 'screen pane: copy []] "
              "system/view/screens: reduce [one 'not-a-face two] "
              "w: make face! [type: 'window] v: make face! [type: 'window] "
              "one/pane: reduce [v w] w/parent: one");
    give_handle("one", 0x111, HANDLE_MONITOR);
    give_handle("two", 0x222, HANDLE_MONITOR);
    uint32_t w = id_of("w");
    struct Case {
        const char* before;
        uint32_t monitor;
        const char* after;  // true after the move
    };
    const Case cases[] = {
        // Another display: out of the old pane (the others stay), into the
        // new screen's, which had no pane block and gets one.
        {"", 0x222, "all [same? w/parent two  one/pane = reduce [v]  two/pane = reduce [w]]"},
        // Its own display again: nothing moves, nothing doubles.
        {"", 0x222, "all [same? w/parent two  1 = length? two/pane]"},
        // A display no screen face names: it stays.
        {"", 0x999, "all [same? w/parent two  1 = length? two/pane]"},
        // Back, to the end of a pane that holds faces.
        {"", 0x111, "all [same? w/parent one  one/pane = reduce [v w]  empty? two/pane]"},
        // A parent that is no face (a window not in a screen): left alone.
        {"w/parent: none", 0x222, "all [none? w/parent  one/pane = reduce [v w]  empty? two/pane]"},
        // A parent face that did not list it: it joins all the same.
        {"w/parent: other", 0x222, "all [same? w/parent two  two/pane = reduce [w]  empty? other/pane]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + std::to_string(c.monitor));
        test_eval(c.before);
        view::window_on_monitor(w, c.monitor);
        EXPECT_TRUE(yes(c.after)) << c.after;
    }
    view::window_on_monitor(0x7FFFF, 0x111);  // an id naming no face: nothing to do
    view::face_id_release(w);
    test_eval("system/view/screens: kept-screens  one: two: other: w: v: none");
}

TEST(WindowFacts, ADpiChangeLaysOutEveryViewOfTheWindowsPanes) {
    test_evaluator_start();
    StackScope scope;
    test_eval("f: make font! [size: 12] g: make font! [size: 14] "
              "a: make face! [type: 'field offset: 10x20 size: 30x40 font: f] "
              "c: make face! [type: 'text offset: (1.5, 2.5) size: none font: f] "
              "e: make face! [type: 'text offset: 0x0 size: 5x5] "
              "d: make face! [type: 'panel offset: 0x0 size: 9x9 pane: reduce [e]] "
              "b: make face! [type: 'group-box offset: 5x6 size: 7x8 pane: reduce [c d]] "
              "h: make face! [type: 'field offset: none size: 3x3 font: g] "
              "i: make face! [type: 'field offset: 2x2 size: 2x2 font: f] "
              "w: make face! [type: 'window pane: reduce [a b 'word h i]]");
    give_handle("a", 0xA, HANDLE_WINDOW);
    give_handle("b", 0xB, HANDLE_WINDOW);
    give_handle("c", 0xC, HANDLE_WINDOW);
    give_handle("e", 0xE, HANDLE_WINDOW);  // inside a face without a view: not reached
    give_handle("h", 0x11, HANDLE_WINDOW);
    give_handle("i", 0x12, HANDLE_WINDOW);
    test_eval("d/state: none");
    const char* names[] = {"a", "b", "c", "h", "i", "w"};
    std::vector<uint32_t> ids;
    for (const char* n : names) ids.push_back(id_of(n));
    struct Want {
        uint32_t window, face_id, depth;
        double x, y;
        bool sized;
        double width, height;
        bool remake_font;
    };
    const Want want[] = {
        {0xA, ids[0], 0, 10, 20, true, 30, 40, true},
        {0xB, ids[1], 0, 5, 6, true, 7, 8, false},  // no font!: the window's
        {0xC, ids[2], 1, 1.5, 2.5, false, 0, 0, false},  // its font made again already
        {0x11, ids[3], 0, 0, 0, true, 3, 3, true},
        {0x12, ids[4], 0, 2, 2, true, 2, 2, false},
    };
    std::vector<view::ViewToLayOut> got = view::views_to_lay_out(ids[5]);
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        const view::ViewToLayOut& v = got[k];
        const Want& x = want[k];
        EXPECT_EQ(v.window, x.window);
        EXPECT_EQ(v.face_id, x.face_id);
        EXPECT_EQ(v.depth, x.depth);
        EXPECT_DOUBLE_EQ(v.x, x.x);
        EXPECT_DOUBLE_EQ(v.y, x.y);
        EXPECT_EQ(v.sized, x.sized);
        if (x.sized) {
            EXPECT_DOUBLE_EQ(v.width, x.width);
            EXPECT_DOUBLE_EQ(v.height, x.height);
        }
        EXPECT_EQ(v.remake_font, x.remake_font);
    }
    // A window without a pane block, or an id naming no face: nothing.
    test_eval("w/pane: none");
    EXPECT_TRUE(view::views_to_lay_out(ids[5]).empty());
    EXPECT_TRUE(view::views_to_lay_out(0x7FFFF).empty());
    for (uint32_t id : ids) view::face_id_release(id);
    test_eval("a: b: c: d: e: h: i: w: f: g: none");
}

}  // namespace
}  // namespace tev
