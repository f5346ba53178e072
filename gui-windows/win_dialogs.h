// The system's font dialog, file dialogs and folder browser behind
// `request-font`, `request-file` and `request-dir`: modal, owned by a window
// of this process, answering the chosen font, paths or folder, or that the
// user cancelled. Their libraries are loaded when first asked for, so a
// script that opens no dialog never loads them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "view/backend.h"

namespace tev::gui_windows {

// The Backend entries (see view/backend.h).
bool native_request_font(const view::FontRequest& request, view::FontChoice* out);
view::FileAnswer native_request_file(const view::FileRequest& request, std::vector<std::u32string>* paths);
bool native_request_dir(const view::DirRequest& request, std::u32string* folder);

// The units of the file dialog's name buffer; answers the previous value.
// The tests lower it to see a selection too long for the buffer.
uint32_t set_file_buffer_units(uint32_t units);
// Forgets the folder a `keep` call chose (tests start from none).
void forget_kept_folder();

// What turns the folder browser's chosen item into a path (into room for
// 261 units) and frees the item: the shell's calls where a member is null.
// Tests swap them to see a choice the shell cannot name as a path, which
// no folder under Wine gives. Answers the previous pair.
struct FolderItemCalls {
    bool (*path_of)(const void* item, char16_t* path) = nullptr;
    void (*free_item)(void* item) = nullptr;
};
FolderItemCalls set_folder_item_calls(FolderItemCalls calls);

}  // namespace tev::gui_windows
