// The host console's bridges to the terminal. The size is refreshed before
// each prompt, so a resized terminal cuts the next results at its new width.
#include "interpreter/console_routines.h"
#include <string>
#include "datatypes/binary.h"
#include "datatypes/block.h"
#include "datatypes/dispatch.h"
#include "datatypes/pair.h"
#include "datatypes/string.h"
#include "datatypes/word.h"
#include "interpreter/interpreter.h"
#include "interpreter/trace.h"
#include "loader/lexer.h"
#include "os/os.h"
#include "runtime/console_output.h"
#include "runtime/context_table.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"

namespace tev {

namespace {

// What a redirected output is taken to be: a common terminal.
constexpr int DEFAULT_COLUMNS = 80;
constexpr int DEFAULT_ROWS = 24;

Cell* object_field(const Cell* object, const char* name) {
    if (!cell_is(object, T_OBJECT)) return nullptr;
    int32_t slot = context_find_symbol(object_context(object), symbol_from_cstring(name), true);
    return slot < 0 ? nullptr : context_slot_address_raw(object_context(object), uint32_t(slot));
}

}  // namespace

static void console_refresh_size() {
    Cell sys = word_from_cstring("system");
    Cell* console = object_field(word_value_cell(&sys), "console");
    Cell* size = console ? object_field(console, "size") : nullptr;
    if (!size) return;
    int columns = DEFAULT_COLUMNS, rows = DEFAULT_ROWS;
    if (!os::terminal_size(&columns, &rows)) {
        columns = DEFAULT_COLUMNS;
        rows = DEFAULT_ROWS;
    }
    pair_make_cell(size, columns, rows);
}

// ------------------------------------------------------------------ line editing

namespace {

// What the line editor asks of the language: the console's history and its
// completion engine. Nothing the editor calls may throw through it.
class ConsoleEditHost final : public os::LineEditHost {
public:
    std::vector<std::string> history() override {
        std::vector<std::string> lines;
        Cell sys = word_from_cstring("system");
        Cell* console = object_field(word_value_cell(&sys), "console");
        Cell* history = console ? object_field(console, "history") : nullptr;
        if (!history || !cell_is(history, T_BLOCK)) return lines;
        uint32_t n = block_length(history);
        for (uint32_t k = 0; k < n; ++k) {
            const Cell* entry = block_at(history, k);
            if (cell_is(entry, T_STRING)) lines.push_back(string_to_utf8(entry));
        }
        return lines;
    }

    bool complete(const std::string& line, size_t caret, std::string* replacement, size_t* new_caret,
                  std::vector<std::string>* candidates) override {
        StackScope scope;
        uint32_t depth = frame_depth();
        try {
            return ask_engine(line, caret, replacement, new_caret, candidates);
        } catch (const LanguageThrow&) {
            frames_unwind_to(depth);
            pending_exit = 0;
            return false;
        }
    }

private:
    // tev-complete-input with the line at the caret, in console mode: a block
    // whose first value is the new line (at its new caret), then the choices.
    static bool ask_engine(const std::string& line, size_t caret, std::string* replacement, size_t* new_caret,
                           std::vector<std::string>* candidates) {
        Cell word = word_from_cstring("tev-complete-input");
        Cell* fn = stack_push_copy(word_value_cell(&word));
        if (!cell_is(fn, T_FUNCTION)) return false;
        Cell* args = stack_push();
        string_load(reinterpret_cast<const uint8_t*>(line.data()), uint32_t(line.size()), args, 0);
        series_set_index(args, uint32_t(caret));
        set_logic(stack_push(), true);
        Cell* result = call_with_args(fn, args, 2);
        if (pending_exit) {
            pending_exit = 0;
            return false;
        }
        if (!cell_is(result, T_BLOCK) || block_length(result) == 0 || !cell_is(block_at(result, 0), T_STRING))
            return false;
        Cell first = *block_at(result, 0);
        *new_caret = series_index(&first);
        series_set_index(&first, 0);
        *replacement = string_to_utf8(&first);
        for (uint32_t k = 1, n = block_length(result); k < n; ++k) {
            const Cell* choice = block_at(result, k);
            if (cell_is(choice, T_STRING)) candidates->push_back(string_to_utf8(choice));
        }
        return true;
    }
};

// The line handed to the console when Ctrl+C abandons it: ending in Escape,
// the engine's mark of a cancelled line.
constexpr char ESCAPE = 27;

}  // namespace

static void console_ask(NativeCall& c, int32_t) {
    enum { HIDE };
    console_refresh_size();
    // A Ctrl+C that came while the console's own code ran (no user code to
    // stop) is not meant for the line about to be typed.
    if (os::interrupt_pending()) {
        halt_on_interrupt();
        os::take_interrupt();
    }
    std::string question = string_to_utf8(c.args);
    std::string line;
    os::EditedLine got;
    if (!c.has(HIDE) && os::line_editing_available()) {
        ConsoleEditHost host;
        got = os::edit_line(question, &line, host);
        // What comes next (the session's end, a report) starts on a line of its own.
        if (got == os::EditedLine::end) console_write_utf8("", 0, true);
    } else {
        console_write_utf8(question.data(), question.size(), false);
        if (os::read_stdin_line(&line, c.has(HIDE))) got = os::EditedLine::line;
        else got = os::interrupt_pending() ? os::EditedLine::interrupt : os::EditedLine::end;
        // The same for input piped in and shown on a terminal; output kept
        // in a file or a pipe stays the transcript it was.
        int columns = 0, rows = 0;
        if (got == os::EditedLine::end && !question.empty() && os::terminal_size(&columns, &rows))
            console_write_utf8("", 0, true);
    }
    switch (got) {
    case os::EditedLine::line:
        break;
    // The end of input answers none: reading loops end, and the console's
    // loop ends the session.
    case os::EditedLine::end:
        set_none(c.args);
        return;
    // Ctrl+C: code waiting for the line is halted; the console's own prompt
    // drops the line instead.
    case os::EditedLine::interrupt:
        halt_on_interrupt();
        os::take_interrupt();
        line.push_back(ESCAPE);
        console_write_utf8("", 0, true);
        break;
    }
    string_load(reinterpret_cast<const uint8_t*>(line.data()), uint32_t(line.size()), c.args, 0);
}

static void console_report_error(NativeCall& c, int32_t) {
    std::string text = string_to_utf8(c.args);
    text += os::NEWLINE;
    os::write_report(text.data(), text.size());
    set_unset(c.args);
}

static void console_set_title(NativeCall& c, int32_t) { set_logic(c.args, os::set_console_title(string_to_utf8(c.args))); }

static void write_stdout(NativeCall& c, int32_t) {
    Cell* v = c.args;
    if (cell_is(v, T_BINARY)) {
        std::string bytes(reinterpret_cast<const char*>(binary_head_address(v)), binary_length(v));
        console_write_utf8(bytes.data(), bytes.size(), false);
    } else {
        Cell* text = stack_push();
        string_make(text, 64);
        if (cell_is(v, T_STRING)) string_concatenate(text, v, -1, 0, 0);
        else mold_dispatch(v, text);
        std::string out = string_to_utf8(text);
        console_write_utf8(out.data(), out.size(), false);
    }
    set_unset(c.args);
}

// ------------------------------------------------------------------ the GUI console's print hooks

namespace {

// The cell that receives the runtime's own low-level output as a string,
// reused from one message to the next; rooted once the hooks are installed.
Cell gui_console_buffer;
bool gui_hooks_installed = false;
// A print made while the hook runs (by the terminal's own code, or by an
// actor that its redraw calls) goes to standard output only: feeding it back
// into the terminal in the middle of its update would corrupt its lines.
bool in_gui_print = false;

// Room the hook keeps for the terminal's own calls: below it, printing into
// the window would end in an overflow inside the terminal's update.
constexpr uint32_t GUI_PRINT_FRAMES = 60;
constexpr size_t GUI_PRINT_CELLS = 80;

Cell* terminal_vprint() {
    Cell ctx_word = word_from_cstring("gui-console-ctx");
    Cell* terminal = object_field(word_value_cell(&ctx_word), "terminal");
    return terminal ? object_field(terminal, "vprint") : nullptr;
}

// What print formed goes to the terminal as a copy (the terminal keeps the
// text it gets). The terminal's errors stay here: the text already reached
// standard output, and a failing window must not make print fail.
void tev_print_gui(const Cell* value, bool newline) {
    if (in_gui_print || !cell_is(value, T_STRING)) return;
    if (FRAME_STACK_RECORDS - frame_depth() < GUI_PRINT_FRAMES ||
        size_t(vstack.end - vstack.top) < GUI_PRINT_CELLS)
        raise_stack_overflow();
    StackScope scope;
    uint32_t depth = frame_depth();
    bool saved_switch = trace_switch;
    trace_set_switch(false);
    in_gui_print = true;
    try {
        Cell* fn = terminal_vprint();
        if (fn && cell_is(fn, T_FUNCTION)) {
            fn = stack_push_copy(fn);
            Cell* text = stack_push();
            string_make(text, 64);
            string_concatenate(text, value, -1, 0, 0);
            set_logic(stack_push(), newline);
            call_with_args(fn, text, 2);
            pending_exit = 0;
        }
    } catch (const LanguageThrow&) {
        frames_unwind_to(depth);
        pending_exit = 0;
    }
    in_gui_print = false;
    trace_set_switch(saved_switch);
}

void ts_print_gui(const char* utf8, size_t length, bool newline) {
    if (in_gui_print) return;
    StackScope scope;
    if (cell_is(&gui_console_buffer, T_STRING)) string_reset(&gui_console_buffer);
    else string_make(&gui_console_buffer, 64);
    string_append_utf8(&gui_console_buffer, utf8, length);
    Cell* text = stack_push_copy(&gui_console_buffer);
    tev_print_gui(text, newline);
}

}  // namespace

// Installed once: a second call would print everything twice.
static void add_gui_print(NativeCall& c, int32_t) {
    if (!gui_hooks_installed) {
        gui_hooks_installed = true;
        set_unset(&gui_console_buffer);
        gc_add_root(&gui_console_buffer);
        register_output_hooks(tev_print_gui, ts_print_gui);
    }
    set_unset(c.args);
}

static void get_caret_blink_time(NativeCall& c, int32_t) { set_integer(c.args, os::caret_blink_time()); }

static const RoutineDef routines[] = {
    {"add-gui-print", R"~("Internal Use Only: sends everything printed into the GUI console's terminal too")~", add_gui_print},
    {"get-caret-blink-time", R"~("The system's caret blink time in milliseconds: 0 when it gives none, -1 when the caret does not blink" return: [integer!])~", get_caret_blink_time},
    {"write-stdout", R"~("Write data to STDOUT" data [any-type!])~", write_stdout},
    {"ask", R"~("Prompt the user for input" question [string!] /hide "Turns off echoing inputs" return: [string! none!] "none at the end of input")~", console_ask},
};

std::span<const RoutineDef> console_routines() { return routines; }

// The console's section comes after the system object's: its routine fields
// and its first size are filled once the object exists.
void console_system_fill() {
    static bool filled = false;
    Cell sys = word_from_cstring("system");
    const Cell* value = word_value_cell(&sys);
    if (filled || !cell_is(value, T_OBJECT)) return;
    StackScope scope;
    Cell* probe = stack_push();
    static const char probe_text[] = "object? system/console";
    transcode_utf8(probe, reinterpret_cast<const uint8_t*>(probe_text), sizeof probe_text - 1);
    if (!is_truthy(eval_block(probe))) return;
    filled = true;
    Cell* fn = routine_make(R"~("Sets the title of the text console" str [string!] return: [logic!])~", console_set_title);
    set_path_from_text("system/console/init", fn);
    fn = routine_make(R"~("Shows the text of an error report" text [string!])~", console_report_error);
    set_path_from_text("system/console/report-error", fn);
    console_refresh_size();
}

}  // namespace tev
