// Line editing on a POSIX terminal through libedit: keys, history and Tab
// completion, with the history and the completions supplied by the caller.
// Without libedit at configure time (no TEV_HAVE_LIBEDIT) there is no editor
// and the console reads plain lines.
#include "os/os.h"
#include <unistd.h>

#ifdef TEV_HAVE_LIBEDIT
#include <histedit.h>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include "os/posix/input_wait.h"
#include "os/posix/shared_library.h"
#endif

namespace tev::os {

#ifndef TEV_HAVE_LIBEDIT

bool line_editing_available() { return false; }

EditedLine edit_line(const std::string&, std::string* line, LineEditHost&) {
    line->clear();
    return EditedLine::end;
}

#else

namespace {

// ------------------------------------------------------------------ the library

// libedit is opened at the first line read from a terminal: linked, it and
// the three libraries it needs were loaded at every start-up. Without it the
// console reads plain lines.
#define EDIT_FUNCTIONS(X)                                                                       \
    X(el_init) X(el_set) X(el_wset) X(el_source) X(el_gets) X(el_wline) X(el_cursor) X(el_deletestr) \
    X(el_winsertstr) X(el_resize) X(history_init) X(history)
TEV_LIBRARY_TABLE(EditLibrary, EDIT_FUNCTIONS) edit_lib;

bool edit_library_ready() {
    static const bool ready = library_open(edit_lib, {"libedit.so.2", "libedit.so"});
    return ready;
}

// ------------------------------------------------------------------ UTF-8 and wide text

// libedit keeps its line as wchar_t (UTF-32 here); the rest of the program speaks UTF-8.
std::string to_utf8(const wchar_t* text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = uint32_t(text[i]);
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// A malformed byte stands for itself (as U+FFFD would lose it from the line).
std::wstring to_wide(const std::string& text) {
    std::wstring out;
    size_t i = 0, n = text.size();
    while (i < n) {
        auto b = uint8_t(text[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        bool ok = extra >= 0 && i + size_t(extra) < n;
        uint32_t c = extra <= 0 ? b : uint32_t(b & (0x3F >> extra));
        for (int k = 1; ok && k <= extra; ++k) {
            auto t = uint8_t(text[i + size_t(k)]);
            if ((t & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (t & 0x3F);
        }
        if (!ok) {
            out.push_back(wchar_t(b));
            ++i;
            continue;
        }
        out.push_back(wchar_t(c));
        i += size_t(extra) + 1;
    }
    return out;
}

// ------------------------------------------------------------------ the editor

EditLine* editor = nullptr;
History* history_list = nullptr;
std::string prompt_text;
LineEditHost* current_host = nullptr;
bool interrupted = false;

char* prompt_of(EditLine*) { return prompt_text.data(); }

constexpr wchar_t CTRL_C = 3;
// Whether the Ctrl+C key stood for the pending interrupt already this line.
bool interrupt_key_given = false;

enum class Byte { read, end, interrupted };

Byte read_byte(uint8_t* byte) {
    for (;;) {
        if (wait_for_input(0, -1) == InputWait::interrupted) return Byte::interrupted;
        ssize_t n = read(0, byte, 1);
        if (n == 1) return Byte::read;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return Byte::end;
    }
}

constexpr uint8_t ESC = 0x1B;

// The terminal keys the editor knows, as the sequences terminals send for
// them (with and without the keypad mode, and the rxvt forms of Home and
// End). Any other key sequence is dropped whole: left to the editor, an
// unknown one (PageUp, F5, Shift+Up ...) would leave its tail ("~", "2A")
// in the line.
struct KeySequence {
    const char* bytes;  // after the Escape
    const char* action;
};
constexpr KeySequence known_keys[] = {
    {"[A", "ed-prev-history"},     {"OA", "ed-prev-history"},     {"[B", "ed-next-history"},
    {"OB", "ed-next-history"},     {"[C", "ed-next-char"},        {"OC", "ed-next-char"},
    {"[D", "ed-prev-char"},        {"OD", "ed-prev-char"},        {"[H", "ed-move-to-beg"},
    {"OH", "ed-move-to-beg"},      {"[1~", "ed-move-to-beg"},     {"[7~", "ed-move-to-beg"},
    {"[F", "ed-move-to-end"},      {"OF", "ed-move-to-end"},      {"[4~", "ed-move-to-end"},
    {"[8~", "ed-move-to-end"},     {"[3~", "ed-delete-next-char"},
    // Ctrl and Alt with Left and Right move by words.
    {"[1;5D", "ed-prev-word"},     {"[1;3D", "ed-prev-word"},     {"[1;5C", "em-next-word"},
    {"[1;3C", "em-next-word"},
};

bool key_known(const std::string& sequence) {
    for (const KeySequence& key : known_keys)
        if (sequence == key.bytes) return true;
    return false;
}

// Bytes read ahead after an Escape, handed to the editor before new ones.
std::string read_ahead;

// An Escape that nothing follows this soon is the Escape key itself: a
// terminal sends the bytes of a key sequence (or of Alt with a key) together.
constexpr int64_t LONE_ESCAPE_NS = 100'000'000;
// The Escape key ended the line, whose text it kept: the console takes a
// line that ends in Escape as a cancelled command, as in the GUI console's
// terminal.
bool escaped = false;
std::string escaped_text;

enum class Escape { pass, dropped, lone, end, interrupted };

// What follows an Escape: a whole key sequence ("[1;5D") goes on to the
// editor only when it is known; anything else (Alt+letter) goes on as typed.
// A byte that cannot be in a sequence ends it unfinished, and is kept. The
// Escape key alone, or followed at once by Enter, ends the line.
Escape after_escape() {
    switch (wait_for_input(0, LONE_ESCAPE_NS)) {
    case InputWait::timed_out:
        return Escape::lone;
    case InputWait::interrupted:
        return Escape::interrupted;
    case InputWait::ready:
    case InputWait::failed:
        break;
    }
    std::string sequence;
    uint8_t b = 0;
    Byte got = read_byte(&b);
    if (got == Byte::read && (b == '\r' || b == '\n')) return Escape::lone;
    if (got == Byte::read) sequence.push_back(char(b));
    if (got == Byte::read && (b == '[' || b == 'O')) {
        // CSI: parameter and intermediate bytes up to a final one; SS3: the final one.
        bool csi = b == '[';
        for (;;) {
            got = read_byte(&b);
            if (got != Byte::read) break;
            if (b >= 0x40 && b <= 0x7E) {
                sequence.push_back(char(b));
                if (!key_known(sequence)) return Escape::dropped;
                break;
            }
            if (!csi || b < 0x20 || b > 0x3F || sequence.size() > 16) {
                read_ahead.push_back(char(b));
                return Escape::dropped;
            }
            sequence.push_back(char(b));
        }
    }
    if (got == Byte::end) return Escape::end;
    if (got == Byte::interrupted) return Escape::interrupted;
    read_ahead += sequence;
    return Escape::pass;
}

// The editor's keys, read here instead of by libedit: its own read blocks
// with Ctrl+C free to arrive just before, while the terminal still turned the
// key into a signal, and the halt it asks for would wait for the next key.
// A pending interrupt comes out as the Ctrl+C key, which abandons the line
// as it does when typed. UTF-8 is decoded here as libedit would: a malformed
// byte is dropped, one that breaks a sequence starts the next.
int read_key(EditLine*, wchar_t* key) {
    uint32_t code = 0, least = 0;
    int missing = 0;
    uint8_t b = 0;
    for (;;) {
        Byte got = Byte::read;
        bool ahead = !read_ahead.empty();
        if (ahead) {
            b = uint8_t(read_ahead.front());
            read_ahead.erase(0, 1);
        } else {
            got = read_byte(&b);
        }
        if (got == Byte::read && b == ESC && !ahead) {
            switch (after_escape()) {
            case Escape::pass:
                break;
            case Escape::dropped:
                missing = 0;
                continue;
            case Escape::lone: {
                // The end of the editor's input ends the line (the editor
                // then forgets its text).
                const LineInfoW* info = edit_lib.el_wline(editor);
                escaped_text = to_utf8(info->buffer, size_t(info->lastchar - info->buffer));
                escaped = true;
                return 0;
            }
            case Escape::end:
                got = Byte::end;
                break;
            case Escape::interrupted:
                got = Byte::interrupted;
                break;
            }
        }
        switch (got) {
        case Byte::read:
            break;
        case Byte::end:
            return 0;
        case Byte::interrupted:
            if (!interrupt_key_given) {
                interrupt_key_given = true;
                *key = CTRL_C;
                return 1;
            }
            // Ctrl+C is bound to something else (the user's ~/.editrc): the
            // line ends all the same.
            interrupted = true;
            return 0;
        }
        if (missing > 0 && (b & 0xC0) == 0x80) {
            code = (code << 6) | (b & 0x3F);
            if (--missing > 0) continue;
            if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) continue;
            *key = wchar_t(code);
            return 1;
        }
        missing = 0;
        if (b < 0x80) {
            *key = wchar_t(b);
            return 1;
        }
        if ((b >> 5) == 6) missing = 1, code = b & 0x1F, least = 0x80;
        else if ((b >> 4) == 14) missing = 2, code = b & 0x0F, least = 0x800;
        else if ((b >> 3) == 30) missing = 3, code = b & 0x07, least = 0x10000;
    }
}

// Ctrl+C at the prompt (the terminal's own signal keys are off while a line
// is edited): the line is abandoned.
unsigned char on_interrupt_key(EditLine* el, int) {
    interrupted = true;
    const LineInfoW* info = edit_lib.el_wline(el);
    edit_lib.el_cursor(el, int(info->lastchar - info->cursor));
    return CC_NEWLINE;
}

// Ctrl+Z at the prompt stops the program as the terminal's own key would
// (the job control of the shell): the terminal's modes are given back while
// it is stopped, and the line is drawn again when it goes on.
unsigned char on_suspend_key(EditLine* el, int) {
    edit_lib.el_set(el, EL_PREP_TERM, 0);
    std::fflush(stdout);
    write_stdout("\n", 1);
    raise(SIGTSTP);
    edit_lib.el_set(el, EL_PREP_TERM, 1);
    return CC_REDISPLAY;
}

unsigned char on_complete_key(EditLine* el, int) {
    if (!current_host) return CC_NORM;
    const LineInfoW* info = edit_lib.el_wline(el);
    size_t length = size_t(info->lastchar - info->buffer);
    size_t caret = size_t(info->cursor - info->buffer);
    // Tab on an empty line does nothing, as in the GUI console's terminal.
    if (length == 0) return CC_NORM;
    std::string line = to_utf8(info->buffer, length);
    std::string replacement;
    size_t new_caret = 0;
    std::vector<std::string> candidates;
    if (!current_host->complete(line, caret, &replacement, &new_caret, &candidates)) return CC_REFRESH_BEEP;
    std::wstring wide = to_wide(replacement);
    if (new_caret > wide.size()) new_caret = wide.size();
    edit_lib.el_cursor(el, int(length - caret));
    edit_lib.el_deletestr(el, int(length));
    if (!wide.empty() && edit_lib.el_winsertstr(el, wide.c_str()) != 0) return CC_REFRESH_BEEP;
    edit_lib.el_cursor(el, int(new_caret) - int(wide.size()));
    if (candidates.empty()) return CC_REFRESH;
    // The choices go under the line being typed, which is then drawn again.
    std::string shown = "\n";
    for (size_t k = 0; k < candidates.size(); ++k) {
        if (k) shown.push_back(' ');
        shown += candidates[k];
    }
    shown.push_back('\n');
    std::fflush(stdout);
    write_stdout(shown.data(), shown.size());
    return CC_REDISPLAY;
}

// A terminal that gives no UTF-8 locale still gets UTF-8: that is what the
// program writes and reads everywhere else.
void choose_utf8_locale() {
    std::setlocale(LC_CTYPE, "");
    if (MB_CUR_MAX == 1) std::setlocale(LC_CTYPE, "C.UTF-8");
}

bool editor_ready() {
    if (editor) return true;
    choose_utf8_locale();
    editor = edit_lib.el_init("tev", stdin, stdout, stderr);
    if (!editor) return false;
    history_list = edit_lib.history_init();
    HistEvent event;
    if (history_list) {
        edit_lib.history(history_list, &event, H_SETSIZE, 1000);
        edit_lib.el_set(editor, EL_HIST, edit_lib.history, history_list);
    }
    edit_lib.el_set(editor, EL_EDITOR, "emacs");
    edit_lib.el_set(editor, EL_PROMPT, prompt_of);
    edit_lib.el_wset(editor, EL_GETCFN, read_key);
    edit_lib.el_set(editor, EL_ADDFN, "tev-complete", "Complete the word before the cursor", on_complete_key);
    edit_lib.el_set(editor, EL_BIND, "^I", "tev-complete", nullptr);
    edit_lib.el_set(editor, EL_ADDFN, "tev-interrupt", "Abandon the line", on_interrupt_key);
    edit_lib.el_set(editor, EL_BIND, "^C", "tev-interrupt", nullptr);
    edit_lib.el_set(editor, EL_BIND, "^R", "em-inc-search-prev", nullptr);
    for (const KeySequence& key : known_keys) {
        std::string sequence = std::string("\033") + key.bytes;
        edit_lib.el_set(editor, EL_BIND, sequence.c_str(), key.action, nullptr);
    }
    edit_lib.el_set(editor, EL_ADDFN, "tev-suspend", "Stop the program (job control)", on_suspend_key);
    edit_lib.el_set(editor, EL_BIND, "^Z", "tev-suspend", nullptr);
    // Ctrl+C (and Ctrl+Z) reach the key table instead of raising a signal while a line is edited.
    edit_lib.el_set(editor, EL_SETTY, "-d", "-isig", nullptr);
    edit_lib.el_source(editor, nullptr);  // the user's own ~/.editrc, if any
    return true;
}

void load_history(LineEditHost& host) {
    if (!history_list) return;
    HistEvent event;
    edit_lib.history(history_list, &event, H_CLEAR);
    std::vector<std::string> lines = host.history();
    for (size_t k = lines.size(); k-- > 0;) edit_lib.history(history_list, &event, H_ENTER, lines[k].c_str());
}

}  // namespace

bool line_editing_available() { return isatty(0) && isatty(1) && edit_library_ready(); }

EditedLine edit_line(const std::string& prompt, std::string* line, LineEditHost& host) {
    line->clear();
    if (!editor_ready()) return EditedLine::end;
    prompt_text = prompt;
    load_history(host);
    edit_lib.el_resize(editor);
    current_host = &host;
    interrupted = false;
    interrupt_key_given = false;
    escaped = false;
    std::fflush(stdout);
    // Keys go to the editor before the prompt shows: libedit would draw it
    // first and take the terminal only on its first read, and a line typed
    // between the two would be echoed twice, and a Ctrl+C there throw it away.
    edit_lib.el_set(editor, EL_PREP_TERM, 1);
    int count = 0;
    const char* text = edit_lib.el_gets(editor, &count);
    current_host = nullptr;
    if (text) *line = text;
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    if (interrupted) {
        interrupted = false;
        return EditedLine::interrupt;
    }
    if (escaped) {
        escaped = false;
        *line = escaped_text + '\033';
        write_stdout("\n", 1);
        return EditedLine::line;
    }
    return text ? EditedLine::line : EditedLine::end;
}

#endif

}  // namespace tev::os
