// What a back end is given for a scroller, a para, a sent event, a redraw,
// the dark theme and a renderer renewal: plain descriptions the view layer
// reads from the faces, and the language-side bookkeeping done here after
// the entry answers. A back end that records its calls stands in for a
// platform.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/event.h"
#include "interpreter/interpreter.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"
#include "tests/view/recording_backend_test.h"
#include "view/face_ids.h"
#include "view/face_model.h"
#include "view/headless/headless.h"

namespace tev {
namespace {

using namespace view;

struct Recorded {
    std::vector<ScrollerSpec> scrollers;
    std::vector<int32_t> scroller_fields;
    std::vector<std::string> para_types;
    std::vector<ParaSpec> paras;
    std::vector<uint32_t> para_windows;
    bool para_applies = true;
    std::vector<uint32_t> updated_masks;
    std::vector<SentEvent> sent;
    std::vector<bool> posted;
    std::vector<uint32_t> redrawn;
    std::vector<uint32_t> themed;
    std::vector<bool> dark, is_window;
    bool theme_taken = true;
    bool has_renderer = false, renewed = false;
};
Recorded rec;

const Backend& recording_backend() {
    static Backend b = [] {
        Backend t = *headless::backend_table();
        t.update_scroller = [](const ScrollerSpec& s, int32_t field) {
            rec.scrollers.push_back(s);
            rec.scroller_fields.push_back(field);
        };
        t.update_para = [](uint32_t window, int32_t type, const ParaSpec& para) {
            rec.para_windows.push_back(window);
            rec.para_types.push_back(type ? symbol_text(type) : std::string());
            rec.paras.push_back(para);
            return rec.para_applies;
        };
        t.update_view = [](const ViewChanges& c) { rec.updated_masks.push_back(c.changed); };
        t.send_event = [](const SentEvent& e, bool post) {
            rec.sent.push_back(e);
            rec.posted.push_back(post);
            return true;
        };
        t.redraw = [](uint32_t handle) { rec.redrawn.push_back(handle); };
        t.set_dark_mode = [](uint32_t handle, bool dark, bool is_window) {
            rec.themed.push_back(handle);
            rec.dark.push_back(dark);
            rec.is_window.push_back(is_window);
            return rec.theme_taken;
        };
        t.toggle_gpu = [](bool* renewed) {
            *renewed = rec.renewed;
            return rec.has_renderer;
        };
        return t;
    }();
    return b;
}

// Two object! cells of one object.
bool same_object(const Cell* a, const Cell* b) {
    return cell_is(a, T_OBJECT) && cell_is(b, T_OBJECT) && object_context(a) == object_context(b);
}

class PlainEntries : public RecordingBackendTest {
protected:
    void SetUp() override {
        rec = Recorded{};
        use_backend(recording_backend());
        // A face with a view (its handle first in `state`, a clear mask
        // second) and one without.
        test_eval("viewed: make face! [type: 'area size: 40x20] "
                  "viewed/state: reduce [system/view/platform/make-view viewed system/view/platform/make-null-handle "
                  "0 none false] "
                  "unviewed: make face! [type: 'area size: 40x20]");
        handle_ = view_handle("viewed");
        ASSERT_NE(handle_, 0u);
    }
    void TearDown() override {
        view::face_id_release(view::face_id_of(test_eval("viewed")));
        test_eval("viewed: unviewed: none");
        RecordingBackendTest::TearDown();
    }
    static uint32_t view_handle(const char* word) {
        uint32_t h = 0;
        face_window_handle(test_eval(word), &h);
        return h;
    }
    static uint32_t mask_of(const char* word) {
        Cell state;
        if (!face_state(test_eval(word), &state) || block_length(&state) < 2) return ~0u;
        return uint32_t(get_integer(block_at(&state, 1)));
    }
    uint32_t handle_ = 0;
};

TEST_F(PlainEntries, AScrollerReachesTheBackEndAsItsParentsViewAndNumbers) {
    struct Row {
        const char* fields;
        int32_t field;
        bool has_position, has_page, has_min, has_max;
        int32_t position, page, min, max;
        bool visible, vertical;
    } rows[] = {
        {"position: 5 page-size: 10 min-size: 1 max-size: 100", 0, true, true, true, true, 5, 10, 1, 100, true, true},
        // floats and percents truncate; what is no number is not given
        {"position: 7.9 page-size: 50% max-size: 'big", 1, true, true, true, false, 7, 0, 1, 0, true, true},
        {"position: none min-size: -2.5 visible?: false vertical?: false", 5, false, false, true, false, 0, 0, -2, 0,
         false, false},
        // only false hides or turns a bar: any other value keeps the default
        {"visible?: none vertical?: 0", 4, false, false, true, false, 0, 0, 1, 0, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fields);
        // setting the parent runs the scroller's own update: only the call below counts
        test_eval((std::string("s: make scroller! [") + r.fields + "] s/parent: viewed").c_str());
        rec.scrollers.clear();
        rec.scroller_fields.clear();
        test_eval((std::string("system/view/platform/update-scroller s ") + std::to_string(r.field)).c_str());
        ASSERT_EQ(rec.scrollers.size(), 1u);
        const ScrollerSpec& s = rec.scrollers[0];
        EXPECT_EQ(rec.scroller_fields[0], r.field);
        EXPECT_EQ(s.window, handle_);
        EXPECT_EQ(s.has_position, r.has_position);
        EXPECT_EQ(s.has_page, r.has_page);
        EXPECT_EQ(s.has_min, r.has_min);
        EXPECT_EQ(s.has_max, r.has_max);
        if (r.has_position) {
            EXPECT_EQ(s.position, r.position);
        }
        if (r.has_page) {
            EXPECT_EQ(s.page, r.page);
        }
        if (r.has_min) {
            EXPECT_EQ(s.min, r.min);
        }
        if (r.has_max) {
            EXPECT_EQ(s.max, r.max);
        }
        EXPECT_EQ(s.visible, r.visible);
        EXPECT_EQ(s.vertical, r.vertical);
    }
    // a scroller whose parent has no view, or no parent: nothing to update
    rec.scrollers.clear();
    test_eval("s: make scroller! [position: 1] s/parent: unviewed system/view/platform/update-scroller s 0 "
              "s/parent: none system/view/platform/update-scroller s 0");
    EXPECT_TRUE(rec.scrollers.empty());
    test_eval("s: none");
}

TEST_F(PlainEntries, AParaReachesTheViewAndMarksTheFaceForItsNextUpdate) {
    test_eval("viewed/para: make para! [align: 'right v-align: 'bottom wrap?: false] "
              "viewed/type: 'Area");  // any case of the type's word
    // the assignment itself may have run the face's handlers: only the call below counts
    rec.para_windows.clear();
    rec.updated_masks.clear();
    test_eval("viewed/state/2: 0 system/view/platform/update-para viewed 0");
    ASSERT_EQ(rec.paras.size() > 0, true);
    EXPECT_EQ(rec.para_windows.back(), handle_);
    EXPECT_EQ(rec.para_types.back(), "area");
    EXPECT_TRUE(rec.paras.back().given);
    EXPECT_EQ(rec.paras.back().align, ParaSpec::Align::right);
    EXPECT_EQ(rec.paras.back().v_align, ParaSpec::VAlign::bottom);
    EXPECT_FALSE(rec.paras.back().wrap);
    EXPECT_TRUE(rec.updated_masks.empty()) << "the back end applied the para itself";
    EXPECT_EQ(mask_of("viewed"), facet_bit(FACE_PARA));

    // a para the view cannot take as it is: the view is brought up to date with it
    rec.para_applies = false;
    test_eval("viewed/state/2: 0 system/view/platform/update-para viewed 0");
    ASSERT_EQ(rec.updated_masks.size(), 1u);
    EXPECT_EQ(rec.updated_masks[0], facet_bit(FACE_PARA));
    EXPECT_EQ(mask_of("viewed"), facet_bit(FACE_PARA));

    // no view: nothing goes to the back end
    size_t calls = rec.para_windows.size();
    test_eval("unviewed/para: make para! [align: 'center] system/view/platform/update-para unviewed 0");
    EXPECT_EQ(rec.para_windows.size(), calls);
}

TEST_F(PlainEntries, ASentEventCarriesItsFieldsAndItsFacesView) {
    struct Row {
        const char* spec;
        bool post;
        uint32_t type;
        bool has_offset, offset_is_pair;
        double x, y;
        bool has_picked;
        double picked;
    } rows[] = {
        {"type: 'down face: viewed offset: 3x4 picked: 7", true, EVT_DOWN, true, true, 3, 4, true, 7},
        {"type: 'wheel face: viewed offset: (1.5, 2.25) picked: -2", false, EVT_WHEEL, true, false, 1.5, 2.25, true, -2},
        // a made event's own offset and picked: 0x0 and 0
        {"type: 'key face: viewed key: #\"a\"", true, EVT_KEY, true, true, 0, 0, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.spec);
        rec.sent.clear();
        rec.posted.clear();
        Cell* ok = test_eval((std::string("send-event-os make event! [") + r.spec + "] " + (r.post ? "true" : "false"))
                                 .c_str());
        EXPECT_TRUE(cell_is(ok, T_LOGIC) && get_logic(ok));
        ASSERT_EQ(rec.sent.size(), 1u);
        const SentEvent& e = rec.sent[0];
        EXPECT_EQ(rec.posted[0], r.post);
        EXPECT_EQ(e.window, handle_);
        EXPECT_EQ(e.record.type, r.type);
        // The face travels as the id its view was made with.
        Cell named;
        EXPECT_TRUE(view::face_of_id(e.record.face, &named) && same_object(&named, test_eval("viewed")));
        EXPECT_EQ(e.has_offset, r.has_offset);
        EXPECT_EQ(e.record.offset_is_pair, r.offset_is_pair);
        EXPECT_EQ(e.record.x, r.x);
        EXPECT_EQ(e.record.y, r.y);
        EXPECT_EQ(e.has_picked, r.has_picked);
        EXPECT_EQ(e.record.picked_value, r.picked);
    }
    // The key's character travels in the event's word 3, as the message needs it.
    rec.sent.clear();
    test_eval("send-event-os make event! [type: 'key face: viewed key: #\"a\"] true");
    ASSERT_EQ(rec.sent.size(), 1u);
    EXPECT_EQ(rec.sent[0].record.flags & EVENT_CODE_MASK, uint32_t('a'));
    // A face without a view has no native form: false, and the back end is not asked.
    rec.sent.clear();
    Cell* ok = test_eval("send-event-os make event! [type: 'down face: unviewed] true");
    EXPECT_TRUE(cell_is(ok, T_LOGIC) && !get_logic(ok));
    EXPECT_TRUE(rec.sent.empty());
}

TEST_F(PlainEntries, RedrawThemeAndRendererAnswerFromPlainFacts) {
    test_eval("system/view/platform/redraw viewed system/view/platform/redraw unviewed");
    ASSERT_EQ(rec.redrawn.size(), 1u);
    EXPECT_EQ(rec.redrawn[0], handle_);

    // The theme: the face's view, whether it is a window, and the back end's answer.
    struct Row { const char* call; bool taken; bool dark; bool is_window; } rows[] = {
        {"system/view/platform/set-dark-mode viewed true", true, true, false},
        {"viewed/type: 'window system/view/platform/set-dark-mode viewed false", true, false, true},
        {"system/view/platform/set-dark-mode viewed true", false, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.call);
        rec.themed.clear();
        rec.dark.clear();
        rec.is_window.clear();
        rec.theme_taken = r.taken;
        Cell* answer = test_eval(r.call);
        ASSERT_TRUE(cell_is(answer, T_LOGIC));
        EXPECT_EQ(get_logic(answer), r.taken);
        ASSERT_EQ(rec.themed.size(), 1u);
        EXPECT_EQ(rec.themed[0], handle_);
        EXPECT_EQ(rec.dark[0], r.dark);
        EXPECT_EQ(rec.is_window[0], r.is_window);
    }
    rec.themed.clear();
    Cell* none_themed = test_eval("system/view/platform/set-dark-mode unviewed true");
    EXPECT_TRUE(cell_is(none_themed, T_LOGIC) && !get_logic(none_themed));
    EXPECT_TRUE(rec.themed.empty());

    // toggle-GPU: none without a renderer, else whether it was renewed
    rec.has_renderer = false;
    EXPECT_TRUE(cell_is(test_eval("system/view/platform/toggle-GPU"), T_NONE));
    rec.has_renderer = true;
    for (bool renewed : {true, false}) {
        rec.renewed = renewed;
        Cell* answer = test_eval("system/view/platform/toggle-GPU");
        ASSERT_TRUE(cell_is(answer, T_LOGIC));
        EXPECT_EQ(get_logic(answer), renewed);
    }
}

}  // namespace
}  // namespace tev
