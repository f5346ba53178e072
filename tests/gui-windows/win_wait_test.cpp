// `wait` on real windows (Windows build, run under Wine with a virtual X
// server): the event loop runs for the whole wait, so what is typed while a
// script waits reaches its field in order and a face's timer ticks; one pass
// of `do-events/no-wait` dispatches everything pending.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <string>
#include "gui-windows/win_backend.h"
#include "tests/gui-windows/win_screens.h"
#include "tests/gui-windows/win_test_support.h"
#include "view/backend.h"

namespace tev::gui_windows {
namespace {

using namespace wintest;

class WinWait : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STREQ(view::backend().name, "windows");
        ensure_window_layer();
        test_eval("unview/all");
        // A field to type into, and a face whose timer counts its ticks.
        test_eval(
            "ww-ticks: 0 "
            "ww: layout [wf: field 120 base 20x20 rate 50 on-time [ww-ticks: ww-ticks + 1]] "
            "ww/offset: 40x40 view/no-wait ww");
        field = hwnd_of("wf");
        ASSERT_TRUE(field);
    }
    void TearDown() override {
        test_eval("unview/all");
        pump(50);
    }
    HWND field = nullptr;
};

// Keys typed from elsewhere while the script's thread waits in `wait`.
struct Typist {
    HWND to;
    const wchar_t* keys;
};

DWORD WINAPI type_later(LPVOID arg) {
    auto* typist = static_cast<Typist*>(arg);
    Sleep(200);
    for (const wchar_t* k = typist->keys; *k; ++k) PostMessageW(typist->to, WM_CHAR, *k, 1);
    return 0;
}

TEST_F(WinWait, KeysTypedDuringAWaitReachTheFieldInOrderAndTimersTick) {
    Typist typist{field, L"typed"};
    HANDLE thread = CreateThread(nullptr, 0, type_later, &typist, 0, nullptr);
    ASSERT_TRUE(thread);
    test_eval("wait 1.0");
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(eval_mold("wf/text"), "\"typed\"");
    // Fifty a second for a second: a loop that ran only after the sleep would count one at most.
    EXPECT_GE(std::atoi(eval_mold("ww-ticks").c_str()), 3) << eval_mold("ww-ticks");
}

TEST_F(WinWait, OnePassWithoutWaitingDispatchesEverythingPending) {
    test_eval("do-events/no-wait");
    for (const wchar_t* k = L"abc"; *k; ++k) PostMessageW(field, WM_CHAR, *k, 1);
    test_eval("do-events/no-wait");
    EXPECT_EQ(eval_mold("wf/text"), "\"abc\"");
    for (const wchar_t* k = L"de"; *k; ++k) PostMessageW(field, WM_CHAR, *k, 1);
    test_eval("wait 0");
    EXPECT_EQ(eval_mold("wf/text"), "\"abcde\"");
}

}  // namespace
}  // namespace tev::gui_windows
#endif
