// The face model: faces, fonts, paragraphs and scrollers read by their
// generated positions, objects laid out otherwise read by word, and the
// change-mask bits the Tev side has from the same list.
#include <gtest/gtest.h>
#include <string>
#include "datatypes/string.h"
#include "interpreter/interpreter.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"
#include "view/face_model.h"

namespace tev {
namespace {

using namespace view;

std::string text_of(const Cell* v) { return v && cell_is(v, T_STRING) ? string_to_utf8(v) : "<not a string>"; }

bool is_word(const Cell* v, const char* spelling) { return v && cell_is(v, T_WORD) && word_spelled(v, spelling); }

TEST(FaceModel, EveryPrototypeHoldsItsFieldsWhereTheModelReadsThem) {
    test_evaluator_start();
    StackScope scope;
    test_eval("face!");  // the GUI's sections are made on first use
    const char* wrong = nullptr;
    EXPECT_TRUE(prototype_fields_hold(&wrong)) << (wrong ? wrong : "");
}

TEST(FaceModel, AFaceFromThePrototypeAndAHandMadeOneReadTheSameFacets) {
    test_evaluator_start();
    StackScope scope;
    // The hand-made object holds the words in another order, and lacks most.
    const char* sources[] = {
        "make face! [type: 'button text: \"Go\" offset: 3x4]",
        "make object! [offset: 3x4 text: \"Go\" type: 'button]",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        Cell* face = test_eval(source);
        EXPECT_TRUE(is_word(face_field(face, FACE_TYPE), "button"));
        EXPECT_EQ(text_of(face_field(face, FACE_TEXT)), "Go");
        const Cell* offset = face_field(face, FACE_OFFSET);
        ASSERT_TRUE(offset && cell_is(offset, T_PAIR));
        EXPECT_TRUE(face_type_is(face, "button"));
        EXPECT_FALSE(face_type_is(face, "field"));
        Cell state;
        EXPECT_FALSE(face_state(face, &state));
    }
    Cell* bare = test_eval("make object! [name: \"x\"]");
    EXPECT_EQ(face_field(bare, FACE_TEXT), nullptr);
    Cell* number = test_eval("12");
    EXPECT_EQ(face_field(number, FACE_TYPE), nullptr);
}

TEST(FaceModel, FontsParasAndScrollersReadByTheirOwnPositions) {
    test_evaluator_start();
    StackScope scope;
    Cell* font = test_eval("make font! [name: \"Serif\" size: 12]");
    EXPECT_EQ(text_of(font_field(font, FONT_NAME)), "Serif");
    EXPECT_TRUE(is_font(font));
    Cell* para = test_eval("make para! [align: 'right]");
    EXPECT_TRUE(is_word(para_field(para, PARA_ALIGN), "right"));
    EXPECT_FALSE(is_font(para));  // a para in a face's `font` facet is no font
    Cell* scroller = test_eval("make scroller! [position: 7]");
    const Cell* position = scroller_field(scroller, SCROLLER_POSITION);
    ASSERT_TRUE(position && cell_is(position, T_INTEGER));
    EXPECT_EQ(get_integer(position), 7);
}

TEST(FaceModel, AFaceTypesOwnFieldsComeAfterThePrototypes) {
    test_evaluator_start();
    StackScope scope;
    Cell* face = test_eval("make face! [type: 'scroller steps: 5 handles: [x]]");
    const Cell* steps = face_extra_field(face, 0u);
    ASSERT_TRUE(steps && cell_is(steps, T_INTEGER));
    EXPECT_EQ(get_integer(steps), 5);
    const Cell* handles = face_extra_named(face, "handles");
    EXPECT_TRUE(handles && cell_is(handles, T_BLOCK));
    Cell* plain = test_eval("make face! [type: 'base]");
    EXPECT_EQ(face_extra_field(plain, 0u), nullptr);
    EXPECT_EQ(face_extra_named(plain, "handles"), nullptr);
}

// The Tev side's bits come from the same list: a facet whose bit differed
// would mark one facet changed and have the back end update another.
TEST(FaceModel, TheTevSidesFacetBitsAreTheModels) {
    test_evaluator_start();
    StackScope scope;
    test_eval("face!");
    Cell* count = test_eval("gui-ctx/facet-count");
    ASSERT_TRUE(cell_is(count, T_INTEGER));
    EXPECT_EQ(get_integer(count), FACE_FIELD_COUNT);
    for (int n = 0; n < FACE_FIELD_COUNT; ++n) {
        std::string word = face_field_names[n];
        if (word.back() == '*') continue;  // the handlers have a bit but no name
        SCOPED_TRACE(word);
        Cell* bit = test_eval(("gui-ctx/facet-bits/" + word).c_str());
        ASSERT_TRUE(cell_is(bit, T_INTEGER));
        EXPECT_EQ(uint32_t(get_integer(bit)), facet_bit(FaceField(n)));
    }
}

}  // namespace
}  // namespace tev
