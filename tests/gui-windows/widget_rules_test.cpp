// The native widgets' window-free rules: menu entry ids and their limit, the
// six button-state images, and a tab page's box at scales 1.0 and 1.5.
#include <gtest/gtest.h>
#include <cstdint>
#include <limits>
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

TEST(WinWidgetRules, ButtonImagesGiveOneEntryOrSixStates) {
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

}  // namespace
}  // namespace tev::gui_windows
