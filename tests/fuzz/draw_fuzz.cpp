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
#include "tests/fuzz/draw_tokens.h"
#include "tests/fuzz/fuzz_setup.h"
#include "view/draw/draw_dialect.h"
#include "view/draw/recording_renderer.h"

using namespace tev;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start_library();
    fuzz::run_setup_source(draw_fuzz::SETUP);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    fuzz::OptionsInput in;
    if (!fuzz::split_options(bytes, length, &in)) return 0;
    const auto [options, data, size] = in;
    std::string text = draw_fuzz::block_text(data, size);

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
