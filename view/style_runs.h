// The style runs of a rich-text face: the flat `data` block the rich-text
// dialect compiles (a range, then its attributes) read into plain runs over
// UTF-16 code units, ready for a platform's layout engine.
//
// A range pair! is 1-based start x length in characters; it is cut into the
// text before it is turned into code units, so a run never reaches past the
// text, whatever a script wrote. A value that is no attribute raises
// draw-invalid at its position in `data`.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "runtime/cell.h"
#include "view/draw/renderer.h"
#include "view/text_metrics.h"

namespace tev::view {

struct StyleRun {
    enum class Kind : uint8_t { color, font, size, bold, italic, underline, strike, backdrop };
    Kind kind = Kind::color;
    uint32_t start = 0, length = 0;  // code units
    CharRange chars;                 // the same range in characters
    DrawColor color;                 // color, backdrop
    std::string font;                // font: the family name, UTF-8
    double points = 0;               // size: in points, within 0 < points <= MAX_RUN_POINTS
};

// The largest font size a run takes; beyond it a size is as good as
// infinite and would only make the layout engine allocate for nothing.
constexpr double MAX_RUN_POINTS = 4096.0;

// A tuple! as a draw colour: red, green, blue, and transparency when it has
// a fourth component.
DrawColor tuple_draw_color(const Cell* tuple);

// The runs of `data` over `text` (both rooted; `data` of fewer than two
// values has none). A size that is not positive and finite is dropped.
std::vector<StyleRun> read_style_runs(const Cell* data, const Cell* text);

}  // namespace tev::view
