// When a reported fact reaches its face: held through an entry of the back
// end and written when it returns (dropped when it raises), at once from a
// platform's message, even one that arrives while an entry runs.
#include <gtest/gtest.h>
#include <functional>
#include "interpreter/interpreter.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"
#include "view/backend.h"
#include "view/face_ids.h"
#include "view/reports.h"

namespace tev {
namespace {

int32_t selected_of(const char* face) {
    std::string path = std::string(face) + "/selected";
    const Cell* v = test_eval(path.c_str());
    return cell_is(v, T_INTEGER) ? get_integer(v) : 0;
}

TEST(Reports, AFactIsWrittenWhenItsEntryReturnsAtOnceFromAMessage) {
    test_evaluator_start();
    test_eval("a: make face! [selected: 0] b: make face! [selected: 0]");
    Cell* a = stack_push_copy(test_eval("a"));
    Cell* b = stack_push_copy(test_eval("b"));
    uint32_t ia = view::face_id_bind(a), ib = view::face_id_bind(b);
    struct Case {
        const char* what;
        std::function<void()> run;
        int32_t a, b;  // the faces' `selected` after
    };
    Case cases[] = {
        {"outside every scope: at once", [&] { view::item_selected(ia, 1); }, 1, 0},
        {"an entry: held until written",
         [&] {
             view::ReportsHeld entry;
             view::item_selected(ia, 2);
             EXPECT_EQ(selected_of("a"), 0);
             entry.write();
         },
         2, 0},
        {"an entry that raised: dropped",
         [&] {
             view::ReportsHeld entry;
             view::item_selected(ia, 3);
         },
         0, 0},
        {"a message inside an entry: at once, and kept when the entry raises",
         [&] {
             view::ReportsHeld entry;
             view::item_selected(ia, 4);
             {
                 view::ReportsAtOnce message;
                 view::item_selected(ib, 4);
                 EXPECT_EQ(selected_of("b"), 4);
             }
             view::item_selected(ia, 5);
         },
         0, 4},
        {"an entry inside a message inside an entry: each writes or drops its own",
         [&] {
             view::ReportsHeld outer;
             view::item_selected(ia, 6);
             {
                 view::ReportsAtOnce message;
                 {
                     view::ReportsHeld inner;
                     view::item_selected(ib, 6);
                     inner.write();
                 }
                 EXPECT_EQ(selected_of("b"), 6);
                 {
                     view::ReportsHeld inner;
                     view::item_selected(ib, 7);
                 }
             }
             EXPECT_EQ(selected_of("a"), 0);
             outer.write();
         },
         6, 6},
        {"facts written in the order reported",
         [&] {
             view::ReportsHeld entry;
             view::item_selected(ia, 8);
             view::item_selected(ia, 9);
             entry.write();
         },
         9, 0},
    };
    for (const Case& c : cases) {
        test_eval("a/selected: 0 b/selected: 0");
        c.run();
        EXPECT_EQ(selected_of("a"), c.a) << c.what;
        EXPECT_EQ(selected_of("b"), c.b) << c.what;
    }
    view::face_id_release(ia);
    view::face_id_release(ib);
    vstack.top = a;
}

// Each fact writes its own facet, by the kind of value the face held.
TEST(Reports, EachFactWritesItsFacetByTheKindItHeld) {
    test_evaluator_start();
    test_eval("f: make face! [offset: 1x1 size: 1x1 text: \"old\" visible?: true] "
              "g: make face! [offset: (1, 1) size: (1, 1)]");
    Cell* f = stack_push_copy(test_eval("f"));
    Cell* g = stack_push_copy(test_eval("g"));
    uint32_t i_f = view::face_id_bind(f), i_g = view::face_id_bind(g);
    view::face_moved(i_f, 10.6, 20.4);
    view::face_moved(i_g, 10.6, 20.4);
    EXPECT_TRUE(get_logic(test_eval("all [f/offset = 11x20 g/offset = (10.6, 20.4)]")));
    view::face_resized(i_f, 10.6, 20.4);
    view::face_resized(i_g, 10.6, 20.4);
    EXPECT_TRUE(get_logic(test_eval("all [f/size = 10x20 g/size = (10.6, 20.4)]")));
    view::size_needed(i_f, 10.6, 20.4);
    EXPECT_TRUE(get_logic(test_eval("f/size = 11x20")));
    test_eval("t: f/text");
    view::text_typed(i_f, U"new\nline");
    EXPECT_TRUE(get_logic(test_eval("all [f/text = \"new^/line\" t = \"old\"]")));
    view::face_shown(i_f, false);
    EXPECT_TRUE(get_logic(test_eval("f/visible? = false")));
    view::face_id_release(i_f);
    view::face_id_release(i_g);
    vstack.top = f;
}

// What a control's message reports is written by the view layer's rules:
// a check's data from its state, a list's pick, a slider's and scroller's
// ratios, an edit's selection, the window's focused face.
TEST(Reports, ControlsFactsFollowTheFacesRules) {
    test_evaluator_start();
    test_eval("c: make face! [data: false] l: make face! [selected: 3] s: make face! [size: 200x20 data: 0%] "
              "v: make face! [size: 20x200 data: 0.0] w: make face! [selected: none] "
              "e: make face! [text: \"ab^/cd\" selected: 2x4]");
    Cell* held = vstack.top;
    uint32_t ids[6];
    const char* names[6] = {"c", "l", "s", "v", "w", "e"};
    for (int i = 0; i < 6; ++i) ids[i] = view::face_id_bind(stack_push_copy(test_eval(names[i])));
    auto [c, l, s, v, w, e] = ids;
    auto yes = [](const char* script) {
        const Cell* r = test_eval(script);
        return cell_is(r, T_LOGIC) && get_logic(r);
    };

    // A three-state check steps from what `data` holds: false, true, none, false.
    const char* steps[] = {"c/data = true", "none? c/data", "c/data = false"};
    const view::CheckState shown[] = {view::CheckState::on, view::CheckState::mixed, view::CheckState::off};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view::check_stepped(c), shown[i]) << i;
        EXPECT_TRUE(yes(steps[i])) << steps[i];
    }
    test_eval("c/data: 'word");  // any other value stands for on
    EXPECT_EQ(view::check_stepped(c), view::CheckState::mixed);
    view::check_set(c, view::CheckState::on);
    EXPECT_TRUE(yes("c/data = true"));
    EXPECT_EQ(view::check_stepped(0), view::CheckState::off);  // no face

    // A pick is news unless `selected` names that item already.
    EXPECT_FALSE(view::pick_is_news(l, 2));
    EXPECT_TRUE(view::pick_is_news(l, 0));
    test_eval("l/selected: none");
    EXPECT_TRUE(view::pick_is_news(l, 0));
    EXPECT_FALSE(view::pick_is_news(l, -1));  // nothing picked, none held
    EXPECT_FALSE(view::pick_is_news(0, 0));

    // A slider's ratio along its size, from the bottom when it stands; the
    // same ratio again is no change, but an integer `data` always takes it.
    EXPECT_TRUE(view::slider_moved(s, 50));
    EXPECT_TRUE(yes("s/data = 25%"));
    EXPECT_FALSE(view::slider_moved(s, 50));
    EXPECT_TRUE(view::slider_moved(v, 150));
    EXPECT_TRUE(yes("all [float? v/data v/data = 0.25]"));
    test_eval("v/data: 0 v/size: 0x0");
    EXPECT_TRUE(view::slider_moved(v, 3));
    EXPECT_TRUE(yes("v/data = 0%"));  // no length: 0, and no float given, a percent
    EXPECT_FALSE(view::slider_moved(0, 3));

    // A scroller's steps from `selected` (and 0.1 without numbers); its ratios back.
    test_eval("s/selected: 20%");
    view::ScrollerSteps st = view::scroller_steps(s);
    EXPECT_DOUBLE_EQ(st.line, 0.1);
    EXPECT_DOUBLE_EQ(st.page, 0.2);
    view::scroller_moved(s, 0.5, 0.25);
    EXPECT_TRUE(yes("all [float? s/data s/data = 0.5 s/selected = 25%]"));

    // An edit's text and pair go down; a taken selection comes back, or none.
    view::TextSelection ts = view::text_selection_of(e);
    EXPECT_EQ(ts.text, (std::vector<uint32_t>{'a', 'b', '\n', 'c', 'd'}));
    EXPECT_TRUE(ts.has_pair);
    EXPECT_EQ(ts.first, 2);
    EXPECT_EQ(ts.last, 4);
    view::text_selected(e, true, 1, 5);
    EXPECT_TRUE(yes("e/selected = 1x5"));
    view::text_selected(e, false, 1, 5);
    EXPECT_TRUE(yes("none? e/selected"));
    EXPECT_FALSE(view::text_selection_of(e).has_pair);

    // The window keeps the focused control's face.
    view::control_focused(w, l);
    EXPECT_TRUE(yes("same? w/selected l"));
    view::control_focused(w, 0);  // a control without a face leaves it
    EXPECT_TRUE(yes("same? w/selected l"));

    for (uint32_t id : ids) view::face_id_release(id);
    vstack.top = held;
}

}  // namespace
}  // namespace tev
