// The GUI console's window under Wine, launched in this process with the
// console engine's loop left out (it would wait for typed lines) and the
// print hooks left uninstalled (they would outlive the test): dark mode taken
// from the configuration file.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "gui-windows/win_backend.h"
#include "tests/gui-windows/win_screens.h"
#include "tests/gui-windows/win_test_support.h"
#include "tests/interpreter/reader.h"
#include "view/backend.h"

namespace tev::gui_windows {
namespace {

using namespace wintest;

class WinConsole : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STREQ(view::backend().name, "windows");
        ensure_window_layer();
        test_eval("console-test-cache: rejoin [what-dir %console-test-cache/]"
                  "attempt [delete console-test-cache/Tev-Console/console-cfg.tev]"
                  "console-test-saved: reduce [:ask :system/console/report-error :system/console/_save-cfg"
                  "  :system/console/launch :gui-console-ctx/add-gui-print system/options/cache]");
    }
    void TearDown() override {
        close_console();
        EXPECT_EQ(eval_mold("either error? set/any 'e try [system/console/gui?: false"
                            " set 'ask pick console-test-saved 1"
                            " system/console/report-error: pick console-test-saved 2"
                            " system/console/_save-cfg: pick console-test-saved 3"
                            " system/console/launch: pick console-test-saved 4"
                            " gui-console-ctx/add-gui-print: pick console-test-saved 5"
                            " system/options/cache: pick console-test-saved 6 'ok] [form :e] ['ok]"),
                  "ok");
        pump(100);
    }
    // The console takes its window out of the screen's pane (so a script's
    // `unview/all` leaves it open): put it back, then close every window, so
    // no console outlives its test.
    void close_console() {
        test_eval("foreach s system/view/screens [s/pane: head s/pane] unview/all");
        pump(100);
    }
    // Opens the console window with a configuration file of `cfg` (none: the defaults).
    void launch(const std::string& cfg) {
        std::string code = "system/options/cache: console-test-cache  make-dir/deep rejoin [console-test-cache %Tev-Console/]";
        if (!cfg.empty()) code += " write console-test-cache/Tev-Console/console-cfg.tev {Tev []^/" + cfg + "}";
        code += " system/console/launch: does [0]  gui-console-ctx/add-gui-print: does []"
                " saved-args: system/script/args  system/script/args: \"\""
                " gui-console-ctx/launch  system/script/args: saved-args";
        // The error's text, when launching raises, is the failure's message.
        ASSERT_EQ(eval_mold(("either error? set/any 'e try [" + code + " 'ok] [form :e] ['ok]").c_str()), "ok");
        pump(200);
    }
};

// Dark mode from the configuration: the platform is asked for the window and
// the console face, and the console's horizontal bar is hidden in both modes.
TEST_F(WinConsole, DarkModeComesFromTheConfiguration) {
    for (const char* mode : {"true", "false"}) {
        launch(std::string("dark-mode?: ") + mode);
        HWND con = hwnd_of("gui-console-ctx/console");
        ASSERT_NE(con, nullptr);
        EXPECT_EQ(eval_mold("gui-console-ctx/cfg/dark-mode?"), mode);
        SCROLLBARINFO bar{};
        bar.cbSize = sizeof bar;
        ASSERT_TRUE(GetScrollBarInfo(con, OBJID_HSCROLL, &bar));
        EXPECT_TRUE(bar.rgstate[0] & STATE_SYSTEM_INVISIBLE) << mode << ": no horizontal bar on the console";
        // What the system does with the theme is its own (Wine keeps the
        // light one); the call must reach the window and succeed.
        EXPECT_EQ(eval_mold((std::string("system/view/platform/set-dark-mode gui-console-ctx/console ") + mode).c_str()),
                  "true");
        close_console();
    }
}

}  // namespace
}  // namespace tev::gui_windows
#endif
