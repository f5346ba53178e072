// The draw dialect's text commands as the view layer describes them to a
// renderer, through the recording one (the Direct2D renderer takes the same
// rows in tests/gui-windows/win_d2d_test.cpp).
#include <gtest/gtest.h>
#include <string>
#include "interpreter/interpreter.h"
#include "runtime/errors.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"
#include "tests/view/text_commands.h"
#include "view/draw/draw_dialect.h"
#include "view/draw/recording_renderer.h"

namespace tev {
namespace {

TEST(TextCommands, EachTextCommandIsDescribedAsTheFaceSays) {
    test_evaluator_start();
    test_eval(text_commands::SETUP);
    for (const text_commands::Row& row : text_commands::ROWS) {
        StackScope scope;
        Cell* block = test_eval(row.block);
        RecordingRenderer r;
        uint32_t depth = frame_depth();
        Cell* mark = vstack.top;
        uint32_t error = 0;
        try {
            draw_commands(r, block, DrawOptions{});
        } catch (const LanguageThrow&) {
            frames_unwind_to(depth);
            vstack.top = mark;
            error = last_error_code();
        }
        EXPECT_EQ(error, row.raises ? err::script::draw_invalid.code : 0u) << row.name;
        std::string line;
        for (const std::string& call : r.calls())
            if (call.rfind("text ", 0) == 0) line = call;
        EXPECT_EQ(line, row.recorded) << row.name;
    }
}

// A rich-text face's layout is made once and handed over as kept until its
// text changes; a draw after the change gets the new one.
TEST(TextCommands, AKeptLayoutIsMadeAgainOnlyWhenTheTextChanges) {
    test_evaluator_start();
    test_eval(text_commands::SETUP);
    auto draw_once = [] {
        StackScope scope;
        RecordingRenderer r;
        draw_commands(r, test_eval("reduce ['text 0x0 tc-rich]"), DrawOptions{});
    };
    auto holds = [](const char* test) { return get_logic(test_eval(test)); };
    draw_once();
    test_eval("tc-first: tc-rich/handles/1");
    EXPECT_TRUE(holds("handle? tc-first"));
    draw_once();
    EXPECT_TRUE(holds("tc-first == tc-rich/handles/1"));
    EXPECT_TRUE(holds("tc-rich/handles/3 == \"Hi yo\""));
    test_eval("tc-rich/text: \"Other\"");
    draw_once();
    EXPECT_TRUE(holds("tc-rich/handles/3 == \"Other\""));
    EXPECT_TRUE(holds("tc-first == tc-rich/handles/1"));  // the same table slot holds the new layout
}

}  // namespace
}  // namespace tev
