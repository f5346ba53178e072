// The scroll and wheel words of live events, as every back end reads them.
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include "view/event_words.h"

namespace tev {
namespace {

TEST(EventWords, ScrollCodesGiveTheirWordOnEitherBar) {
    struct Row { uint32_t code; const char* vertical; const char* horizontal; } rows[] = {
        {0, "up", "left"},          {1, "down", "right"},  {2, "page-up", "page-left"},
        {3, "page-down", "page-right"}, {5, "track", "track"},
        {4, "end", "end"},          {8, "end", "end"},     {6, "end", "end"},  {0xFFFFFFFF, "end", "end"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(std::string(view::scroll_key_word(r.code, false)), r.vertical) << r.code;
        EXPECT_EQ(std::string(view::scroll_key_word(r.code, true)), r.horizontal) << r.code;
    }
}

TEST(EventWords, WheelDeltasAreNotchesOf120AndWrappedOnesComeBack) {
    struct Row { int32_t delta; double notches; } rows[] = {
        {120, 1}, {-240, -2}, {60, 0.5}, {0, 0},
        {24000, 200}, {-24000, -200},            // the largest taken as they are
        {24120, (24120 - 30720) / 120.0},        // wrapped: brought back
        {-24120, (-24120 + 30720) / 120.0},
    };
    for (const Row& r : rows) EXPECT_DOUBLE_EQ(view::wheel_notches(r.delta), r.notches) << r.delta;
}

}  // namespace
}  // namespace tev
