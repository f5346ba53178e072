// The draw dialect's fuzzing vocabulary, shared by the libFuzzer target (the
// recording renderer) and the seeded run through the Direct2D renderer under
// Wine: each byte picks one token (commands, argument words, points, numbers,
// colours, images, fonts, nested blocks), and brackets are kept balanced.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tev::draw_fuzz {

inline constexpr const char* TOKENS[] = {
    // commands
    "pen", "fill-pen", "line-width", "line-join", "line-cap", "line-pattern", "anti-alias", "font", "line",
    "triangle", "polygon", "box", "circle", "ellipse", "arc", "curve", "spline", "text", "image", "shadow",
    "clip", "shape", "rotate", "scale", "translate", "skew", "transform", "matrix", "reset-matrix",
    "invert-matrix", "push",
    // shape commands, plain and relative
    "move", "hline", "vline", "curv", "qcurve", "qcurv", "close", "'move", "'line", "'arc", "'curve", "'qcurv",
    // argument words
    "off", "linear", "radial", "diamond", "pattern", "bitmap", "pad", "repeat", "reflect", "tile", "flip-x",
    "flip-y", "flip-xy", "clamp", "miter", "miter-bevel", "round", "bevel", "flat", "square", "closed", "inset",
    "border", "crop", "sweep", "large", "replace", "intersect", "union", "xor", "exclude", "'pen", "'fill-pen",
    "'box", "unknown",
    // values
    "0x0", "10x10", "50x50", "-5x7", "3x0", "0x3", "(1.5, 2.5)", "(0.0, 0.0)", "0", "1", "2", "-1", "7", "360",
    "270", "0.2", "0.5", "-0.5", "1e10", "1.#INF", "-1.#INF", "1.#NaN", "(1.#INF, 0.0)", "50%", "red", "blue", "0.0.0", "1.2.3.4", "255.255.255.255", "\"txt\"",
    "#\"c\"", "img", "f", "rt", "o", "here:", "none", "[1 0 0 1 0 0]", "[1 2 3 4 5]",
    "[", "]", "[", "]", "[", "]",
};
inline constexpr size_t TOKEN_COUNT = sizeof TOKENS / sizeof TOKENS[0];
inline constexpr size_t MAX_TOKENS = 300;
inline constexpr int MAX_DEPTH = 40;

// What the tokens name: an image, a font, a rich-text face and a plain object.
inline constexpr const char* SETUP =
    "img: make image! 3x3 "
    "f: make object! [name: \"x\" size: 10 style: none angle: 0 color: none anti-alias?: false "
    "shadow: none state: none parent: none] "
    "rt: make object! [type: 'rich-text size: 10x10 text: \"a\" data: none para: none font: none "
    "tabs: none line-spacing: none handles: none] "
    "o: make object! [name: 1]";

// The source text of a command block, a token per byte.
inline std::string block_text(const uint8_t* data, size_t size) {
    std::string text;
    int depth = 0;
    for (size_t i = 0; i < size && i < MAX_TOKENS; ++i) {
        const char* t = TOKENS[data[i] % TOKEN_COUNT];
        if (t[0] == '[' && !t[1]) {
            if (depth == MAX_DEPTH) continue;
            ++depth;
        }
        if (t[0] == ']' && !t[1]) {
            if (depth == 0) continue;
            --depth;
        }
        text += t;
        text += ' ';
    }
    while (depth-- > 0) text += "] ";
    return text;
}

}  // namespace tev::draw_fuzz
