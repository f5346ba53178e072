// A test fixture for faces shown in real windows under Wine: the window
// layer up, changes synced at once, every window gone after each test.
#pragma once
#ifdef _WIN32
#include <gtest/gtest.h>
#include "gui-windows/win_backend.h"
#include "tests/gui-windows/win_screens.h"
#include "tests/interpreter/reader.h"
#include "view/backend.h"

namespace tev::gui_windows::wintest {

class ShownFacesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STREQ(view::backend().name, "windows");
        ensure_window_layer();
        test_eval("system/view/auto-sync?: true");
    }
    void TearDown() override {
        test_eval("unview/all");
        pump(100);
    }
};

}  // namespace tev::gui_windows::wintest
#endif
