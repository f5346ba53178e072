// File and folder dialogs: their rules over plain data, so the host tests
// check them: the filter list, the initial folder and name, the names a
// multi-selection gives, and the owner choice.
//
// Texts are UTF-16, the dialogs' own form, in std::u16string: a filter list
// or a selection holds NULs, so lengths are always explicit.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tev::gui_windows {

// ------------------------------------------------------------------ filters

// What a dialog is given as its filter list: each description and pattern
// followed by a NUL, then one more NUL; empty for no filter at all.
std::u16string filter_list_text(const std::vector<std::pair<std::u32string, std::u32string>>& filters);

// ------------------------------------------------------------------ the initial name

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
