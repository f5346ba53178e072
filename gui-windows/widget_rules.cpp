// The native widgets' window-free rules: see widget_rules.h.
#include "gui-windows/widget_rules.h"
#include <algorithm>
#include "runtime/errors.h"

namespace tev::gui_windows {

// ------------------------------------------------------------------ menu entries

uint32_t MenuEntries::add(int32_t data) {
    // Ids are 1-based: the check runs before the push, so after it the vector's size is the new
    // entry's id. The first entry gets 1, the LAST_ID-th gets LAST_ID, and the next call raises
    // instead of adding.
    if (data_.size() >= LAST_ID) raise_error_int(err::internal::limit_hit, LAST_ID);
    data_.push_back(data);
    return uint32_t(data_.size());
}

std::optional<int32_t> MenuEntries::data_of(uint32_t id) const {
    // Id 0 and any id past the count give nothing; id 1 reads data_[0].
    if (id < 1 || id > data_.size()) return std::nullopt;
    return data_[id - 1];
}

// ------------------------------------------------------------------ button images

std::vector<uint32_t> fit_pixels(const uint32_t* source, uint32_t stride, uint32_t source_width,
                                 uint32_t source_height, uint32_t width, uint32_t height) {
    std::vector<uint32_t> out;
    // A null source or any zero size gives an empty vector rather than a zero-sized image.
    if (!source || source_width == 0 || source_height == 0 || width == 0 || height == 0) return out;
    out.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        // The centre of each target pixel, in source pixels.
        uint32_t sy = uint32_t((uint64_t(y) * 2 + 1) * source_height / (uint64_t(height) * 2));
        // Rows are `stride` words apart, not `source_width`. Example: height 2 over 5 source rows
        // picks row 1*5/4 = 1 for y 0 and row 3*5/4 = 3 for y 1. The 64-bit products keep large
        // sizes from overflowing.
        const uint32_t* row = source + size_t(sy) * stride;
        for (uint32_t x = 0; x < width; ++x)
            out[size_t(y) * width + x] = row[(uint64_t(x) * 2 + 1) * source_width / (uint64_t(width) * 2)];
    }
    return out;
}

// ------------------------------------------------------------------ tab pages

PageBox tab_page_box(PixelRect content, double scale) {
    // The differences are taken in 64 bits, so right - left cannot overflow, and an inverted side
    // clamps to 0.
    double width = std::max<int64_t>(0, int64_t(content.right) - content.left);
    double height = std::max<int64_t>(0, int64_t(content.bottom) - content.top);
    // Written as !(scale > 0) so that NaN also falls back to 1.0.
    if (!(scale > 0)) scale = 1.0;
    // Example: content (10, 20, 110, 70) at scale 1.0 gives x 7, y 19, width 104, height 53.
    if (scale == 1.0) return {double(content.left - 3), double(content.top - 1), width + 4, height + 3};
    return {content.left / scale, content.top / scale, width / scale, height / scale};
}

// ------------------------------------------------------------------ window scroll bars

ScrollBarChange scroll_bar_change(int32_t field, const ScrollerFields& f) {
    ScrollBarChange c;
    c.vertical = f.vertical;
    // Field 2 (min-size) and field 5 fall to the default and change nothing.
    switch (field) {
    case 0:
        if (!f.has_position) break;
        c.what = ScrollBarChange::move;
        c.position = f.position;
        break;
    case 1: case 3:
        // Without a top end there is no range to set; a missing page is none.
        if (!f.has_max) break;
        c.what = ScrollBarChange::range;
        c.min = f.has_min ? f.min : 0;
        // A top end below the bottom is raised to it. Min 10 with max 5 gives the range 10 to 10.
        c.max = std::max(c.min, f.max);
        c.page = f.has_page ? std::max(0, f.page) : 0;
        break;
    case 4:
        c.what = ScrollBarChange::show;
        c.shown = f.visible;
        break;
    default: break;
    }
    return c;
}

// ------------------------------------------------------------------ area tab stops

int32_t area_tab_stop(std::optional<int32_t> tabs) {
    constexpr int32_t most = 1000;
    // Example: tabs 3 gives 12, and tabs 5000 gives 4000.
    if (!tabs || *tabs < 1) return 16;
    return std::min(*tabs, most) * 4;
}

}  // namespace tev::gui_windows
