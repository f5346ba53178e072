// The boot image: decoded (or, in the fallback build, lexed) at start-up into
// the boot sections block, then evaluated section by section.
#include "startup/boot_image.h"
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/error.h"
#include "datatypes/object.h"
#include "datatypes/string.h"
#include "interpreter/interpreter.h"
#include "loader/lexer.h"
#include "loader/tevbin.h"
#include "runtime/autoload.h"
#include "runtime/context_table.h"
#include "runtime/chunk_codec.h"
#include "runtime/cycle_guard.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "startup/startup.h"

namespace tev {

static Cell boot_sections;  // block! of the sections' code blocks

// ------------------------------------------------------------------ failure

// Start-up failures go to standard error: there is nothing else to show them yet.
[[noreturn]] static void boot_failed(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    startup_failed();
}

// The report of the error in flight, then the end of start-up.
[[noreturn]] static void boot_failed_with_error(const char* what) {
    frames_unwind_to(0);
    pending_exit = 0;
    cycle_reset();
    StackScope scope;
    Cell* report = stack_push();
    string_make(report, 128);
    string_append_cstr(report, what);
    Cell* error = stack_push_copy(thrown_value());
    if (cell_is(error, T_ERROR)) error_form_report(error, report, NO_LIMIT);
    boot_failed(string_to_utf8(report).c_str());
}

// ------------------------------------------------------------------ loading

static void ensure_sections_block() {
    if (!cell_is(&boot_sections, T_BLOCK)) {
        block_make(&boot_sections, 32);
        gc_add_root(&boot_sections);
    }
}

// Lexed source: the list and every list inside it is library code.
static void mark_library(const Cell* block) {
    set_series_flags(series_node(block), SER_LIBRARY_FLAG);
    uint32_t n = block_length(block);
    for (uint32_t k = 0; k < n; ++k) {
        Cell v = *block_at(block, k);
        if (type_is_list(cell_type(&v)) && !(node_buffer(series_node(&v))->flags & SER_LIBRARY_FLAG))
            mark_library(&v);
    }
}

static void load_source_sections() {
    const uint8_t* text = embedded_boot.data;
    try {
        for (uint32_t k = 0; k < embedded_boot.sections; ++k) {
            StackScope scope;
            uint32_t size = embedded_boot.section_sizes[k];
            Cell* code = stack_push();
            transcode_utf8(code, text, size);
            text += size;
            // The header (Tev [...]) is the file's, not code to run.
            if (block_length(code) >= 2 && cell_is(block_at(code, 0), T_WORD) && cell_is(block_at(code, 1), T_BLOCK))
                series_set_index(code, 2);
            Cell* section = block_push_cells(block_head(code), block_length(code));
            mark_library(section);
            block_append(&boot_sections, section);
        }
    } catch (const LanguageThrow&) {
        boot_failed_with_error("*** Boot source error:\n");
    }
}

// Decodes an embedded image into `target`. A packed one is unpacked once,
// into a buffer of the size it states (with room before it for the header,
// so the decoder reads it where it lies), and freed after the decode.
static void boot_decode(const uint8_t* data, size_t size, Cell* target) {
    if (size < 8 || std::memcmp(data, "TEVBIN", 6) != 0) boot_failed("Error: Not a Tevbin file!");
    std::unique_ptr<uint8_t[]> plain;
    if (data[7] & TEVBIN_COMPRESSED) {
        size_t body = 0;
        if (!chunks_unpacked_size(data + 8, size - 8, &body)) boot_failed("Error: Tevbin compressed data corrupted!");
        plain.reset(new uint8_t[8 + body]);  // not zeroed: the unpacking writes every byte
        if (!decode_chunks_into(data + 8, size - 8, plain.get() + 8, body))
            boot_failed("Error: Tevbin compressed data corrupted!");
        std::memcpy(plain.get(), data, 8);
        plain[7] &= uint8_t(~TEVBIN_COMPRESSED);
        data = plain.get();
        size = 8 + body;
    }
    try {
        tevbin_decode(data, size, target, TevbinUse::boot);
    } catch (const LanguageThrow&) {
        boot_failed_with_error("*** Boot image error:\n");
    }
}

void boot_image_load_from(const uint8_t* data, size_t size) {
    ensure_sections_block();
    boot_decode(data, size, &boot_sections);
    uint32_t n = block_length(&boot_sections);
    for (uint32_t k = 0; k < n; ++k)
        if (!cell_is(block_at(&boot_sections, k), T_BLOCK)) boot_failed("Error: Tevbin boot section is not a block!");
}

void boot_image_load() {
    ensure_sections_block();
    if (!embedded_boot.size) return;  // the image generator runs without one
    if (embedded_boot.source) load_source_sections();
    else boot_image_load_from(embedded_boot.data, embedded_boot.size);
}

uint32_t boot_section_count() { return cell_is(&boot_sections, T_BLOCK) ? block_length(&boot_sections) : 0; }

// ------------------------------------------------------------------ the GUI engine, on first use

// The GUI engine's sections follow the library's (the build counts both). A
// plain script never needs them, so start-up leaves them unevaluated and the
// first read of a word they define (`view` among them, which also names
// `system/view`) makes them, in order, each
// followed by start-up's `after` step, as start-up would have.
#ifndef TEV_BOOT_LIBRARY_SECTIONS
#define TEV_BOOT_LIBRARY_SECTIONS 0
#define TEV_BOOT_GUI_SECTIONS 0
#endif
static constexpr uint32_t gui_first = TEV_BOOT_LIBRARY_SECTIONS;
static constexpr uint32_t gui_count = TEV_BOOT_GUI_SECTIONS;
static bool gui_waiting = false;
static std::unordered_set<int32_t> gui_symbols;
static void (*gui_after)(uint32_t section) = nullptr;
// What the GUI's words held when start-up ended, in the order of
// gui_symbol_order (unset for the words only the GUI defines): a word that
// holds something else at the first use was set by the script since.
static std::vector<int32_t> gui_symbol_order;
static Cell gui_boot_values;

static void run_section(uint32_t k) {
    StackScope scope;
    Cell* section = stack_push_copy(block_at(&boot_sections, k));
    eval_block(section);
}

static void gui_note_boot_values() {
    if (!cell_is(&gui_boot_values, T_BLOCK)) gc_add_root(&gui_boot_values);
    gui_symbol_order.assign(gui_symbols.begin(), gui_symbols.end());
    block_make(&gui_boot_values, uint32_t(gui_symbol_order.size()));
    for (int32_t symbol : gui_symbol_order) {
        Cell word = word_from_symbol(symbol);
        const Cell* value = word_value_plain(&word);
        StackScope scope;
        Cell* held = stack_push();
        if (value) *held = *value;
        block_append(&gui_boot_values, held);
    }
}

static bool same_cell(const Cell* a, const Cell* b) {
    return cell_type(a) == cell_type(b) && cell_payload_equal(a, b);
}

// The GUI's words that the script set before this first use, with its values,
// pushed as word and value pairs: start-up would have made the GUI before the
// script ran, so the script's values are the ones that stand afterwards.
static Cell* gui_script_values(uint32_t* count) {
    Cell* first = vstack.top;
    *count = 0;
    if (!cell_is(&gui_boot_values, T_BLOCK)) return first;
    for (uint32_t i = 0; i < gui_symbol_order.size(); ++i) {
        Cell word = word_from_symbol(gui_symbol_order[i]);
        const Cell* value = word_value_plain(&word);
        if (!value || same_cell(value, block_at(&gui_boot_values, i))) continue;
        stack_push_copy(&word);
        stack_push_copy(value);
        ++*count;
    }
    return first;
}

// The GUI's sections from their own image, in place of their outlines.
static void gui_decode() {
    if (!embedded_boot.gui_size || embedded_boot.source) return;
    StackScope scope;
    Cell* code = block_push_new(gui_count);
    boot_decode(embedded_boot.gui_data, embedded_boot.gui_size, code);
    if (block_length(code) != gui_count) boot_failed("Error: Tevbin boot image lacks GUI sections!");
    for (uint32_t i = 0; i < gui_count; ++i) {
        if (!cell_is(block_at(code, i), T_BLOCK)) boot_failed("Error: Tevbin boot section is not a block!");
        *block_at(&boot_sections, gui_first + i) = *block_at(code, i);
    }
}

static void gui_make() {
    gui_waiting = false;
    autoload_pending = false;
    gui_symbols.clear();
    StackScope scope;
    uint32_t kept = 0;
    Cell* script_values = gui_script_values(&kept);
    set_none(&gui_boot_values);
    gui_symbol_order.clear();
    gui_decode();
    for (uint32_t k = gui_first; k < gui_first + gui_count; ++k) {
        run_section(k);
        if (pending_exit) {
            pending_exit = 0;
            raise_error(err::internal::not_done);  // the GUI's code never leaves a section so
        }
        if (gui_after) gui_after(k);
    }
    for (uint32_t i = 0; i < kept; ++i) word_set_value(script_values + 2 * i, script_values + 2 * i + 1);
}

static bool gui_autoload(int32_t symbol) {
    if (!gui_waiting || !gui_symbols.count(symbol_resolve_alias(symbol))) return false;
    gui_make();
    return true;
}

// The words a GUI section defines: its top-level set-words, and those at the
// top of a block it binds to the GUI's private context (`do bind [...]`),
// whose words outside that context stay global.
template <class Visit> static void for_each_gui_definition(const Cell* code, bool top, Visit visit) {
    int32_t bind_symbol = symbol_resolve_alias(symbol_from_cstring("bind"));
    uint32_t n = block_length(code);
    for (uint32_t i = 0; i < n; ++i) {
        const Cell* v = block_at(code, i);
        if (cell_is(v, T_SET_WORD)) {
            visit(v);
        } else if (top && cell_is(v, T_BLOCK) && i > 0 && cell_is(block_at(code, i - 1), T_WORD) &&
                   symbol_resolve_alias(word_symbol(block_at(code, i - 1))) == bind_symbol) {
            for_each_gui_definition(v, false, visit);
        }
    }
}

static void gather_gui_symbols(const Cell* code) {
    for_each_gui_definition(code, true, [](const Cell* w) { gui_symbols.insert(symbol_resolve_alias(word_symbol(w))); });
}

Cell* boot_gui_outline(const Cell* section) {
    Cell* outline = block_push_new(16);
    for_each_gui_definition(section, true, [outline](const Cell* w) {
        Cell word = *w;  // the append may move the section's cells
        block_append(outline, &word);
    });
    return outline;
}

static void gui_defer(void (*after)(uint32_t section)) {
    for (uint32_t k = gui_first; k < gui_first + gui_count; ++k) gather_gui_symbols(block_at(&boot_sections, k));
    // `system/view` reads as unset until then, so that reading it makes it.
    Cell sys = word_from_cstring("system");
    const Cell* system = word_value_plain(&sys);
    if (system && cell_is(system, T_OBJECT)) {
        if (Cell* view = object_field(system, symbol_from_cstring("view"))) set_unset(view);
    }
    gui_after = after;
    gui_waiting = true;
    autoload_hook = gui_autoload;
    autoload_pending = true;
}

void boot_gui_make() {
    if (gui_waiting) gui_make();
}

// ------------------------------------------------------------------ evaluation

void boot_library_run(void (*before)(), void (*after)(uint32_t section)) {
    try {
        if (before) before();
        uint32_t n = boot_section_count();
        bool defer = gui_count > 0 && gui_first + gui_count <= n;
        for (uint32_t k = 0; k < n; ++k) {
            if (defer && k >= gui_first && k < gui_first + gui_count) {
                if (k == gui_first) gui_defer(after);
                continue;
            }
            StackScope scope;
            Cell* section = stack_push_copy(block_at(&boot_sections, k));
            eval_block(section);
            if (pending_exit) {
                pending_exit = 0;
                boot_failed("Error: the library left a section through break, return or throw!");
            }
            if (after) after(k);
        }
        if (gui_waiting) gui_note_boot_values();
    } catch (const LanguageThrow&) {
        boot_failed_with_error("*** Library error at start-up:\n");
    }
}

}  // namespace tev
