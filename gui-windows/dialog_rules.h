// File and folder dialogs: their rules over plain values, so the host tests
// check them: the filter list, the initial folder and name, the names a
// multi-selection gives, a chosen folder's answer, the owner choice, and the
// turning of the dialogs' system paths into file! values.
//
// Texts are UTF-16, the dialogs' own form, in std::u16string: a filter list
// or a selection holds NULs, so lengths are always explicit. Cells given are
// rooted; the functions that make values allocate and may raise.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "runtime/cell.h"

namespace tev::gui_windows {

// ------------------------------------------------------------------ texts

// The text of a string! or file! (from its index) as UTF-16; line feeds
// become CR LF when `crlf` (the edit controls' line end).
std::u16string utf16_of(const Cell* text, bool crlf = false);
// UTF-16 text (unpaired surrogates kept as code points) into a new string! in *out.
void utf16_to_string(const std::u16string& text, Cell* out);

// ------------------------------------------------------------------ filters

// What a dialog is given as its filter list: each text followed by a NUL,
// then one more NUL.
enum class FilterChoice {
    standard,  // `filter` is not a block: standard_filter_text()
    none,      // an empty block: no filter at all
    given,     // the block's pairs of description and pattern(s)
};
// The list for the `filter` argument. A block holds pairs of description
// and pattern(s), each a string! or file!: anything else raises invalid-arg
// with that value, and an odd count (a description without its pattern)
// raises invalid-arg with the block.
FilterChoice filter_text(const Cell* filter, std::u16string* out);
// "All files", "Tev scripts", "Text files", with their patterns.
const std::u16string& standard_filter_text();

// ------------------------------------------------------------------ the initial name

// The system (Windows) form of a file! or string! name as UTF-16; false for
// any other value. A string! already in the system's form stays as it is.
bool name_system_path(const Cell* name, std::u16string* out);

// The folder a file dialog opens in and the name it preselects. A path with
// a backslash splits at its last one; a folder that is a root keeps its
// separator ("C:\a.txt" opens in "C:\", not in "C:", the drive's current
// folder; "\a.txt" in "\"). A path without one is a name only.
struct InitialName {
    std::u16string folder, name;
};
InitialName split_initial_name(const std::u16string& path);

// ------------------------------------------------------------------ answers

// The paths a file dialog wrote into its buffer of `capacity` units: the
// one name, or with `multi` either one full name (a double NUL after it) or
// a folder followed by names, each joined to the folder with one
// separator (none added after a root's). Text running to the end of the
// buffer without its NUL ends there. Empty when the buffer holds no name.
std::vector<std::u16string> selected_paths(const char16_t* buffer, size_t capacity, bool multi);

// A chosen folder's path with one trailing backslash.
std::u16string folder_answer_path(const std::u16string& path);

// System paths as the language's file! values (`to-tev-file`): the first as
// a file! in *out, or with `as_block` a block of them all.
void paths_to_files(const std::vector<std::u16string>& paths, bool as_block, Cell* out);

// ------------------------------------------------------------------ the owner

// A modal dialog disables its owner, so the owner is a window of this
// process: the foreground window when it is ours, else this thread's
// active window, else none (0). Handles are plain numbers here.
struct OwnerFacts {
    uint64_t foreground = 0;
    uint32_t foreground_process = 0;
    uint32_t own_process = 0;
    uint64_t active = 0;
};
uint64_t dialog_owner(const OwnerFacts& facts);

}  // namespace tev::gui_windows
