// The choice of the console's front end and the caret blink period's reading.
#include <gtest/gtest.h>
#include <vector>
#include "startup/front_end.h"

namespace tev {
namespace {

using os::OutputKind;

TEST(FrontEnd, WindowUnlessOutputIsKeptOrReadOrASwitchSaysOtherwise) {
    struct Case {
        std::vector<const char*> args;
        OutputKind out;
        bool gui_present;
        FrontEnd expected;
    };
    const Case cases[] = {
        {{"tev"}, OutputKind::terminal, true, FrontEnd::gui},
        {{"tev"}, OutputKind::none, true, FrontEnd::gui},  // started from the desktop
        {{"tev"}, OutputKind::file, true, FrontEnd::text},
        {{"tev"}, OutputKind::pipe, true, FrontEnd::text},
        {{"tev", "s.tev"}, OutputKind::pipe, true, FrontEnd::text},
        {{"tev", "--gui", "s.tev"}, OutputKind::pipe, true, FrontEnd::gui},
        {{"tev", "--catch", "--gui"}, OutputKind::file, true, FrontEnd::gui},
        {{"tev", "--text"}, OutputKind::terminal, true, FrontEnd::text},
        {{"tev", "--text", "--gui"}, OutputKind::terminal, true, FrontEnd::text},  // the first one decides
        // the script's own arguments are not the program's switches
        {{"tev", "s.tev", "--gui"}, OutputKind::pipe, true, FrontEnd::text},
        {{"tev", "s.tev", "--text"}, OutputKind::terminal, true, FrontEnd::gui},
        {{"tev", "--", "--gui"}, OutputKind::pipe, true, FrontEnd::text},
        // a program without the GUI console (the host) has only text
        {{"tev", "--gui"}, OutputKind::terminal, false, FrontEnd::text},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = c.args;
        argv.push_back(nullptr);
        EXPECT_EQ(choose_front_end(int(c.args.size()), argv.data(), c.gui_present, c.out), c.expected)
            << c.args.size() << " args, output kind " << int(c.out);
    }
}

TEST(FrontEnd, CaretBlinkPeriodReadsTheSystemsNeverAsMinusOne) {
    EXPECT_EQ(os::caret_blink_from_system(0), 0);
    EXPECT_EQ(os::caret_blink_from_system(530), 530);
    EXPECT_EQ(os::caret_blink_from_system(0xFFFFFFFFu), -1);
    EXPECT_EQ(os::caret_blink_from_system(0x80000000u), -1);
}

}  // namespace
}  // namespace tev
