// libFuzzer target: the draw dialect over random command blocks built from its
// own vocabulary (commands, argument words, points, numbers, colours, images,
// fonts, nested blocks), drawn through the recording renderer. Built by the
// TEV_FUZZ option (clang).
//
// Byte 0: bit 0 the collector's torture mode, bit 1 system/view/silent? (then
// nothing may be raised at all), bit 2 the block appended into itself, bit 3 a
// window target (else an image), bit 4 the calls written down and read back
// as a block. Every further byte is one token. The only errors allowed are
// draw-invalid and draw-infinite; every drawing must end with its state saves
// balanced, and its calls must read back.
#include <cstddef>
#include <cstdint>
#include <string>
#include "datatypes/block.h"
#include "tests/fuzz/fuzz_setup.h"
#include "view/draw/draw_dialect.h"
#include "view/draw/recording_renderer.h"

using namespace tev;

namespace {

const char* const tokens[] = {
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
constexpr size_t TOKEN_COUNT = sizeof tokens / sizeof tokens[0];
constexpr size_t MAX_TOKENS = 300;
constexpr int MAX_DEPTH = 40;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start_library();
    fuzz::run_setup_source(
        "img: make image! 3x3 "
        "f: make object! [name: \"x\" size: 10 style: none angle: 0 color: none anti-alias?: false "
        "shadow: none state: none parent: none] "
        "rt: make object! [type: 'rich-text size: 10x10 text: \"a\" data: none para: none font: none "
        "tabs: none line-spacing: none handles: none] "
        "o: make object! [name: 1]");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    fuzz::OptionsInput in;
    if (!fuzz::split_options(bytes, length, &in)) return 0;
    const auto [options, data, size] = in;
    std::string text;
    int depth = 0;
    for (size_t i = 0; i < size && i < MAX_TOKENS; ++i) {
        const char* t = tokens[data[i] % TOKEN_COUNT];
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

    StackScope scope;
    uint32_t frames = frame_depth();
    Cell* block = stack_push();
    transcode_utf8(block, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (options & 4) block_append(block, block);
    Cell* image_word = stack_push();
    *image_word = word_from_cstring("img");
    Cell* image = stack_push_copy(word_value_cell(image_word));
    RecordingRenderer r((options & 8) ? nullptr : image);
    r.recording = (options & 16) != 0;
    DrawOptions o;
    o.window_target = (options & 8) != 0;
    o.silent = (options & 2) != 0;
    gc_torture = (options & 1) != 0;
    try {
        draw_commands(r, block, o);
    } catch (const LanguageThrow& t) {
        gc_torture = false;
        frames_unwind_to(frames);
        uint32_t code = last_error_code();
        if (t.code != THROW_ERROR ||
            (code != err::script::draw_invalid.code && code != err::script::draw_infinite.code))
            fuzz::finding("error %u (throw %x) from: %s", unsigned(code), unsigned(t.code), text.c_str());
        if (options & 2) fuzz::finding("an error under silent? from: %s", text.c_str());
    }
    gc_torture = false;
    if (r.state().saved_count() != 0) fuzz::finding("unbalanced state saves from: %s", text.c_str());
    if (r.recording) {
        try {
            r.push_calls_block();
        } catch (const LanguageThrow&) {
            frames_unwind_to(frames);
            fuzz::finding("calls that do not read back from: %s", text.c_str());
        }
    }
    return 0;
}
