// Base faces as the back end paints and places them itself: colour, image,
// text, size and type; offset, visibility, the caret's target; the faces
// with views at any depth of a pane, walked while the walker allocates.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "interpreter/interpreter.h"
#include "runtime/memory.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"
#include "tests/view/recording_backend_test.h"
#include "view/draw/recording_renderer.h"
#include "view/face_ids.h"
#include "view/face_model.h"
#include "view/headless/headless.h"
#include "view/paint_description.h"

namespace tev {
namespace {

using namespace view;

uint32_t next_window = 0x5000;

const Backend& numbering_backend() {
    static Backend b = [] {
        Backend t = *headless::backend_table();
        t.make_view = [](const ViewSpec&) { return next_window++; };
        return t;
    }();
    return b;
}

class PaintDescription : public RecordingBackendTest {
protected:
    void SetUp() override {
        next_window = 0x5000;
        use_backend(numbering_backend());
        test_eval("show-face*: func [f] [f/state: reduce [system/view/platform/make-view f "
                  "system/view/platform/make-null-handle 0 none false] f]");
    }
};

TEST_F(PaintDescription, WhatABaseShowsUnderItsDrawBlock) {
    StackScope scope;
    struct Row {
        const char* face;
        bool color, has_alpha;
        uint32_t rgba;
        bool image, sized, text, base, window;
    } rows[] = {
        {"make face! [type: 'base color: 10.20.30 size: 40x50 text: \"hi\" image: make image! 2x2]", true, false,
         0x001E140Au, true, true, true, true, false},
        {"make face! [type: 'base color: 1.2.3.4 size: as-point2D 4.5 6.0]", true, true, 0x04030201u, false, true, false, true,
         false},
        {"make face! [type: 'window text: \"title\" color: \"red\" image: 12]", false, false, 0, false, false, true,
         false, true},
        {"make face! [type: 'panel text: 'word size: none]", false, false, 0, false, false, false, false, false},
    };
    for (const Row& r : rows) {
        FacePaint p = face_paint_of(test_eval(r.face));
        EXPECT_EQ(bool(p.color), r.color) << r.face;
        if (p.color && r.color) {
            EXPECT_EQ(p.color->rgba, r.rgba) << r.face;
            EXPECT_EQ(p.color->has_alpha, r.has_alpha) << r.face;
        }
        EXPECT_EQ(p.image != nullptr, r.image) << r.face;
        EXPECT_EQ(p.has_size, r.sized) << r.face;
        EXPECT_EQ(p.has_text, r.text) << r.face;
        EXPECT_EQ(p.base, r.base) << r.face;
        EXPECT_EQ(p.window, r.window) << r.face;
    }
    FacePaint sized = face_paint_of(test_eval("make face! [type: 'base size: as-point2D 4.5 6.0]"));
    EXPECT_DOUBLE_EQ(sized.width, 4.5);
    EXPECT_DOUBLE_EQ(sized.height, 6.0);
    EXPECT_FALSE(face_paint_of(test_eval("12")).has_text);

    TextSpec t = painted_text_of(test_eval(
        "make face! [type: 'base size: 30x20 text: \"a\\b\" font: make font! [size: 11] para: make para! [align: 'right]]"));
    EXPECT_EQ(t.kind, TextSpec::Kind::painted);
    EXPECT_EQ(t.text, U"a\\b");
    EXPECT_TRUE(t.font.given);
    EXPECT_EQ(t.font.size, 11);
    EXPECT_EQ(t.para.align, ParaSpec::Align::right);
    EXPECT_DOUBLE_EQ(t.width, 30);
    EXPECT_TRUE(face_draws(test_eval("make face! [draw: [box 0x0 2x2]]")));
    for (const char* no : {"make face! [draw: none]", "make face! [draw: \"box\"]", "1"})
        EXPECT_FALSE(face_draws(test_eval(no))) << no;
}

std::string joined(const std::vector<std::string>& calls) {
    std::string all;
    for (const std::string& c : calls) all += (all.empty() ? "" : "; ") + c;
    return all;
}

// What a back end names by id is painted by the view layer into the renderer
// it lends: the image over the size, the text but for a window's, then the
// `draw` block; the back end lays the colour and sends a `drawing` event itself.
TEST_F(PaintDescription, AFacePaintedByItsIdIntoALentRenderer) {
    struct Row {
        const char* face;
        bool fail_image;
        FacePainted outcome;
        const char* calls;  // the renderer's calls, as the recording renderer writes them
    } rows[] = {
        {"[type: 'base size: 40x50 color: 1.2.3 image: make image! 2x2 text: \"hi\" draw: [line 0x0 5x5]]", false,
         FacePainted::drawn, "image 2x2 [0x0 40x50]; text 0x0 face fill 1.2.3 40x50; line 0x0 5x5 outline"},
        {"[type: 'base image: make image! 2x2 draw: none]", false, FacePainted::no_block, ""},  // no size: no image
        {"[type: 'window size: 10x10 text: \"title\"]", false, FacePainted::no_block, ""},  // a window's text is its title
        {"[type: 'base size: 4x4 image: make image! 2x2 text: \"hi\" draw: [line 0x0 1x1]]", true,
         FacePainted::stopped, "image 2x2 [0x0 4x4] failed"},  // an image it cannot take ends the paint
        {"[type: 'base size: 4x4 draw: [line 0x0 bogus]]", false, FacePainted::drawn, ""},  // printed, never raised
    };
    for (const Row& r : rows) {
        StackScope scope;
        uint32_t id = face_id_bind(test_eval((std::string("make face! ") + r.face).c_str()));
        RecordingRenderer renderer;
        renderer.fail_image = r.fail_image;
        test_eval("loop 20 [make block! 100]");
        gc_collect();  // the face is reached through its id alone
        EXPECT_EQ(paint_face(renderer, id), r.outcome) << r.face;
        EXPECT_EQ(joined(renderer.calls()), r.calls) << r.face;
        EXPECT_EQ(face_id_draws(id), std::string(r.face).find("draw: [") != std::string::npos) << r.face;
        face_id_release(id);
    }

    // an id whose face has gone paints nothing and describes nothing
    StackScope scope;
    uint32_t gone = face_id_bind(test_eval("make face! [type: 'base size: 4x4 text: \"x\" draw: [line 0x0 1x1]]"));
    face_id_release(gone);
    RecordingRenderer renderer;
    EXPECT_EQ(paint_face(renderer, gone), FacePainted::gone);
    EXPECT_TRUE(renderer.calls().empty());
    FacePaint untouched;
    EXPECT_FALSE(face_paint_of(gone, &untouched));
    EXPECT_FALSE(face_id_draws(gone));
    EXPECT_TRUE(painted_text_of(gone).text.empty());
    uint32_t held = face_id_bind(test_eval("make face! [type: 'base size: 30x20 color: 9.8.7 text: \"ab\"]"));
    FacePaint p;
    ASSERT_TRUE(face_paint_of(held, &p));
    EXPECT_TRUE(p.base && p.has_text && p.color && p.color->rgba == 0x00070809u);
    EXPECT_EQ(painted_text_of(held).text, U"ab");
    face_id_release(held);
}

TEST_F(PaintDescription, WhereAFaceIsAndWhetherItShows) {
    StackScope scope;
    struct Row {
        const char* facets;
        std::optional<bool> visible, enabled;
        bool offset;
    } rows[] = {
        {"offset: 3x4 visible?: true enabled?: false", true, false, true},
        {"offset: as-point2D 1.5 2.5 visible?: false", false, true, true},  // enabled? by default
        {"offset: none visible?: 'yes enabled?: 1", std::nullopt, std::nullopt, false},
    };
    for (const Row& r : rows) {
        std::string spec = std::string("make face! [type: 'base ") + r.facets + "]";
        FacePlace p = face_place_of(test_eval(spec.c_str()));
        EXPECT_EQ(p.visible, r.visible) << r.facets;
        EXPECT_EQ(p.enabled, r.enabled) << r.facets;
        EXPECT_EQ(p.has_offset, r.offset) << r.facets;
    }
    FacePlace p = face_place_of(test_eval("make face! [offset: as-point2D 1.5 2.5]"));
    EXPECT_DOUBLE_EQ(p.x, 1.5);
    EXPECT_DOUBLE_EQ(p.y, 2.5);

    // The caret's target: the window of the face after `caret` in `options`.
    test_eval("target*: show-face* make face! [type: 'field]");
    uint32_t target = 0;
    ASSERT_TRUE(face_window_handle(test_eval("target*"), &target));
    EXPECT_EQ(face_place_of(test_eval("make face! [type: 'base options: [caret: target*]]")).caret_target, 0u)
        << "a word, not yet reduced, names no face";
    EXPECT_EQ(face_place_of(test_eval("make face! [type: 'base options: reduce [to-set-word 'caret target*]]"))
                  .caret_target,
              target);
    EXPECT_EQ(face_place_of(test_eval("make face! [type: 'base options: reduce ['caret target*]]")).caret_target, target);
    for (const char* none : {"make face! [options: reduce ['caret]]", "make face! [options: [caret: 1]]",
                             "make face! [options: reduce ['caret make face! []]]", "make face! [options: 'caret]"})
        EXPECT_EQ(face_place_of(test_eval(none)).caret_target, 0u) << none;
}

TEST_F(PaintDescription, FacesWithViewsBelowComeParentsFirstWhileTheWalkerAllocates) {
    StackScope scope;
    Cell* top = stack_push_copy(test_eval(
        "show-face* make face! [type: 'window pane: reduce ["
        "  show-face* make face! [type: 'panel offset: 1x1 pane: reduce ["
        "    show-face* make face! [type: 'base offset: 2x2 visible?: false]"
        "    make face! [type: 'base offset: 9x9 pane: reduce ["  // no view: skipped, its pane still walked
        "      show-face* make face! [type: 'base offset: 4x4]"
        "    ]]"
        "  ]]"
        "  12"
        "  show-face* make face! [type: 'base offset: 3x3]"
        "]]"));
    struct Seen {
        uint32_t window;
        double x;
        std::string type;
    };
    std::vector<Seen> seen;
    each_viewed_face_below(top, [&](uint32_t window, const FacePlace& place, const Cell* face) {
        gc_collect();  // the walk and the face handed over must hold still
        test_eval("loop 50 [make block! 100]");
        seen.push_back({window, place.x, symbol_text(face_type_symbol(face))});
    });
    ASSERT_EQ(seen.size(), 4u);
    const double order[] = {1, 2, 4, 3};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(seen[i].x, order[i]) << i;
    EXPECT_EQ(seen[0].type, "panel");
    EXPECT_EQ(seen[1].type, "base");
    EXPECT_NE(seen[0].window, seen[1].window);
    // a back end names the top face by its id and gets the same windows, in the same order
    uint32_t top_id = face_id_bind(top);
    std::vector<uint32_t> by_id;
    each_view_below(top_id, [&](uint32_t window, const FacePlace&) {
        gc_collect();
        by_id.push_back(window);
    });
    ASSERT_EQ(by_id.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(by_id[i], seen[i].window) << i;
    face_id_release(top_id);
    by_id.clear();
    each_view_below(top_id, [&](uint32_t window, const FacePlace&) { by_id.push_back(window); });
    EXPECT_TRUE(by_id.empty()) << "an id gone walks nothing";
    // a window's own face is not among them, nor any face without a pane
    std::vector<Seen> none;
    each_viewed_face_below(test_eval("make face! [type: 'base pane: 7]"),
                           [&](uint32_t w, const FacePlace&, const Cell*) { none.push_back({w, 0, ""}); });
    EXPECT_TRUE(none.empty());
}

TEST_F(PaintDescription, AHeldFaceOutlivesItsOtherHolders) {
    StackScope scope;
    Cell* mark = vstack.top;
    // Nothing else keeps the face: only the hold stands between it and a collection.
    Cell face = *test_eval("make face! [type: 'base text: \"kept\"]");
    vstack.top = mark;
    {
        HeldFace held(&face);
        test_eval("loop 100 [make block! 100]");
        gc_collect();
        EXPECT_EQ(symbol_text(face_type_symbol(held.get())), "base");
        EXPECT_TRUE(face_paint_of(held.get()).has_text);
    }
    EXPECT_EQ(vstack.top, mark) << "the held face, and all pushed after it, is let go";
}

}  // namespace
}  // namespace tev
