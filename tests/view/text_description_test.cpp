// Fonts, paragraphs and faces' text as the plain descriptions the back ends
// get, and the natives a back end made kept in the font (or released).
#include <gtest/gtest.h>
#include <string>
#include "datatypes/block.h"
#include "datatypes/handle.h"
#include "interpreter/interpreter.h"
#include "runtime/errors.h"
#include "runtime/handles.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"
#include "view/face_model.h"
#include "view/headless/headless.h"
#include "view/text_description.h"

namespace tev {
namespace {

using namespace view;

TEST(TextDescription, AFontIsDescribedAsEveryBackEndReadsIt) {
    test_evaluator_start();
    StackScope scope;
    using AA = FontSpec::AntiAlias;
    struct Row {
        const char* font;
        std::u32string name;
        int32_t size;
        bool bold, italic, underline, strike;
        int32_t angle;
        AA aa;
        bool has_color;
        uint32_t rgba;
    } rows[] = {
        {"make font! [name: \"Serif\" size: 12 style: 'bold]", U"Serif", 12, true, false, false, false, 0, AA::off, false, 0},
        // a block of any kind of word; a colour with transparency
        {"make font! [style: [italic underline strike] color: 1.2.3.4 angle: 90 anti-alias?: true]", U"", 0, false, true,
         true, true, 90, AA::on, true, 0x04030201u},
        {"make font! [size: 0 anti-alias?: 'ClearType color: 10.20.30 name: \"A\U0001F600\"]", U"A\U0001F600", 0, false,
         false, false, false, 0, AA::clear_type, true, 0x001E140Au},
        // no positive integer size, an unknown style word, a name that is no string
        {"make font! [size: -3 style: 'wavy name: 'Serif angle: 1.5]", U"", 0, false, false, false, false, 0, AA::off,
         false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.font);
        FontSpec f = font_spec_of(test_eval(r.font));
        EXPECT_TRUE(f.given);
        EXPECT_EQ(f.name, r.name);
        EXPECT_EQ(f.size, r.size);
        EXPECT_EQ(f.bold, r.bold);
        EXPECT_EQ(f.italic, r.italic);
        EXPECT_EQ(f.underline, r.underline);
        EXPECT_EQ(f.strike, r.strike);
        EXPECT_EQ(f.angle, r.angle);
        EXPECT_EQ(f.anti_alias, r.aa);
        EXPECT_EQ(f.has_color, r.has_color);
        if (r.has_color) {
            EXPECT_EQ(f.color.rgba, r.rgba);
        }
        EXPECT_EQ(f.kept.font, 0u);
        EXPECT_EQ(f.kept.format, -1);
    }
    EXPECT_FALSE(font_spec_of(test_eval("none")).given);
}

TEST(TextDescription, AParaIsDescribedWithWrappingOnUnlessFalse) {
    test_evaluator_start();
    StackScope scope;
    using A = ParaSpec::Align;
    using V = ParaSpec::VAlign;
    struct Row {
        const char* para;
        A align;
        V v_align;
        bool wrap;
    } rows[] = {
        {"make para! [align: 'center v-align: 'bottom wrap?: false]", A::center, V::bottom, false},
        {"make para! [align: 'RIGHT v-align: 'middle wrap?: none]", A::right, V::middle, true},
        {"make para! [align: 'left v-align: 'top wrap?: true]", A::left, V::top, true},
        {"make para! [align: 'sideways v-align: 3 wrap?: 'maybe]", A::other, V::other, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.para);
        ParaSpec p = para_spec_of(test_eval(r.para));
        EXPECT_TRUE(p.given);
        EXPECT_EQ(p.align, r.align);
        EXPECT_EQ(p.v_align, r.v_align);
        EXPECT_EQ(p.wrap, r.wrap);
    }
    EXPECT_FALSE(para_spec_of(test_eval("12")).given);
}

TEST(TextDescription, AFacesTextIsDescribedByItsKindWithItsBoxAndRuns) {
    test_evaluator_start();
    StackScope scope;
    struct Row {
        const char* face;
        TextSpec::Kind kind;
        double width, height;
    } rows[] = {
        {"make face! [type: 'button text: \"Go\" size: 80x20]", TextSpec::Kind::widget, 80, 20},
        {"make face! [type: 'base text: \"Go\" size: (10.5, 7.0)]", TextSpec::Kind::painted, 10.5, 7},
        {"make face! [type: 'panel text: \"Go\" size: 'big]", TextSpec::Kind::painted, 0, 0},
        {"make face! [type: 'window text: \"Go\"]", TextSpec::Kind::painted, 0, 0},
        {"make face! [type: 'rich-text text: \"Go\" size: 30x40]", TextSpec::Kind::rich, 30, 40},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.face);
        Cell* face = test_eval(r.face);
        EXPECT_EQ(text_kind_of(face), r.kind);
        TextSpec t = text_spec_of(face, nullptr, r.kind);
        EXPECT_EQ(t.text, U"Go");
        EXPECT_EQ(t.width, r.width);
        EXPECT_EQ(t.height, r.height);
        EXPECT_EQ(t.window, 0u);
        EXPECT_FALSE(t.font.given);
        EXPECT_FALSE(t.para.given);
    }
    Cell* rich = test_eval(
        "make face! [type: 'rich-text text: \"ab^/c\" data: [1x2 bold] font: make font! [size: 20]"
        " para: make para! [align: 'right] extra: none]");
    TextSpec t = text_spec_of(rich, nullptr, TextSpec::Kind::rich);
    EXPECT_EQ(t.text, U"ab\nc");
    EXPECT_TRUE(t.font.given);
    EXPECT_EQ(t.font.size, 20);
    EXPECT_EQ(t.para.align, ParaSpec::Align::right);
    ASSERT_EQ(t.runs.size(), 1u);
    EXPECT_EQ(t.runs[0].kind, StyleRun::Kind::bold);
    // measured as painted text, the runs are not read: bad data raises only in a rich layout
    Cell* bad = test_eval("make face! [type: 'rich-text text: \"ab\" data: [1x2 12:00]]");
    EXPECT_TRUE(text_spec_of(bad, nullptr, TextSpec::Kind::painted).runs.empty());
    EXPECT_EQ(test_error("rt: make face! [type: 'rich-text text: \"ab\" data: [1x2 12:00]]"
                         " system/view/platform/text-box-metrics rt 1 0"),
              err::script::draw_invalid.code);
}

// A made native released by its kind's routine, counted.
int released = 0;
void count_release(void*) { ++released; }

TEST(TextDescription, NativesMadeForAFontAreKeptInItsStateOrReleased) {
    test_evaluator_start();
    StackScope scope;
    static uint32_t kind = handle_registry_add("test-format", count_release);
    static int dummy = 0;
    NewFontNatives made;
    made.font = 0x1234;
    made.font_96 = 0x5678;
    made.format = &dummy;
    made.format_kind = kind;
    released = 0;
    {
        StackScope inner;
        keep_font_natives(test_eval("keep-font: make font! [size: 10]"), made);
        EXPECT_EQ(released, 0);
        FontSpec f = font_spec_of(test_eval("keep-font"));
        EXPECT_EQ(f.kept.font, 0x1234u);
        EXPECT_EQ(f.kept.font_96, 0x5678u);
        ASSERT_GE(f.kept.format, 0);
        EXPECT_EQ(handle_table_pointer(f.kept.format), &dummy);
        // kept while the font is: a collection leaves it in the table
        test_eval("recycle");
        EXPECT_EQ(released, 0);
        EXPECT_EQ(font_spec_of(test_eval("keep-font")).kept.format, f.kept.format);
        // an object with no `state` to keep it in: the format is released at once
        keep_font_natives(test_eval("make object! [size: 10]"), made);
        EXPECT_EQ(released, 1);
    }
    // the font gone, the collector releases what it kept
    test_eval("keep-font: none recycle");
    EXPECT_EQ(released, 2);
}

// A back end whose fonts keep natives: it answers update-font with new
// ones for every facet but the colour, and says what it was given.
FontNatives given_kept;
bool replacing_update_font(const FontSpec& font, int32_t facet, NewFontNatives* made) {
    given_kept = font.kept;
    if (facet == FONT_COLOR) return false;
    made->font = font.kept.font + 1;
    made->font_96 = font.kept.font_96 + 1;
    return true;
}

TEST(TextDescription, UpdateFontKeepsOnlyTheNativesTheBackEndMadeAnew) {
    test_evaluator_start();
    StackScope scope;
    const Backend* before = &backend();
    Backend fake = *headless::backend_table();
    fake.update_font = replacing_update_font;
    select_backend(&fake);
    static int format = 0;
    NewFontNatives first;
    first.font = 0x10;
    first.font_96 = 0x20;
    first.format = &format;
    first.format_kind = handle_registry_add("test-kept-format", [](void*) {});
    Cell* font = test_eval("updated-font: make font! [size: 10]");
    keep_font_natives(font, first);
    ASSERT_GE(font_spec_of(font).kept.format, 0);
    // the colour: nothing is made from it, the natives stay
    test_eval("system/view/platform/update-font updated-font 4");
    FontSpec kept = font_spec_of(test_eval("updated-font"));
    EXPECT_EQ(kept.kept.font, 0x10u);
    EXPECT_GE(kept.kept.format, 0);
    // the size: the back end is given what the font keeps; only its new natives stay
    test_eval("system/view/platform/update-font updated-font 1");
    EXPECT_EQ(given_kept.font, 0x10u);
    EXPECT_EQ(given_kept.font_96, 0x20u);
    FontSpec fresh = font_spec_of(test_eval("updated-font"));
    EXPECT_EQ(fresh.kept.font, 0x11u);
    EXPECT_EQ(fresh.kept.font_96, 0x21u);
    EXPECT_EQ(fresh.kept.format, -1);
    select_backend(before);
    // the dropped format swept now, so that later tests count only their own handles
    test_eval("updated-font: none recycle");
}

}  // namespace
}  // namespace tev
