// The system's file dialogs and folder browser behind `request-file` and
// `request-dir`: modal, owned by a window of this process, answering a
// file!, a block of file! values, or none when cancelled. Their libraries
// are loaded when first asked for, so a script that opens no dialog never
// loads them.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace tev::gui_windows {

// The Backend entries (arguments as view/backend.h gives them).
void native_request_file(const Cell* title, const Cell* name, const Cell* filter, bool save, bool multi, Cell* out);
void native_request_dir(const Cell* title, const Cell* dir, const Cell* filter, bool keep, bool multi, Cell* out);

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
