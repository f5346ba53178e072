// File and folder dialogs: their rules over plain values (see dialog_rules.h).
#include "gui-windows/dialog_rules.h"
#include "gui-windows/edit_text.h"
#include "datatypes/block.h"
#include "datatypes/file.h"
#include "datatypes/string.h"
#include "interpreter/interpreter.h"
#include "runtime/context_table.h"
#include "runtime/errors.h"
#include "runtime/value_stack.h"

namespace tev::gui_windows {

// ------------------------------------------------------------------ texts

std::u16string utf16_of(const Cell* text, bool crlf) {
    std::u16string out;
    uint32_t n = string_rest_length(text);
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t cp = string_char_at(text, i);
        if (cp == '\n' && crlf) out.push_back(u'\r');
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

void utf16_to_string(const std::u16string& text, Cell* out) {
    string_make(out, uint32_t(text.size()));
    for (char32_t c : utf16_code_points(text, LoneSurrogate::keep, false)) string_append_codepoint(out, uint32_t(c));
}

// ------------------------------------------------------------------ filters

// All files, Tev scripts and text files: only types a Tev user has, so no
// entry lengthens the list with a suffix that matches none of their files.
const std::u16string& standard_filter_text() {
    // The spelling of each NUL matters: a literal would end at the first one.
    static const std::u16string text = [] {
        const char16_t* parts[] = {u"All files", u"*.*", u"Tev scripts", u"*.tev;*.tevs", u"Text files", u"*.txt"};
        std::u16string t;
        for (const char16_t* p : parts) {
            t += p;
            t.push_back(u'\0');
        }
        t.push_back(u'\0');
        return t;
    }();
    return text;
}

FilterChoice filter_text(const Cell* filter, std::u16string* out) {
    out->clear();
    if (!filter || !cell_is(filter, T_BLOCK)) {
        *out = standard_filter_text();
        return FilterChoice::standard;
    }
    uint32_t n = block_length(filter);
    if (n == 0) return FilterChoice::none;
    for (uint32_t i = 0; i < n; ++i) {
        const Cell* v = block_at(filter, i);
        if (!cell_is(v, T_STRING) && !cell_is(v, T_FILE)) {
            Cell bad = *v;
            raise_error(err::script::invalid_arg, &bad);
        }
    }
    // A description without its pattern would shift every later pair.
    if (n % 2) {
        Cell whole = *filter;
        raise_error(err::script::invalid_arg, &whole);
    }
    for (uint32_t i = 0; i < n; ++i) {
        *out += utf16_of(block_at(filter, i));
        out->push_back(u'\0');
    }
    out->push_back(u'\0');
    return FilterChoice::given;
}

// ------------------------------------------------------------------ the initial name

bool name_system_path(const Cell* name, std::u16string* out) {
    out->clear();
    if (!name || (!cell_is(name, T_FILE) && !cell_is(name, T_STRING))) return false;
    StackScope scope;
    Cell* local = stack_push();
    string_make(local, string_rest_length(name) + 4);
    file_to_local_path_style(name, local, false, PathStyle::windows, std::string());
    *out = utf16_of(local);
    return true;
}

namespace {

// The folder part of a path ending before `cut` (a backslash) is a root
// when nothing but a drive or nothing at all precedes the separator.
bool root_before(const std::u16string& path, size_t cut) {
    return cut == 0 || (cut == 2 && path[1] == u':');
}

}  // namespace

InitialName split_initial_name(const std::u16string& path) {
    size_t cut = path.rfind(u'\\');
    if (cut == std::u16string::npos) return {std::u16string(), path};
    size_t folder_end = root_before(path, cut) ? cut + 1 : cut;
    return {path.substr(0, folder_end), path.substr(cut + 1)};
}

// ------------------------------------------------------------------ answers

std::vector<std::u16string> selected_paths(const char16_t* buffer, size_t capacity, bool multi) {
    std::vector<std::u16string> paths;
    size_t at = 0;
    auto next_text = [&] {
        size_t start = at;
        while (at < capacity && buffer[at]) ++at;
        std::u16string text(buffer + start, at - start);
        if (at < capacity) ++at;  // the NUL
        return text;
    };
    std::u16string first = next_text();
    if (first.empty()) return paths;
    if (!multi || at >= capacity || buffer[at] == u'\0') {
        paths.push_back(first);
        return paths;
    }
    bool has_separator = first.back() == u'\\';
    while (at < capacity && buffer[at]) {
        std::u16string name = next_text();
        paths.push_back(has_separator ? first + name : first + u'\\' + name);
    }
    return paths;
}

std::u16string folder_answer_path(const std::u16string& path) {
    if (!path.empty() && path.back() == u'\\') return path;
    return path + u'\\';
}

void paths_to_files(const std::vector<std::u16string>& paths, bool as_block, Cell* out) {
    StackScope scope;
    Cell* block = stack_push();
    block_make(block, uint32_t(paths.size()));
    Cell word = word_from_cstring("to-tev-file");
    Cell* fn = stack_push_copy(word_value_cell(&word));
    Cell* text = stack_push();
    for (const std::u16string& p : paths) {
        utf16_to_string(p, text);
        Cell* file = call_with_args(fn, text, 1, &word);
        if (!as_block) {
            *out = *file;
            return;
        }
        block_append(block, file);
        vstack.top = text + 1;
    }
    if (as_block) *out = *block;
    else set_none(out);
}

// ------------------------------------------------------------------ the owner

uint64_t dialog_owner(const OwnerFacts& facts) {
    if (facts.foreground && facts.foreground_process == facts.own_process) return facts.foreground;
    return facts.active;
}

}  // namespace tev::gui_windows
