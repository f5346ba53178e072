// What a back end is given to make, update and destroy a face's view: the
// facets described by the view layer (every one to make it, only the marked
// ones to update it), a change inside a pane or a list's items, and which
// changes bring the owner up to date as a whole instead. A back end that
// records its calls stands in for a platform.
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/handle.h"
#include "datatypes/string.h"
#include "interpreter/interpreter.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"
#include "tests/view/recording_backend_test.h"
#include "view/face_flags.h"
#include "view/face_ids.h"
#include "view/face_model.h"
#include "view/headless/headless.h"
#include "view/view_description.h"

namespace tev {
namespace {

using namespace view;

// A description as the back end was given it.
struct Seen {
    ViewSpec spec;
    uint32_t changed = 0;
    std::string face_type;  // the described type's spelling
};

struct Recorded {
    std::vector<Seen> made, updated, destroyed;
    std::vector<FacetChange> facets;
    std::vector<uint32_t> batch_sizes;
    uint32_t next = 0x4000;
};
Recorded rec;

// The spelling of a described type (ViewSpec::type), "" for none.
std::string type_text(int32_t type) { return type ? symbol_text(type) : std::string(); }

Seen seen(const ViewSpec& v, uint32_t changed) {
    return Seen{v, changed, type_text(v.type)};
}

const Backend& recording_backend() {
    static Backend b = [] {
        Backend t = *headless::backend_table();
        t.make_view = [](const ViewSpec& v) {
            rec.made.push_back(seen(v, 0));
            return rec.next++;
        };
        t.update_view = [](const ViewChanges& c) { rec.updated.push_back(seen(c.now, c.changed)); };
        t.update_views = [](const ViewChanges* faces, uint32_t count) {
            rec.batch_sizes.push_back(count);
            for (uint32_t i = 0; i < count; ++i) rec.updated.push_back(seen(faces[i].now, faces[i].changed));
        };
        t.update_facet = [](const FacetChange& c) {
            rec.facets.push_back(c);
        };
        t.destroy_view = [](const ViewSpec& v, bool) { rec.destroyed.push_back(seen(v, 0)); };
        return t;
    }();
    return b;
}

class ViewDescription : public RecordingBackendTest {
protected:
    void SetUp() override {
        rec = Recorded{};
        use_backend(recording_backend());
        // Facets set here only mark the face: each test calls the routines itself.
        test_eval("sync-was: system/view/auto-sync? system/view/auto-sync?: false "
                  "show-face: func [f] [f/state: reduce [system/view/platform/make-view f "
                  "system/view/platform/make-null-handle 0 none false]]");
    }
    void TearDown() override {
        test_eval("system/view/auto-sync?: sync-was f: g: show-face: none");
        RecordingBackendTest::TearDown();
    }
};

TEST_F(ViewDescription, AMadeViewGetsEveryFacetAsPlainData) {
    struct Row {
        const char* fields;
        const char* type;
        bool has_offset, offset_is_pair;
        double x, y;
        bool has_size, size_is_pair;
        double width, height;
        bool has_text;
        std::u32string text;
        bool enabled, visible;
        uint32_t flags;
    } rows[] = {
        {"type: 'Area offset: 3x4 size: 40x20 text: \"a^/b\" flags: 'resize", "area", true, true, 3, 4, true, true, 40,
         20, true, U"a\nb", true, true, FACE_RESIZE},
        // points stay fractional; a character past 16 bits is one code point; flag words in any case
        {"type: 'button offset: (1.5, 2.25) size: (10.5, 7) text: \"\U0001F600\" visible?: true "
         "flags: [all-over Tri-State bogus 3]",
         "button", true, false, 1.5, 2.25, true, false, 10.5, 7, true, U"\U0001F600", true, true,
         FACE_ALL_OVER | FACE_TRI_STATE},
        // only false disables and only true shows; what is no pair or string is not given
        {"type: 'field offset: none size: 'big text: 42 enabled?: false visible?: 'yes flags: \"resize\"", "field",
         false, false, 0, 0, false, false, 0, 0, false, U"", false, false, 0},
        {"type: 'text text: \"x\" enabled?: none visible?: none", "text", false, false, 0, 0, false, false, 0, 0, true,
         U"x", true, false, 0},
        {"type: 42", "", false, false, 0, 0, false, false, 0, 0, false, U"", true, true, 0},
    };
    test_eval("p: make face! [type: 'panel] show-face p");
    uint32_t parent = rec.next - 1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fields);
        rec.made.clear();
        test_eval((std::string("f: make face! [") + r.fields + "] f/offset: f/offset "
                   "h: system/view/platform/make-view f p/state/1")
                      .c_str());
        ASSERT_EQ(rec.made.size(), 1u);
        const ViewSpec& v = rec.made[0].spec;
        EXPECT_EQ(v.window, 0u);
        EXPECT_EQ(v.parent, parent);
        EXPECT_EQ(type_text(v.type), r.type);
        EXPECT_EQ(rec.made[0].face_type, r.type);
        EXPECT_EQ(v.has_offset, r.has_offset);
        EXPECT_EQ(v.offset_is_pair, r.offset_is_pair);
        EXPECT_EQ(v.x, r.x);
        EXPECT_EQ(v.y, r.y);
        EXPECT_EQ(v.has_size, r.has_size);
        EXPECT_EQ(v.size_is_pair, r.size_is_pair);
        EXPECT_EQ(v.width, r.width);
        EXPECT_EQ(v.height, r.height);
        EXPECT_EQ(v.has_text, r.has_text);
        EXPECT_TRUE(v.text == r.text);
        EXPECT_EQ(v.enabled, r.enabled);
        EXPECT_EQ(v.visible, r.visible);
        EXPECT_EQ(v.flags, r.flags);
        // the answer becomes the handle the face keeps
        EXPECT_EQ(handle_value(test_eval("h")), rec.next - 1);
    }
    test_eval("p: h: none");
}

TEST_F(ViewDescription, AnUpdateDescribesOnlyTheMarkedFacets) {
    test_eval("f: make face! [type: 'field offset: 1x2 size: 30x10 text: \"old\" visible?: true] show-face f");
    uint32_t window = rec.next - 1;
    struct Row {
        const char* change;
        uint32_t mask;
    } rows[] = {
        {"f/text: \"new\"", facet_bit(FACE_TEXT)},
        {"f/offset: 5x6 f/enabled?: false", facet_bit(FACE_OFFSET) | facet_bit(FACE_ENABLED_Q)},
        {"f/size: (8.5, 9) f/visible?: false", facet_bit(FACE_SIZE) | facet_bit(FACE_VISIBLE_Q)},
        {"f/flags: [password]", facet_bit(FACE_FLAGS)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.change);
        rec.updated.clear();
        test_eval((std::string("f/state/2: 0 ") + r.change + " system/view/platform/update-view f").c_str());
        ASSERT_EQ(rec.updated.size(), 1u);
        const Seen& s = rec.updated[0];
        EXPECT_EQ(s.changed, r.mask);
        EXPECT_EQ(get_integer(test_eval("f/state/2")), 0) << "the mask is cleared before the back end runs";
        EXPECT_EQ(s.spec.window, window);
        EXPECT_EQ(type_text(s.spec.type), "field");
        EXPECT_EQ(s.face_type, "field");
        // a facet out of the mask is not described, whatever the face holds
        EXPECT_EQ(s.spec.has_text, (r.mask & facet_bit(FACE_TEXT)) != 0);
        EXPECT_EQ(s.spec.has_offset, (r.mask & facet_bit(FACE_OFFSET)) != 0);
        EXPECT_EQ(s.spec.has_size, (r.mask & facet_bit(FACE_SIZE)) != 0);
        EXPECT_EQ(s.spec.flags, r.mask & facet_bit(FACE_FLAGS) ? uint32_t(FACE_PASSWORD) : 0u);
    }
    rec.updated.clear();
    test_eval("f/state/2: 0 f/size: (8.5, 11) system/view/platform/update-view f");
    EXPECT_TRUE(rec.updated.size() == 1 && rec.updated[0].spec.width == 8.5 && !rec.updated[0].spec.size_is_pair);
    // the text row: the new text; the enabled row: disabled
    rec.updated.clear();
    test_eval("f/state/2: 0 f/text: \"new\" f/enabled?: false system/view/platform/update-view f");
    ASSERT_EQ(rec.updated.size(), 1u);
    EXPECT_TRUE(rec.updated[0].spec.text == U"new");
    EXPECT_FALSE(rec.updated[0].spec.enabled);
}

// What a view paints with long after the call (its background, a control's
// colours, an area's wrapping) comes as plain colours and styles.
TEST_F(ViewDescription, ColoursFontColoursAndParasComeAsPlainData) {
    struct Row {
        const char* fields;
        bool has_color, color_none;
        uint32_t color;
        bool color_alpha;
        bool has_font_color;
        uint32_t font_color;
        bool para_given;
        ParaSpec::Align align;
        bool wrap, wrap_true;
    } rows[] = {
        {"color: 10.20.30", true, false, 0x1E140A, false, false, 0, false, ParaSpec::Align::other, true, false},
        // a fourth component is the colour's transparency
        {"color: 1.2.3.4", true, false, 0x04030201, true, false, 0, false, ParaSpec::Align::other, true, false},
        // none is told apart from what is no colour at all
        {"color: none", false, true, 0, false, false, 0, false, ParaSpec::Align::other, true, false},
        {"color: 'red", false, false, 0, false, false, 0, false, ParaSpec::Align::other, true, false},
        // a font's colour is its text colour; a font without one gives none (and
        // a face! without a colour of its own holds none)
        {"font: make font! [color: 1.2.3.200]", false, true, 0, false, true, 0xC8030201, false,
         ParaSpec::Align::other, true, false},
        {"font: make font! []", false, true, 0, false, false, 0, false, ParaSpec::Align::other, true, false},
        {"font: make object! [color: 1.2.3]", false, true, 0, false, true, 0x030201, false, ParaSpec::Align::other,
         true, false},
        // only false turns wrapping off; an area weighs its bars by a true one only
        {"para: make para! [align: 'Right wrap?: true]", false, true, 0, false, false, 0, true,
         ParaSpec::Align::right, true, true},
        {"para: make para! [wrap?: none]", false, true, 0, false, false, 0, true, ParaSpec::Align::other, true, false},
        {"para: make para! []", false, true, 0, false, false, 0, true, ParaSpec::Align::other, false, false},
        {"para: 'center", false, true, 0, false, false, 0, false, ParaSpec::Align::other, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fields);
        rec.made.clear();
        test_eval((std::string("f: make face! [type: 'text ") + r.fields + "] show-face f").c_str());
        ASSERT_EQ(rec.made.size(), 1u);
        const ViewSpec& v = rec.made[0].spec;
        EXPECT_EQ(v.has_color, r.has_color);
        EXPECT_EQ(v.color_none, r.color_none);
        EXPECT_EQ(v.color.rgba, r.color);
        EXPECT_EQ(v.color.has_alpha, r.color_alpha);
        EXPECT_EQ(v.has_font_color, r.has_font_color);
        EXPECT_EQ(v.font_color.rgba, r.font_color);
        EXPECT_EQ(v.para.given, r.para_given);
        EXPECT_EQ(v.para.align, r.align);
        EXPECT_EQ(v.para.wrap, r.wrap);
        EXPECT_EQ(v.para.wrap_true, r.wrap_true);
    }
    // A colour changed in a font two faces share reaches both, each with the
    // new text colour, and a change of one face's colour only that face.
    test_eval("ft: make font! [color: 1.1.1] "
              "f: make face! [type: 'text] show-face f g: make face! [type: 'field] show-face g "
              "f/font: ft g/font: ft ft/state: reduce [system/view/platform/make-null-handle 0]");
    rec.updated.clear();
    test_eval("f/state/2: 0 g/state/2: 0 ft/color: 7.8.9");
    ASSERT_EQ(rec.updated.size(), 2u);
    for (const Seen& s : rec.updated) {
        EXPECT_EQ(s.changed, facet_bit(FACE_FONT));
        EXPECT_TRUE(s.spec.has_font_color);
        EXPECT_EQ(s.spec.font_color.rgba, 0x090807u);
        EXPECT_FALSE(s.spec.has_color) << "the face's own colour is not described with its font";
    }
    EXPECT_EQ(type_text(rec.updated[0].spec.type), "text");
    EXPECT_EQ(type_text(rec.updated[1].spec.type), "field");
    rec.updated.clear();
    test_eval("f/state/2: 0 g/state/2: 0 g/color: 4.5.6 system/view/platform/update-view g");
    ASSERT_EQ(rec.updated.size(), 1u);
    EXPECT_EQ(rec.updated[0].changed, facet_bit(FACE_COLOR));
    EXPECT_TRUE(rec.updated[0].spec.has_color && rec.updated[0].spec.color.rgba == 0x060504u);
    EXPECT_FALSE(rec.updated[0].spec.has_font_color);
    test_eval("ft: none");
}

TEST_F(ViewDescription, FacesUpdatedTogetherComeInBlockOrderWithTheirOwnMasks) {
    test_eval("f: make face! [type: 'base text: \"one\"] show-face f "
              "g: make face! [type: 'text text: \"two\"] show-face g "
              "u: make face! [type: 'text]");
    rec.updated.clear();
    test_eval("f/state/2: 0 g/state/2: 0 f/offset: 7x8 g/text: \"deux\" "
              "system/view/platform/update-view reduce [g u f]");
    ASSERT_EQ(rec.batch_sizes.size(), 1u);
    EXPECT_EQ(rec.batch_sizes[0], 2u) << "a face without a view is left out";
    ASSERT_EQ(rec.updated.size(), 2u);
    EXPECT_EQ(rec.updated[0].face_type, "text");
    EXPECT_EQ(rec.updated[0].changed, facet_bit(FACE_TEXT));
    EXPECT_TRUE(rec.updated[0].spec.text == U"deux");
    EXPECT_EQ(rec.updated[1].face_type, "base");
    EXPECT_EQ(rec.updated[1].changed, facet_bit(FACE_OFFSET));
    EXPECT_EQ(rec.updated[1].spec.x, 7);
    test_eval("u: none");
}

TEST_F(ViewDescription, APaneOrAListsItemsGoToTheViewAnyOtherChangeUpdatesTheOwner) {
    test_eval("f: make face! [type: 'panel] show-face f "
              "a: make face! [type: 'base] show-face a b: make face! [type: 'base] show-face b "
              "t: make face! [type: 'tab-panel] show-face t c: make face! [type: 'base] show-face c "
              "t/pane: reduce [c] f/pane: reduce [a 'x t b make face! [type: 'base]] "
              "g: make face! [type: 'text-list data: [\"a\" 1 %b <c> \"d\"] selected: 2] show-face g");
    uint32_t list = rec.next - 1, a = rec.next - 5, b = rec.next - 4, t = rec.next - 3, c = rec.next - 2;
    using Texts = std::vector<std::u32string>;
    struct Row {
        const char* call;
        bool to_view;
        FacetChange::Facet facet;
        FacetAction action;
        int32_t index, part;
        std::vector<uint32_t> faces;  // a pane's views in the range, 0 for no face with one
        bool in_place;
        uint32_t at;  // the list index of `index`
        Texts texts;
    } rows[] = {
        {"f 'pane f/pane 'remove none 0 3", true, FacetChange::Facet::pane, FacetAction::remove, 0, 3, {a, 0, t}, false, 0, {}},
        // the range stops at the pane's end; a face without a view is named 0
        {"f 'pane f/pane 'Appended none 3 9", true, FacetChange::Facet::pane, FacetAction::appended, 3, 9, {b, 0}, false, 0, {}},
        {"f 'pane [] 'poke none 0 1", true, FacetChange::Facet::pane, FacetAction::poke, 0, 1, {}, false, 0, {}},
        // items: the list index counts only string-like values before `index`
        {"g 'data g/data 'Inserted none 1 3", true, FacetChange::Facet::items, FacetAction::inserted, 1, 3, {},
         false, 1, Texts{U"b", U"c"}},
        {"g 'data next g/data 'remove none 3 9", true, FacetChange::Facet::items, FacetAction::remove, 3, 9, {},
         false, 2, Texts{U"c", U"d"}},
        {"g 'data g/data 'remove none 9 1", true, FacetChange::Facet::items, FacetAction::remove, 9, 1, {}, false, 4,
         Texts{}},
        {"g 'data g/data 'clear none -2 -1", true, FacetChange::Facet::items, FacetAction::clear, 0, 0, {}, false, 0,
         Texts{}},
        // a string of `data` changed in place: its item, from `data`
        {"g 'data \"x\" 'uppercase none 4 1", true, FacetChange::Facet::items, FacetAction::uppercase, 4, 1, {},
         true, 3, Texts{U"d"}},
        {"g 'data \"x\" 'poked none 1 1", true, FacetChange::Facet::items, FacetAction::poked, 1, 1, {}, true, 1,
         Texts{}},
        {"g 'data g/data 'sorted none 0 1", true, FacetChange::Facet::items, FacetAction::other, 0, 1, {}, false, 0,
         Texts{U"a"}},
        // a panel's data and a list's other series: the owner as a whole
        {"f 'data [] 'appended none 0 1", false, {}, {}, 0, 0, {}, false, 0, {}},
        {"g 'extra [] 'appended none 0 1", false, {}, {}, 0, 0, {}, false, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.call);
        rec.facets.clear();
        rec.updated.clear();
        test_eval("f/state/2: 0 g/state/2: 0 f/color: g/color: red");
        test_eval((std::string("system/view/platform/on-change-facet ") + r.call).c_str());
        if (r.to_view) {
            ASSERT_EQ(rec.facets.size(), 1u);
            EXPECT_TRUE(rec.updated.empty());
            const FacetChange& ch = rec.facets[0];
            EXPECT_EQ(ch.facet, r.facet);
            EXPECT_EQ(ch.action, r.action);
            EXPECT_EQ(ch.index, r.index);
            EXPECT_EQ(ch.part, r.part);
            EXPECT_EQ(ch.faces, r.faces);
            EXPECT_EQ(type_text(ch.owner.type), r.facet == FacetChange::Facet::pane ? "panel" : "text-list");
            if (r.facet == FacetChange::Facet::pane) {
                // what stacks: the pane's views in order, a tab panel's pages after it
                EXPECT_EQ(ch.owner.pane, (std::vector<uint32_t>{a, t, c, b}));
            } else {
                EXPECT_EQ(ch.owner.window, list);
                EXPECT_EQ(ch.in_place, r.in_place);
                EXPECT_EQ(ch.at, r.at);
                EXPECT_EQ(ch.texts, r.texts);
                EXPECT_TRUE(ch.owner.has_items && ch.owner.selected_is_integer && ch.owner.selected == 2);
            }
        } else {
            EXPECT_TRUE(rec.facets.empty());
            ASSERT_EQ(rec.updated.size(), 1u);
            EXPECT_EQ(rec.updated[0].changed, facet_bit(FACE_COLOR));
        }
    }
    // A face without a view: nothing to follow.
    rec.facets.clear();
    test_eval("u: make face! [type: 'panel] system/view/platform/on-change-facet u 'pane [] 'remove none 0 1 u: none");
    EXPECT_TRUE(rec.facets.empty());
    test_eval("a: b: c: t: none");
}

TEST_F(ViewDescription, AListsItemsAreTheStringLikeValuesOfItsDataFromTheHead) {
    struct Row {
        const char* fields;
        bool has_items, items_block;
        uint32_t items_from;
        std::vector<ListItem> items;
        bool has_selected, selected_is_integer;
        int32_t selected;
    } rows[] = {
        {"type: 'drop-down data: next [\"a\" 2 %f <t> \"\U0001F600\"] selected: 3", true, true, 1,
         {{U"a", 0, true}, {U"f", 2, false}, {U"t", 3, false}, {U"\U0001F600", 4, true}}, true, true, 3},
        {"type: 'tab-panel data: make hash! [\"x\" y] selected: 'none", true, false, 0, {{U"x", 0, true}}, true,
         false, 0},
        {"type: 'text-list data: \"not a block\"", false, false, 0, {}, true, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fields);
        rec.made.clear();
        test_eval((std::string("f: make face! [") + r.fields + "] show-face f").c_str());
        ASSERT_EQ(rec.made.size(), 1u);
        const ViewSpec& v = rec.made[0].spec;
        EXPECT_EQ(v.has_items, r.has_items);
        EXPECT_EQ(v.items_block, r.items_block);
        EXPECT_EQ(v.items_from, r.items_from);
        ASSERT_EQ(v.items.size(), r.items.size());
        for (size_t i = 0; i < r.items.size(); ++i) {
            EXPECT_TRUE(v.items[i].text == r.items[i].text) << i;
            EXPECT_EQ(v.items[i].at, r.items[i].at) << i;
            EXPECT_EQ(v.items[i].string, r.items[i].string) << i;
        }
        EXPECT_EQ(v.has_selected, r.has_selected);
        EXPECT_EQ(v.selected_is_integer, r.selected_is_integer);
        EXPECT_EQ(v.selected, r.selected);
    }
    // Another face's data is no list: not described.
    rec.made.clear();
    test_eval("f: make face! [type: 'panel data: [\"a\"]] show-face f");
    ASSERT_EQ(rec.made.size(), 1u);
    EXPECT_FALSE(rec.made[0].spec.has_items);
}

bool is_true(const char* script) {
    const Cell* v = test_eval(script);
    return cell_is(v, T_LOGIC) && get_logic(v);
}

TEST_F(ViewDescription, AWidgetsValuesAreDecidedHereFromItsFacets) {
    using Check = ViewSpec::Check;
    struct Row {
        const char* fields;
        Check check;
        bool data_true;
        bool has_bar_ratio;
        double bar_ratio;
        bool has_scroll_position;
        double scroll_position;
        bool has_page_ratio;
        double page_ratio;
    } rows[] = {
        // none is indeterminate only for a tri-state check; anything but none and false checks
        {"type: 'check flags: 'tri-state", Check::indeterminate, false, false, 0, false, 0, false, 0},
        {"type: 'Check data: none flags: [tri-state]", Check::indeterminate, false, false, 0, false, 0, false, 0},
        {"type: 'toggle flags: 'tri-state", Check::unchecked, false, false, 0, false, 0, false, 0},
        {"type: 'check", Check::unchecked, false, false, 0, false, 0, false, 0},
        {"type: 'check data: false flags: 'tri-state", Check::unchecked, false, false, 0, false, 0, false, 0},
        {"type: 'radio data: true", Check::checked, true, false, 0, false, 0, false, 0},
        {"type: 'radio data: 0", Check::checked, false, false, 0, false, 0, false, 0},
        {"type: 'check data: \"no\"", Check::checked, false, false, 0, false, 0, false, 0},
        // a bar takes a float or percent as it is; a scroller's position only a float, held to 0-1
        {"type: 'slider data: 25%", Check::checked, false, true, 0.25, false, 0, false, 0},
        {"type: 'progress data: 1.5", Check::checked, false, true, 1.5, true, 1, false, 0},
        {"type: 'slider data: -0.5", Check::checked, false, true, -0.5, true, 0, false, 0},
        {"type: 'slider data: 1", Check::checked, false, false, 0, false, 0, false, 0},
        // a page ratio from any number, held to 0-1
        {"type: 'text-list selected: 2", Check::unchecked, false, false, 0, false, 0, true, 1},
        {"type: 'base selected: -3%", Check::unchecked, false, false, 0, false, 0, true, 0},
        {"type: 'base selected: 0.25", Check::unchecked, false, false, 0, false, 0, true, 0.25},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fields);
        rec.made.clear();
        test_eval((std::string("f: make face! [size: 200x20 ") + r.fields + "] show-face f").c_str());
        ASSERT_EQ(rec.made.size(), 1u);
        const ViewSpec& v = rec.made[0].spec;
        EXPECT_EQ(v.check, r.check);
        EXPECT_EQ(v.data_true, r.data_true);
        EXPECT_EQ(v.has_bar_ratio, r.has_bar_ratio);
        EXPECT_EQ(v.bar_ratio, r.bar_ratio);
        EXPECT_EQ(v.has_scroll_position, r.has_scroll_position);
        EXPECT_EQ(v.scroll_position, r.scroll_position);
        EXPECT_EQ(v.has_page_ratio, r.has_page_ratio);
        EXPECT_EQ(v.page_ratio, r.page_ratio);
    }
}

TEST_F(ViewDescription, EditsCalendarsAndTimersGetTheirValuesAsPlainData) {
    struct Row {
        const char* fields;
        bool has_text_selection;
        int32_t first, last;
        bool area_wraps;
        const char32_t* hint;  // nullptr: none
        bool has_tabs;
        int32_t tabs;
        uint32_t rate_ms;
        bool has_date;
        int32_t year, month, day;
    } rows[] = {
        {"type: 'field selected: 2x4 options: [hint \"name\"] rate: 10", true, 2, 4, false, U"name", false, 0, 100,
         false, 0, 0, 0},
        // a hint is a string!, tabs an integer!; the positions as given
        {"type: 'field selected: -1x99 options: [hint 'name tabs 4]", true, -1, 99, false, nullptr, true, 4, 0,
         false, 0, 0, 0},
        {"type: 'area para: make para! [wrap?: true] options: [tabs \"4\"] rate: 0:0:0.5", false, 0, 0, true,
         nullptr, false, 0, 500, false, 0, 0, 0},
        // an area wraps only when its para says true
        {"type: 'area para: make para! [wrap?: 'yes] selected: 3 rate: -2", false, 0, 0, false, nullptr, false, 0,
         0, false, 0, 0, 0},
        {"type: 'area para: none", false, 0, 0, false, nullptr, false, 0, 0, false, 0, 0, 0},
        {"type: 'calendar data: 29-Feb-2024/10:00 rate: none", false, 0, 0, false, nullptr, false, 0, 0, true, 2024,
         2, 29},
        {"type: 'calendar data: \"29-Feb-2024\"", false, 0, 0, false, nullptr, false, 0, 0, false, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fields);
        rec.made.clear();
        test_eval((std::string("f: make face! [text: \"a\U0001F600c\" ") + r.fields + "] show-face f").c_str());
        ASSERT_EQ(rec.made.size(), 1u);
        const ViewSpec& v = rec.made[0].spec;
        EXPECT_EQ(v.has_text_selection, r.has_text_selection);
        EXPECT_EQ(v.selection_first, r.first);
        EXPECT_EQ(v.selection_last, r.last);
        EXPECT_TRUE(v.text == U"a\U0001F600c");
        EXPECT_EQ(v.area_wraps, r.area_wraps);
        EXPECT_EQ(v.has_hint, r.hint != nullptr);
        EXPECT_TRUE(v.hint == (r.hint ? r.hint : U""));
        EXPECT_EQ(v.has_tabs, r.has_tabs);
        EXPECT_EQ(v.tabs, r.tabs);
        EXPECT_EQ(v.rate_ms, r.rate_ms);
        EXPECT_EQ(v.has_date, r.has_date);
        EXPECT_EQ(v.year, r.year);
        EXPECT_EQ(v.month, r.month);
        EXPECT_EQ(v.day, r.day);
    }
}

TEST_F(ViewDescription, AWidgetValueBringsAlongWhatItIsReadAgainst) {
    test_eval("s: make face! [type: 'slider size: 100x10 data: 10%] show-face s "
              "a: make face! [type: 'area size: 30x30 text: \"x\" para: make para! [wrap?: true]] show-face a "
              "w: make face! [type: 'window] show-face w");
    struct Row {
        const char* change;
        uint32_t mask;
        bool has_size, has_text, area_wraps, has_bar_ratio;
    } rows[] = {
        // a bar's ratio is a part of its length: the size comes along
        {"s/data: 50%", facet_bit(FACE_DATA), true, false, false, true},
        {"s/data: 'half", facet_bit(FACE_DATA), false, false, false, false},
        // an edit's selection counts the characters of its text
        {"a/selected: 1x1", facet_bit(FACE_SELECTED), false, true, false, false},
        {"a/selected: none", facet_bit(FACE_SELECTED), false, false, false, false},
        // an area's bars are weighed for its text in its size
        {"a/size: 40x40", facet_bit(FACE_SIZE), true, true, true, false},
        {"a/rate: 2", facet_bit(FACE_RATE), false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.change);
        rec.updated.clear();
        std::string face(r.change, 1);
        test_eval((face + "/state/2: 0 " + r.change + " system/view/platform/update-view " + face).c_str());
        ASSERT_EQ(rec.updated.size(), 1u);
        const Seen& u = rec.updated[0];
        EXPECT_EQ(u.changed, r.mask);
        EXPECT_EQ(u.spec.has_size, r.has_size);
        EXPECT_EQ(u.spec.has_text, r.has_text);
        EXPECT_EQ(u.spec.area_wraps, r.area_wraps);
        EXPECT_EQ(u.spec.has_bar_ratio, r.has_bar_ratio);
    }
    EXPECT_EQ(rec.updated[0].spec.rate_ms, 500u);
    // A window's `selected` names the face to focus, by its view; none: the window itself.
    uint32_t area = rec.next - 2;
    rec.updated.clear();
    test_eval("w/state/2: 0 w/selected: a system/view/platform/update-view w "
              "w/state/2: 0 w/selected: none system/view/platform/update-view w "
              "w/state/2: 0 w/selected: make face! [type: 'field] system/view/platform/update-view w");
    ASSERT_EQ(rec.updated.size(), 3u);
    EXPECT_TRUE(rec.updated[0].spec.focus == area && !rec.updated[0].spec.focus_self);
    EXPECT_TRUE(rec.updated[1].spec.focus == 0 && rec.updated[1].spec.focus_self);
    EXPECT_TRUE(rec.updated[2].spec.focus == 0 && !rec.updated[2].spec.focus_self) << "a face without a view";
    test_eval("s: a: w: none");
}

TEST_F(ViewDescription, ANewScrollerStartsAtItsTopWithAPageOfItsRatioOrTenPercent) {
    struct Row {
        const char* fields;
        double page;
        const char* selected;  // as the face says after
    } rows[] = {
        {"selected: 'half data: 70%", 0.1, "10%"},
        {"data: 'x", 0.1, "10%"},  // selected none
        {"selected: 30% data: 0.5", 0.3, "30%"},
        {"selected: 3", 1, "3"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fields);
        rec.made.clear();
        test_eval((std::string("f: make face! [type: 'Scroller ") + r.fields + "] show-face f").c_str());
        ASSERT_EQ(rec.made.size(), 1u);
        const ViewSpec& v = rec.made[0].spec;
        EXPECT_TRUE(v.has_page_ratio);
        EXPECT_DOUBLE_EQ(v.page_ratio, r.page);
        EXPECT_TRUE(v.has_scroll_position && v.scroll_position == 0);
        EXPECT_TRUE(is_true((std::string("all [f/data = 0.0 float? f/data f/selected = ") + r.selected + "]").c_str()));
    }
    // Another face keeps its values.
    test_eval("f: make face! [type: 'slider selected: 'half] show-face f");
    EXPECT_TRUE(is_true("all [f/data = none f/selected = 'half]"));
}

TEST(ViewDescriptionRules, ARateIsATimerPeriodAndASelectedAScrollerRatio) {
    test_evaluator_start();
    StackScope scope;
    struct Row {
        const char* rate;
        uint32_t ms;
    } rows[] = {
        {"10", 100}, {"1", 1000}, {"3", 333}, {"5000", 1}, {"0:0:0.5", 500}, {"0:0:2", 2000}, {"0:0:0.0004", 1},
        {"0", 0}, {"-1", 0}, {"0:0:0", 0}, {"-1:0:0", 0}, {"none", 0}, {"2.5", 0}, {"'fast", 0},
        {"24:0:0", 86400000}, {"10000:0:0", 2147483647},
    };
    for (const Row& r : rows) EXPECT_EQ(rate_interval_ms(test_eval(r.rate)), r.ms) << r.rate;
    EXPECT_EQ(rate_interval_ms(nullptr), 0u);
    struct Ratio {
        const char* selected;
        bool is_ratio;
        double ratio;
    } ratios[] = {{"25%", true, 0.25}, {"2.0", true, 1}, {"0", true, 0}, {"-1", true, 0}, {"none", false, 0},
                  {"'half", false, 0}, {"1x1", false, 0}};
    for (const Ratio& r : ratios) {
        double got = -9;
        EXPECT_EQ(scroller_ratio(test_eval(r.selected), &got), r.is_ratio) << r.selected;
        if (r.is_ratio) {
            EXPECT_DOUBLE_EQ(got, r.ratio) << r.selected;
        }
    }
    EXPECT_FALSE(scroller_ratio(nullptr, nullptr));
}

TEST(ViewDescriptionRules, AListShowsTheStringLikeValues) {
    test_evaluator_start();
    const Cell* values = test_eval("[\"a\" 1 %b <t> none x@y.z @r http://u #issue 'w]");
    bool shown[] = {true, false, true, true, false, true, true, true, false, false};
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(string_like(block_at(values, i)), shown[i]) << i;
}

// A back end that reports what its views came to hold, as a platform's do,
// naming each face by the id its view was made with.
std::map<uint32_t, uint32_t>& id_of_view() {
    static std::map<uint32_t, uint32_t> ids;
    return ids;
}

const Backend& reporting_backend() {
    static Backend b = [] {
        Backend t = recording_backend();
        t.make_view = [](const ViewSpec& spec) {
            uint32_t h = rec.next++;
            id_of_view()[h] = spec.face_id;
            item_selected(spec.face_id, 2);
            size_needed(spec.face_id, 10.4, 20.6);
            item_selected(0, 9);  // no face's
            date_chosen(spec.face_id, 1601, 1, 2);
            return h;
        };
        t.update_view = [](const ViewChanges& c) {
            uint32_t id = id_of_view()[c.now.window];
            if (c.changed & facet_bit(FACE_DATA)) item_selected(id, 5);
            if (c.changed & facet_bit(FACE_PARA)) view_remade(id, c.now.window + 0x100);
            if (c.changed & facet_bit(FACE_TEXT)) {
                item_selected(id, 7);
                Cell none;
                set_none(&none);
                raise_error(err::script::face_type, &none);
            }
        };
        t.update_facet = [](const FacetChange& c) {
            for (uint32_t face : c.faces)
                if (face) face_shown(id_of_view()[face], c.action == FacetAction::appended);
        };
        return t;
    }();
    return b;
}

TEST_F(ViewDescription, WhatTheBackEndReportsIsWrittenIntoTheFaceOfThatView) {
    // In the recording back end's place (the fixture gives the platform's own back).
    select_backend(&reporting_backend());
    // a pair! size takes whole units, a point the reported ones
    test_eval("f: make face! [type: 'tab-panel size: 1x1] show-face f "
              "g: make face! [type: 'text-list size: (1, 1) selected: 'x] show-face g");
    EXPECT_EQ(get_integer(test_eval("f/selected")), 2);
    EXPECT_TRUE(is_true("f/size = 10x21"));
    EXPECT_TRUE(is_true("g/size = (10.4, 20.6)"));
    // a date a view shows goes to `data`, whatever it held
    EXPECT_TRUE(is_true("all [f/data = 2-Jan-1601 g/data = 2-Jan-1601]"));
    test_eval("f/state/2: 0 f/data: [] system/view/platform/update-view f");
    EXPECT_EQ(get_integer(test_eval("f/selected")), 5);
    // an entry that raised leaves nothing to be written by a later routine
    test_eval("f/state/2: 0 f/text: \"t\" try [system/view/platform/update-view f] "
              "f/state/2: 0 f/color: red system/view/platform/update-view f "
              "p: make face! [type: 'panel] show-face p p/pane: reduce [f 'x g]");
    EXPECT_EQ(get_integer(test_eval("f/selected")), 5);
    // a pane's faces as they left or came in
    test_eval("system/view/platform/on-change-facet p 'pane p/pane 'remove none 0 3");
    EXPECT_TRUE(is_true("all [f/visible? = false g/visible? = false]"));
    test_eval("system/view/platform/on-change-facet p 'pane p/pane 'appended none 2 1");
    EXPECT_TRUE(is_true("all [f/visible? = false g/visible? = true]"));
    // a view made anew: the face's state names the new one
    uint32_t old = handle_value(test_eval("g/state/1"));
    test_eval("g/state/2: 0 g/para: make para! [] system/view/platform/update-view g");
    EXPECT_EQ(handle_value(test_eval("g/state/1")), old + 0x100);
    test_eval("p: none");
}

TEST_F(ViewDescription, AFaceOfATypeThePlatformHasNoViewForIsRefusedBeforeTheBackEnd) {
    static Backend picky = [] {
        Backend t = recording_backend();
        t.knows_type = [](int32_t type) { return type != symbol_resolve_alias(symbol_from_cstring("gizmo")); };
        return t;
    }();
    select_backend(&picky);
    struct Row {
        const char* type;
        const char* error;  // id and argument; "" when made
    } rows[] = {{"'Gizmo", "face-type Gizmo"}, {"'gizmo", "face-type gizmo"}, {"'button", ""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        rec.made.clear();
        test_eval((std::string("f: make face! [type: ") + r.type +
                   "] e: try [show-face f] e: either error? e [form reduce [e/id e/arg1]][\"\"]").c_str());
        EXPECT_TRUE(is_true((std::string("e == \"") + r.error + "\"").c_str()));
        EXPECT_EQ(rec.made.size(), *r.error ? 0u : 1u) << "the back end is not asked to make it";
    }
    test_eval("e: none");
}

std::string molded(const char* script) {
    StackScope scope;
    Cell* r = test_eval((std::string("mold/flat do [") + script + "]").c_str());
    return cell_is(r, T_STRING) ? string_to_utf8(r) : "<not a string>";
}

// A menu as the back end builds it: texts, the words entries answer,
// submenus and separators; a menu that cannot be built is told, and for a
// window's bar raised here before the back end is called.
TEST_F(ViewDescription, MenusAreDescribedAndABarThatCannotBeMadeRaisesFirst) {
    using K = MenuItem::Kind;
    auto flat = [](const std::vector<MenuItem>& items) {
        std::string out;
        std::function<void(const std::vector<MenuItem>&)> walk = [&](const std::vector<MenuItem>& level) {
            for (const MenuItem& m : level) {
                if (m.kind == K::separator) {
                    out += "| ";
                    continue;
                }
                out += std::string(m.text.begin(), m.text.end());
                if (m.symbol >= 0) out += "=" + symbol_text(m.symbol);
                if (m.kind == K::submenu) {
                    out += "[ ";
                    walk(m.items);
                    out += "]";
                }
                out += " ";
            }
        };
        walk(items);
        return out;
    };
    struct Row {
        const char* menu;
        bool given, bar, fits;
        const char* items;
    } rows[] = {
        {"[\"File\" [\"Open\" open --- \"Quit\" 'Quit] \"Help\" help \"Inert\" 42 3 \"Last\"]", true, true, true,
         "File[ Open=open | Quit=Quit ] Help=help Inert Last "},
        // a context menu: `popup` first, which is no entry
        {"[popup \"Cut\" cut \"More\" [\"Deep\" [\"Deeper\" d]]]", true, false, true,
         "Cut=cut More[ Deep[ Deeper=d ] ] "},
        // from the block's position; nothing for an empty one or another value
        {"next [\"Skipped\" \"Kept\" k]", true, true, true, "Kept=k "},
        {"[]", false, false, true, ""},
        {"\"File\"", false, false, true, ""},
        // a block holding itself, a nesting past the limit, too many entries
        {"m: copy [\"Loop\"] append/only m m m", true, true, false, ""},
        {"m: [\"Leaf\"] loop 64 [m: reduce [\"Sub\" m]] m", true, true, false, ""},
        {"m: copy [popup] loop 1000 [append m \"e\"] m", true, false, false, ""},
        {"m: copy [] loop 999 [append m \"e\"] head insert m [\"In\" [\"Sub\"]]", true, true, false, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.menu);
        rec.made.clear();
        test_eval((std::string("f: make face! [type: 'text] f/menu: do [") + r.menu + "] show-face f").c_str());
        ASSERT_EQ(rec.made.size(), 1u) << "only a window's bar raises";
        const MenuSpec& m = rec.made[0].spec.menu;
        EXPECT_EQ(m.given, r.given);
        EXPECT_EQ(m.bar, r.bar);
        EXPECT_EQ(m.fits, r.fits);
        EXPECT_EQ(flat(m.items), r.items);
    }
    EXPECT_EQ(molded("m: copy [] loop 999 [append m \"e\"] length? m"), "999");
    test_eval("m: copy [] loop 999 [append m \"e\"] f: make face! [type: 'window] f/menu: m show-face f");
    EXPECT_TRUE(rec.made.back().spec.menu.fits) << "999 entries fit";

    // A window's bar that cannot be made: the error comes before its view is
    // made, and before an update reaches the view (whose mask is given back).
    struct Raise {
        const char* menu;
        const char* id;
    } raises[] = {
        {"m: copy [\"Loop\"] append/only m m m", "too-deep"},
        {"m: [\"Leaf\"] loop 64 [m: reduce [\"Sub\" m]] m", "too-deep"},
        {"m: copy [] loop 1000 [append m \"e\"] m", "limit-hit"},
    };
    for (const Raise& r : raises) {
        SCOPED_TRACE(r.menu);
        rec.made.clear();
        rec.updated.clear();
        test_eval((std::string("w: make face! [type: 'window] w/menu: do [") + r.menu +
                   "] set/any 'made* try [system/view/platform/make-view w system/view/platform/make-null-handle 0]")
                      .c_str());
        EXPECT_EQ(molded("made*/id"), r.id);
        EXPECT_TRUE(rec.made.empty());
        test_eval("w/menu: none show-face w");
        test_eval((std::string("w/state/2: 0 w/menu: do [") + r.menu + "] w/text: \"t\" "
                   "set/any 'updated* try [system/view/platform/update-view w]")
                      .c_str());
        EXPECT_EQ(molded("updated*/id"), r.id);
        EXPECT_TRUE(rec.updated.empty());
        EXPECT_EQ(get_integer(test_eval("w/state/2")), int32_t(facet_bit(FACE_MENU) | facet_bit(FACE_TEXT)));
        // the same menu as a context menu, or on another face, raises nothing
        test_eval((std::string("w/state/2: 0 w/menu: head insert do [") + r.menu +
                   "] 'popup system/view/platform/update-view w")
                      .c_str());
        EXPECT_EQ(rec.updated.size(), 1u);
    }
    EXPECT_EQ(molded("made*/arg1"), "999");
    test_eval("m: w: made*: updated*: none");
}

// A back end that makes natives for fonts as a platform does: two handle
// values a font, counted, and the ones it was asked to free.
struct FontNativesSeen {
    uint32_t made = 0;
    std::vector<uint32_t> freed;  // the current-DPI handle of each freed pair
    uint32_t next = 0x100;
};
FontNativesSeen fonts_seen;

const Backend& font_making_backend() {
    static Backend b = [] {
        Backend t = recording_backend();
        t.make_font = [](const FontSpec& f, NewFontNatives* made) {
            EXPECT_TRUE(f.given);
            EXPECT_EQ(f.kept.font, 0u) << "natives are made only for a font that keeps none";
            ++fonts_seen.made;
            made->font = fonts_seen.next++;
            made->font_96 = fonts_seen.next++;
        };
        t.free_font = [](const FontNatives& n) {
            EXPECT_EQ(n.font_96, n.font + 1) << "a font's natives are freed together";
            fonts_seen.freed.push_back(n.font);
        };
        return t;
    }();
    return b;
}

// The view layer owns a font's natives and the faces using it: made once for
// every view of the font, handed to each, and freed with the last face that
// leaves it (by another font, or its view destroyed), never before.
TEST_F(ViewDescription, AFontsNativesAreMadeOnceSharedAndFreedWithItsLastFace) {
    select_backend(&font_making_backend());
    fonts_seen = FontNativesSeen{};
    test_eval("f1: make font! [size: 11] f2: make font! [size: 13] "
              "p: make face! [type: 'panel] show-face p "
              "x: make face! [type: 'text font: f1] y: make face! [type: 'field font: f1] "
              "z: make face! [type: 'text font: make para! []] "
              "p/pane: reduce [x y z] show-face x show-face y show-face z");
    EXPECT_EQ(fonts_seen.made, 1u);
    ASSERT_EQ(rec.made.size(), 4u);
    uint32_t one = rec.made[1].spec.font.kept.font;
    EXPECT_EQ(one, 0x100u);
    EXPECT_EQ(rec.made[2].spec.font.kept.font, one) << "the second face is given the natives the first made";
    EXPECT_EQ(rec.made[2].spec.font.kept.font_96, one + 1);
    EXPECT_FALSE(rec.made[3].spec.font.given) << "another kind of object is no font";
    EXPECT_TRUE(is_true("(length? head f1/parent) = 2"));
    EXPECT_TRUE(is_true("same? x first head f1/parent"));
    EXPECT_TRUE(is_true("all [handle? f1/state/1 handle? f1/state/3]"));

    struct Step {
        const char* change;
        uint32_t made;                // natives made so far
        std::vector<uint32_t> freed;  // natives freed so far
        const char* holds;            // what must hold after it
    } steps[] = {
        // y still uses f1: it stays
        {"x/font: f2 system/view/platform/update-view x", 2, {}, "block? f1/state"},
        // the last face leaves f1: its natives go and its `state` is none
        {"y/font: f2 system/view/platform/update-view y", 2, {0x100}, "none? f1/state"},
        // a face taking no font leaves its old one too, while another face keeps f2
        {"x/font: none system/view/platform/update-view x", 2, {0x100}, "block? f2/state"},
        // f1 taken again: made anew
        {"x/font: f1 system/view/platform/update-view x", 3, {0x100}, "(length? head f1/parent) = 1"},
        // views destroyed: every font left without faces goes, once
        {"system/view/platform/destroy-view p false", 3, {0x100, 0x104, 0x102},
         "all [none? f1/state none? f2/state]"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        test_eval(step.change);
        EXPECT_EQ(fonts_seen.made, step.made);
        EXPECT_EQ(fonts_seen.freed, step.freed);
        EXPECT_TRUE(is_true(step.holds));
    }
    test_eval("f1: f2: p: x: y: z: none");
}

// A new DPI: a font's natives made again once, handed back with the old ones
// for the back end to free after the views took the new; a face without a
// font! gets none.
TEST_F(ViewDescription, ADpiChangeRemakesAFontOnceAndHandsBackTheOldNatives) {
    select_backend(&font_making_backend());
    fonts_seen = FontNativesSeen{};
    test_eval("ft: make font! [] x: make face! [type: 'text font: ft] y: make face! [type: 'text font: ft] "
              "z: make face! [type: 'text] show-face x show-face y show-face z");
    uint32_t x = face_id_of(test_eval("x")), y = face_id_of(test_eval("y")), z = face_id_of(test_eval("z"));
    FontNatives old;
    FontNatives now = face_font_for_dpi(x, true, &old);
    EXPECT_EQ(old.font, 0x100u);
    EXPECT_EQ(old.font_96, 0x101u);
    EXPECT_EQ(now.font, 0x102u);
    now = face_font_for_dpi(y, false, &old);
    EXPECT_EQ(now.font, 0x102u) << "the second face takes what the first made";
    EXPECT_EQ(old.font, 0u);
    EXPECT_EQ(face_font_for_dpi(z, true, &old).font, 0u);
    EXPECT_EQ(face_font_for_dpi(0x7FFFF, true, &old).font, 0u) << "an id naming no face";
    EXPECT_EQ(fonts_seen.made, 2u);
    EXPECT_TRUE(fonts_seen.freed.empty()) << "the old natives are the back end's to free";
    EXPECT_EQ(handle_value(test_eval("ft/state/1")), 0x102u);
    test_eval("ft: x: y: z: none");
}

TEST_F(ViewDescription, ADestroyedViewIsNamedByItsWindowAndType) {
    test_eval("f: make face! [type: 'window] show-face f");
    uint32_t window = rec.next - 1;
    test_eval("system/view/platform/destroy-view f false");
    ASSERT_EQ(rec.destroyed.size(), 1u);
    EXPECT_EQ(rec.destroyed[0].spec.window, window);
    EXPECT_EQ(type_text(rec.destroyed[0].spec.type), "window");
    EXPECT_EQ(rec.destroyed[0].face_type, "window");
    EXPECT_TRUE(cell_is(test_eval("f/state"), T_NONE));
}

// The back end takes down every view under the face from a plain list: in
// tree order, each with the count of views under it; a face without a view
// (and what is under it) is left out, and a pane that holds its own owner
// is walked once.
TEST_F(ViewDescription, ADestroyedViewBringsTheViewsUnderItInTreeOrder) {
    test_eval("x: make face! [type: 'field] b: make face! [type: 'base] t: make face! [type: 'text]"
              "hidden: make face! [type: 'panel pane: reduce [make face! [type: 'base]]]"
              "q: make face! [type: 'panel pane: reduce [x]] p: make face! [type: 'panel pane: reduce [b q hidden]]"
              "w: make face! [type: 'window pane: reduce [p t]] append q/pane q "
              "foreach f reduce [w p b q x t] [show-face f]");
    test_eval("system/view/platform/destroy-view w false");
    ASSERT_EQ(rec.destroyed.size(), 1u);
    const std::vector<ViewSpec::Gone>& gone = rec.destroyed[0].spec.gone;
    struct Row { const char* face; const char* type; uint32_t below; } rows[] = {
        {"w", "window", 5}, {"p", "panel", 3}, {"b", "base", 0}, {"q", "panel", 1}, {"x", "field", 0}, {"t", "text", 0},
    };
    ASSERT_EQ(gone.size(), std::size(rows));
    for (size_t i = 0; i < gone.size(); ++i) {
        SCOPED_TRACE(rows[i].face);
        EXPECT_EQ(type_text(gone[i].type), rows[i].type);
        EXPECT_EQ(gone[i].below, rows[i].below);
    }
    for (const char* f : {"w", "p", "b", "q", "x", "t"})
        EXPECT_TRUE(cell_is(test_eval((std::string(f) + "/state").c_str()), T_NONE)) << f;
    test_eval("x: b: t: hidden: q: p: w: none");
}

// A button's image list is decided here: which pixels each entry is drawn
// from and the list's size; a cursor by its word or from an image's pixels.
TEST_F(ViewDescription, ButtonImagesAndCursorsComeAsPlainPixels) {
    // Top-down rows, one word a pixel: red green / blue white.
    test_eval("img: make image! 2x2 poke img 1 255.0.0 poke img 2 0.255.0 poke img 3 0.0.255 poke img 4 255.255.255 "
              "blue-img: make image! [3x1 0.0.255] empty-img: make image! 0x0");
    auto rgb = [](uint32_t p) { return p & 0xFFFFFF; };
    struct Row {
        const char* fields;
        int32_t width, height;
        std::vector<uint32_t> entries;
        std::vector<uint32_t> first_pixels;  // of each source
    } rows[] = {
        {"type: 'button image: img", 2, 2, {0}, {0xFF0000}},
        {"type: 'toggle image: reduce [img blue-img 'x]", 2, 2, {0, 1, 0, 0, 0, 0}, {0xFF0000, 0x0000FF}},
        // each state's own value, though the same image
        {"type: 'toggle image: reduce [blue-img img blue-img img blue-img img]", 3, 1, {0, 1, 2, 3, 4, 5},
         {0x0000FF, 0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF, 0xFF0000}},
        {"type: 'button image: reduce [blue-img 5x4]", 5, 4, {0}, {0x0000FF}},
        {"type: 'button image: empty-img", 0, 0, {}, {}},
        {"type: 'button image: reduce ['x img]", 0, 0, {}, {}},
        {"type: 'base image: img", 0, 0, {}, {}},  // a base paints its image itself
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fields);
        rec.made.clear();
        test_eval((std::string("f: make face! [") + r.fields + "] show-face f").c_str());
        ASSERT_EQ(rec.made.size(), 1u);
        const ViewSpec& v = rec.made[0].spec;
        EXPECT_EQ(v.image_width, r.width);
        EXPECT_EQ(v.image_height, r.height);
        EXPECT_EQ(v.image_entries, r.entries);
        ASSERT_EQ(v.image_sources.size(), r.first_pixels.size());
        for (size_t i = 0; i < r.first_pixels.size(); ++i) {
            ASSERT_FALSE(v.image_sources[i].pixels.empty());
            EXPECT_EQ(rgb(v.image_sources[i].pixels[0]), r.first_pixels[i]) << i;
        }
    }

    using C = ViewSpec::Cursor;
    struct CursorRow {
        const char* options;
        C cursor;
        bool accelerated = false;
    } cursors[] = {
        {"[cursor: hand]", C::hand, false},
        {"compose [cursor: I-beam accelerated: (true)]", C::i_beam, true},
        {"[accelerated: true]", C::none, false},  // the word, not the logic! value
        {"[cursor: resize-ew]", C::resize_we},     {"[cursor: resize-we]", C::resize_we},
        {"[cursor: resize-ns]", C::resize_ns},     {"[cursor: cross]", C::cross},
        {"[cursor: whatever]", C::arrow},          {"[cursor: 12 accelerated: 'yes]", C::none, false},
        {"[cursor]", C::none},                     {"'cursor", C::none},
        {"compose [cursor: (img)]", C::image},
    };
    for (const CursorRow& r : cursors) {
        SCOPED_TRACE(r.options);
        rec.made.clear();
        test_eval((std::string("f: make face! [type: 'base] f/options: ") + r.options + " show-face f").c_str());
        ASSERT_EQ(rec.made.size(), 1u);
        const ViewSpec& v = rec.made[0].spec;
        EXPECT_EQ(v.cursor, r.cursor);
        EXPECT_EQ(v.accelerated, r.accelerated);
        if (r.cursor != C::image) continue;
        ASSERT_EQ(v.cursor_image.width, 2u);
        ASSERT_EQ(v.cursor_image.height, 2u);
        std::vector<uint32_t> seen;
        for (uint32_t p : v.cursor_image.pixels) seen.push_back(rgb(p));
        EXPECT_EQ(seen, (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
    }

    // An image of no pixels makes no cursor: the error comes before the view
    // is made, and before an update reaches it (its mask given back).
    rec.made.clear();
    EXPECT_EQ(molded("e: try [system/view/platform/make-view make face! [type: 'base options: compose [cursor: (empty-img)]]"
                     " system/view/platform/make-null-handle 0] reduce [e/id image? e/arg1]"),
              "[invalid-arg true]");
    EXPECT_TRUE(rec.made.empty());
    rec.updated.clear();
    test_eval("f: make face! [type: 'base] show-face f f/state/2: 0 f/options: compose [cursor: (empty-img)] f/text: \"t\"");
    EXPECT_EQ(molded("e: try [system/view/platform/update-view f] e/id"), "invalid-arg");
    EXPECT_TRUE(rec.updated.empty());
    EXPECT_EQ(get_integer(test_eval("f/state/2")), int32_t(facet_bit(FACE_OPTIONS) | facet_bit(FACE_TEXT)));
    test_eval("img: blue-img: empty-img: f: e: none");
}

TEST(ViewDescriptionRules, ButtonImagesGiveOneEntryOrSixStates) {
    using K = ImageValue;
    const ImageValue img{K::image, 16, 12}, big{K::image, 32, 32}, sz{K::size, 24, 20}, none{K::other, 0, 0};
    struct Row {
        const char* what;
        std::vector<ImageValue> values;
        bool block;
        uint32_t entries;
        int32_t width, height;
        std::vector<uint32_t> source;  // for six entries
    } rows[] = {
        {"one image", {img}, false, 1, 16, 12, {}},
        {"a block of one image", {img}, true, 1, 16, 12, {}},
        {"an image and a size", {img, sz}, true, 1, 24, 20, {}},
        {"an image and a size of nothing", {img, K{K::size, 0, 5}}, true, 1, 16, 12, {}},
        {"two images", {img, big}, true, 6, 16, 12, {0, 1, 0, 0, 0, 0}},
        {"six images", {img, big, img, big, img, big}, true, 6, 16, 12, {0, 1, 2, 3, 4, 5}},
        {"states missing", {img, none, big, sz, none, big}, true, 6, 16, 12, {0, 0, 2, 0, 0, 5}},
        {"past six", {img, none, none, none, none, none, big}, true, 1, 16, 12, {}},
        {"no first image", {none, img}, true, 0, 0, 0, {}},
        {"an empty block", {}, true, 0, 0, 0, {}},
        {"an image of no pixels", {K{K::image, 0, 10}}, false, 0, 0, 0, {}},
    };
    for (const Row& r : rows) {
        ButtonImages b = button_images(r.values.data(), uint32_t(r.values.size()), r.block);
        EXPECT_EQ(b.entries, r.entries) << r.what;
        EXPECT_EQ(b.width, r.width) << r.what;
        EXPECT_EQ(b.height, r.height) << r.what;
        for (size_t i = 0; i < r.source.size(); ++i) EXPECT_EQ(b.source[i], r.source[i]) << r.what << " state " << i;
    }
}


}  // namespace
}  // namespace tev
