// The dialogs' requests and answers (see dialog_description.h).
#include "view/dialog_description.h"
#include "datatypes/block.h"
#include "datatypes/string.h"
#include "interpreter/interpreter.h"
#include "runtime/context_table.h"
#include "runtime/errors.h"
#include "runtime/value_stack.h"
#include "view/face_model.h"
#include "view/text_description.h"

namespace tev::view {

namespace {

// A string!'s or file!'s text from its index.
std::u32string rest_code_points(const Cell* text) {
    // Characters are read from the value's index to its tail, so a string at index 3 yields only
    // its rest.
    std::u32string out;
    uint32_t n = string_rest_length(text);
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) out.push_back(char32_t(string_char_at(text, i)));
    return out;
}

std::u32string title_of(const Cell* title) {
    return title && cell_is(title, T_STRING) ? rest_code_points(title) : std::u32string();
}

std::vector<std::pair<std::u32string, std::u32string>> filters_of(const Cell* filter) {
    // A missing or non-block filter means the standard list, not an error.
    if (!filter || !cell_is(filter, T_BLOCK)) return standard_filters();
    uint32_t n = block_length(filter);
    // Every element is checked before the count, so a bad value raises with itself even in an
    // odd-sized block.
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
    std::vector<std::pair<std::u32string, std::u32string>> pairs;
    // Elements are paired in order: ["Images" "*.png" "Text" "*.txt"] gives two pairs of
    // description and pattern.
    for (uint32_t i = 0; i < n; i += 2)
        pairs.emplace_back(rest_code_points(block_at(filter, i)), rest_code_points(block_at(filter, i + 1)));
    return pairs;
}

// A path of the platform as a file! in *out (`to-tev-file`).
void tev_file_of(const std::u32string& path, Cell* out) {
    StackScope scope;
    // `to-tev-file` is looked up through a word and called with the text as its one argument. Its
    // result is copied into *out.
    Cell word = word_from_cstring("to-tev-file");
    Cell* fn = stack_push_copy(word_value_cell(&word));
    Cell* text = stack_push();
    string_make(text, uint32_t(path.size()));
    // The platform path is built code point by code point into a rooted string! before the call.
    for (char32_t c : path) string_append_codepoint(text, uint32_t(c));
    *out = *call_with_args(fn, text, 1, &word);
}

[[noreturn]] void raise_selection_too_long() {
    StackScope scope;
    Cell* what = stack_push();
    string_make(what, 32);
    string_append_cstr(what, "file selection");
    raise_error(err::internal::limit_hit, what);
}

}  // namespace

const std::vector<std::pair<std::u32string, std::u32string>>& standard_filters() {
    static const std::vector<std::pair<std::u32string, std::u32string>> list = {
        {U"All files", U"*.*"}, {U"Tev scripts", U"*.tev;*.tevs"}, {U"Text files", U"*.txt"}};
    return list;
}

std::u32string system_path_of(const Cell* name, PathStyle style) {
    if (!name || (!cell_is(name, T_FILE) && !cell_is(name, T_STRING))) return {};
    StackScope scope;
    // A copy: the name may lie in a block whose buffer the allocation moves.
    Cell* held = stack_push_copy(name);
    Cell* local = stack_push();
    string_make(local, string_rest_length(held) + 4);
    file_to_local_path_style(held, local, false, style, std::string());
    return rest_code_points(local);
}

FileRequest file_request_of(const Cell* title, const Cell* name, const Cell* filter, bool save, bool multi) {
    FileRequest r;
    // A bad filter block raises before anything else is made.
    r.filters = filters_of(filter);
    r.title = title_of(title);
    r.name = system_path_of(name, local_path_style());
    r.save = save;
    r.multi = multi;
    return r;
}

DirRequest dir_request_of(const Cell* title, const Cell* dir, bool keep) {
    DirRequest r;
    r.title = title_of(title);
    // The same conversion as a file's name is used, so a folder that is no file! or string! gives
    // an empty path.
    r.folder = system_path_of(dir, local_path_style());
    r.keep = keep;
    return r;
}

FontRequest font_request_of(const Cell* selected, bool mono) {
    FontRequest r;
    r.selected = font_spec_of(selected);
    r.mono = mono;
    return r;
}

void files_of_answer(FileAnswer answer, const std::vector<std::u32string>& paths, bool as_block, Cell* out) {
    // Too_long raises before *out is touched. Any other answer first sets *out to none, so a
    // cancel or an empty path list yields none.
    if (answer == FileAnswer::too_long) raise_selection_too_long();
    set_none(out);
    if (answer != FileAnswer::chosen || paths.empty()) return;
    // Without `as_block` only the first path is converted, even when several were chosen.
    if (!as_block) {
        tev_file_of(paths[0], out);
        return;
    }
    StackScope scope;
    Cell* block = stack_push();
    block_make(block, uint32_t(paths.size()));
    Cell* file = stack_push();
    // One rooted slot receives each converted file in turn before it is appended, keeping the
    // paths' order.
    for (const std::u32string& p : paths) {
        tev_file_of(p, file);
        block_append(block, file);
    }
    *out = *block;
}

void folder_of_answer(const std::u32string& path, Cell* out) {
    tev_file_of(path, out);
    uint32_t n = string_rest_length(out);
    // A converted "/docs" becomes "/docs/", while "/docs/" stays as it is. An empty result becomes
    // "/".
    if (n == 0 || string_char_at(out, n - 1) != '/') string_append_codepoint(out, '/');
}

void apply_font_choice(const Cell* font, const FontChoice& choice) {
    StackScope scope;
    Cell* name = stack_push();
    string_make(name, uint32_t(choice.name.size()));
    for (char32_t c : choice.name) string_append_codepoint(name, uint32_t(c));
    Cell* style = stack_push();
    // Both flags give the block [bold italic], one flag gives that single word, and neither gives
    // none.
    if (choice.bold && choice.italic) {
        block_make(style, 2);
        Cell b = word_from_cstring("bold"), i = word_from_cstring("italic");
        block_append(style, &b);
        block_append(style, &i);
    } else if (choice.bold || choice.italic) {
        *style = word_from_cstring(choice.bold ? "bold" : "italic");
    } else {
        set_none(style);
    }
    // Fields are found after every allocation: the object's buffer may have moved.
    if (Cell* f = font_field(font, FONT_NAME)) *f = *name;
    // The size goes in as an integer!, whatever value the field held before.
    if (Cell* f = font_field(font, FONT_SIZE)) set_integer(f, choice.size);
    if (Cell* f = font_field(font, FONT_STYLE)) *f = *style;
}

}  // namespace tev::view
