// The native widgets' window-free rules: menu entry ids and their limit, the
// six button-state images, a tab page's box at scales 1.0 and 1.5, an
// area's tab stops.
#include <gtest/gtest.h>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>
#include "gui-windows/widget_rules.h"
#include "runtime/errors.h"
#include "tests/interpreter/reader.h"

namespace tev::gui_windows {
namespace {

TEST(WinWidgetRules, MenuEntriesAreNumberedOneTo999AndFoundByTheirId) {
    MenuEntries menus;
    EXPECT_EQ(menus.add(41), 1u);
    EXPECT_EQ(menus.add(-1), 2u);   // an entry that reports nothing still takes an id
    EXPECT_EQ(menus.add(77), 3u);
    EXPECT_EQ(menus.data_of(3), 77);  // the third entry, not the first
    EXPECT_EQ(menus.data_of(2), -1);
    for (uint32_t id : {0u, 4u, 1000u, 0xFFFFu}) EXPECT_EQ(menus.data_of(id), std::nullopt) << id;
    menus.clear();
    EXPECT_EQ(menus.add(5), 1u);
}

TEST(WinWidgetRules, TheThousandthMenuEntryIsAnError) {
    test_evaluator_start();
    MenuEntries menus;
    for (uint32_t i = 1; i <= MenuEntries::LAST_ID; ++i) ASSERT_EQ(menus.add(int32_t(i)), i);
    bool raised = false;
    try {
        menus.add(1000);
    } catch (const LanguageThrow&) {
        raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(menus.count(), MenuEntries::LAST_ID);
    EXPECT_EQ(menus.data_of(999), 999);
}

TEST(WinWidgetRules, ImagePixelsFitTheirTargetByTheNearestPixel) {
    // 3x2, rows 4 words apart (the fourth word of a row is padding).
    const uint32_t src[] = {0x11, 0x22, 0x33, 0xDEAD, 0x80445566, 0x55, 0x66, 0xDEAD};
    struct Row { const char* what; uint32_t w, h; std::vector<uint32_t> out; } rows[] = {
        {"same size", 3, 2, {0x11, 0x22, 0x33, 0x80445566, 0x55, 0x66}},
        {"doubled", 6, 4, {0x11, 0x11, 0x22, 0x22, 0x33, 0x33,  0x11, 0x11, 0x22, 0x22, 0x33, 0x33,
                           0x80445566, 0x80445566, 0x55, 0x55, 0x66, 0x66,
                           0x80445566, 0x80445566, 0x55, 0x55, 0x66, 0x66}},
        {"halved: centres", 1, 1, {0x55}},
        {"one row", 3, 1, {0x80445566, 0x55, 0x66}},
        {"no width", 0, 5, {}},
        {"no height", 5, 0, {}},
    };
    for (const Row& r : rows) EXPECT_EQ(fit_pixels(src, 4, 3, 2, r.w, r.h), r.out) << r.what;
    const uint32_t one = 0x7F0000FF;  // a 1x1 image keeps its alpha at any size
    EXPECT_EQ(fit_pixels(&one, 1, 1, 1, 2, 2), std::vector<uint32_t>(4, one));
    EXPECT_TRUE(fit_pixels(src, 4, 0, 2, 3, 3).empty());   // an image of no pixels
    EXPECT_TRUE(fit_pixels(nullptr, 0, 3, 2, 3, 3).empty());
    // Large sizes do not overflow the index arithmetic.
    EXPECT_EQ(fit_pixels(&one, 1, 1, 1, 65535, 1).size(), 65535u);
}

TEST(WinWidgetRules, TabPagesLieOverTheContentRectangle) {
    const PixelRect content{4, 24, 196, 146};  // a 200x150 control, tabs on top
    struct Row { double scale; PageBox box; } rows[] = {
        {1.0, {1, 23, 196, 125}},
        {1.5, {4 / 1.5, 16, 128, 122 / 1.5}},
        {2.0, {2, 12, 96, 61}},
        {0.0, {1, 23, 196, 125}},   // no scale: as 1.0
        {std::numeric_limits<double>::quiet_NaN(), {1, 23, 196, 125}},
    };
    for (const Row& r : rows) {
        PageBox b = tab_page_box(content, r.scale);
        EXPECT_DOUBLE_EQ(b.x, r.box.x) << r.scale;
        EXPECT_DOUBLE_EQ(b.y, r.box.y) << r.scale;
        EXPECT_DOUBLE_EQ(b.width, r.box.width) << r.scale;
        EXPECT_DOUBLE_EQ(b.height, r.box.height) << r.scale;
    }
    // A control too small for its tabs: no size, never a negative one.
    PageBox squeezed = tab_page_box({10, 30, 6, 20}, 1.5);
    EXPECT_EQ(squeezed.width, 0);
    EXPECT_EQ(squeezed.height, 0);
    PageBox extreme = tab_page_box({INT32_MIN, 0, INT32_MAX, 10}, 2.0);
    EXPECT_DOUBLE_EQ(extreme.width, (double(INT32_MAX) - INT32_MIN) / 2);
}

TEST(WinWidgetRules, ScrollerFieldsReachTheWindowsBarOrNothing) {
    ScrollerFields full;
    full.has_position = full.has_page = full.has_min = full.has_max = true;
    full.position = 7;
    full.page = 20;
    full.min = 1;
    full.max = 119;
    ScrollerFields no_page = full, no_max = full, no_min = full, inverted = full, across = full, hidden = full;
    no_page.has_page = false;
    no_max.has_max = false;
    no_min.has_min = false;
    inverted.max = -5;
    across.vertical = false;
    hidden.visible = false;
    using W = ScrollBarChange;
    struct Row { const char* what; int32_t field; ScrollerFields f; W::What change; int32_t a, b, c; bool vertical; } rows[] = {
        // a, b, c: the position; or min, max and page; or shown as 0/1
        {"position", 0, full, W::move, 7, 0, 0, true},
        {"page-size", 1, full, W::range, 1, 119, 20, true},
        {"max-size", 3, full, W::range, 1, 119, 20, true},
        {"max-size, horizontal", 3, across, W::range, 1, 119, 20, false},
        {"no page: none", 1, no_page, W::range, 1, 119, 0, true},
        {"no min-size: from 0", 3, no_min, W::range, 0, 119, 20, true},
        {"a top below the bottom", 3, inverted, W::range, 1, 1, 20, true},
        {"no max-size", 1, no_max, W::nothing, 0, 0, 0, true},
        {"min-size alone", 2, full, W::nothing, 0, 0, 0, true},
        {"shown", 4, full, W::show, 1, 0, 0, true},
        {"hidden", 4, hidden, W::show, 0, 0, 0, true},
        {"vertical?", 5, full, W::nothing, 0, 0, 0, true},
        {"parent", 6, full, W::nothing, 0, 0, 0, true},
        {"no field", -1, full, W::nothing, 0, 0, 0, true},
    };
    for (const Row& r : rows) {
        W c = scroll_bar_change(r.field, r.f);
        ASSERT_EQ(c.what, r.change) << r.what;
        if (c.what == W::nothing) continue;
        EXPECT_EQ(c.vertical, r.vertical) << r.what;
        if (c.what == W::move) {
            EXPECT_EQ(c.position, r.a) << r.what;
        }
        if (c.what == W::show) {
            EXPECT_EQ(c.shown, r.a == 1) << r.what;
        }
        if (c.what == W::range) {
            EXPECT_EQ(c.min, r.a) << r.what;
            EXPECT_EQ(c.max, r.b) << r.what;
            EXPECT_EQ(c.page, r.c) << r.what;
        }
    }
    ScrollerFields empty;  // a scroller of nones
    EXPECT_EQ(scroll_bar_change(0, empty).what, W::nothing);
}

TEST(WinWidgetRules, AnAreasTabStopIsItsTabsOptionInQuarterCharacters) {
    struct Row { std::optional<int32_t> tabs; int32_t units; } rows[] = {
        {std::nullopt, 16}, {1, 4}, {4, 16}, {8, 32}, {0, 16}, {-3, 16},
        {1000, 4000}, {1001, 4000}, {INT32_MAX, 4000},  // held where n x 4 cannot overflow
    };
    for (const Row& r : rows) EXPECT_EQ(area_tab_stop(r.tabs), r.units) << (r.tabs ? *r.tabs : -999);
}

}  // namespace
}  // namespace tev::gui_windows
