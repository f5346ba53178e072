// What the Windows back end's tests under Wine share: evaluation helpers, a
// recording `awake`, hand-made windows whose face slot holds a test face,
// message records, keyboard state and a watchdog on blocking loops.
#pragma once
#ifdef _WIN32
#include <windows.h>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>
#include "datatypes/handle.h"
#include "datatypes/string.h"
#include "gui-windows/view_rules.h"
#include "gui-windows/win_backend.h"
#include "runtime/context_table.h"
#include "runtime/handles.h"
#include "runtime/value_stack.h"
#include "view/face_flags.h"
#include "view/face_ids.h"
#include "view/face_model.h"
#include "tests/interpreter/reader.h"

namespace tev::gui_windows::wintest {

// Entries in use in the back end's handle table and slot table (a free
// slot-table cell is an integer linking the free list).
inline int handles_in_use() {
    int n = 0;
    for (uint32_t i = 0; i < handle_table_capacity(); ++i) n += !(handle_table_flags(int32_t(i)) & HANDLE_FREE);
    return n;
}
// The handle-table entries in use, by index (an entry whose object is
// replaced, as a rich-text face's layout is, stays the same entry). What a
// test made and still holds shows as an entry not in an earlier list; a count
// alone would also drop when a collection during the test frees what earlier
// tests left (the collector keeps what a stale machine-stack word seems to
// name, so when that goes is not the test's to choose).
using HandleEntries = std::vector<uint32_t>;
inline HandleEntries handles_used() {
    HandleEntries used;
    for (uint32_t i = 0; i < handle_table_capacity(); ++i)
        if (!(handle_table_flags(int32_t(i)) & HANDLE_FREE)) used.push_back(i);
    return used;
}
// The entries of `now` that `before` did not have.
inline HandleEntries handles_added(const HandleEntries& before, const HandleEntries& now) {
    HandleEntries added;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
    return added;
}
inline int slots_in_use() {
    int n = 0;
    for (uint32_t i = 1; i <= slot_table_capacity(); ++i) n += !cell_is(slot_table_get(i), T_INTEGER);
    return n;
}

inline std::string eval_mold(const char* source) {
    StackScope scope;
    Cell* r = test_eval((std::string("mold/flat do [") + source + "]").c_str());
    return cell_is(r, T_STRING) ? string_to_utf8(r) : "<not a string>";
}

// A recording awake: each event adds [type key flags offset] to `rec`;
// it answers `answer` (none unless a test sets `stop`).
inline void install_recorder() {
    test_eval(
        "rec: copy [] answer: none "
        "unless value? 'saved-awake [saved-awake: :system/view/awake] "
        "system/view/awake: func [event [event!] /with face] ["
        "  append/only rec reduce [event/type event/key event/flags event/offset] :answer]");
}
// An awake that records the values of `fields` (code reading `event` and
// `face`) for each event and answers `answer`.
inline void record_fields(const std::string& fields) {
    test_eval("unless value? 'saved-awake [saved-awake: :system/view/awake]");
    test_eval(("system/view/awake: func [event [event!] /with face] [append/only rec reduce [" + fields +
               "] :answer]").c_str());
}
inline std::string recorded() { return eval_mold("rec"); }
inline void clear_recorded() { test_eval("clear rec answer: none"); }

// What a view the view layer made brings into its window's slots: the
// face's id (given now), type and flags (a face of a type with no view: a panel's).
inline ViewBeingMade being_made_of(const Cell* face) {
    ViewBeingMade made{view::face_id_bind(face), ViewType::panel, view::get_flags(face)};
    if (const FaceTypeEntry* e = face_type_entry(view::face_type_symbol(face))) made.type = e->type;
    return made;
}

// A TevWindow (or TevPanel child) carrying the face `name` evaluated from `spec`.
inline HWND hand_made(const char* cls, const char* name, const char* spec, HWND parent = nullptr) {
    ensure_window_layer();
    StackScope scope;
    Cell* face = test_eval((std::string(name) + ": make object! " + spec).c_str());
    // The window names its face by id, and its slots say the face's type and
    // flags from its first message, as a view the view layer made does.
    uint32_t id = view::face_id_bind(face);
    if (face_type_entry(view::face_type_symbol(face))) view_being_made() = being_made_of(face);
    DWORD style = parent ? (WS_CHILD | WS_VISIBLE) : WS_OVERLAPPEDWINDOW;
    std::wstring wcls(cls, cls + strlen(cls));
    HWND w = CreateWindowExW(0, wcls.c_str(), L"test", style, 10, 10, 300, 200, parent, nullptr,
                             GetModuleHandleW(nullptr), reinterpret_cast<void*>(uintptr_t(id)));
    view_being_made() = {};
    return w;
}

// Gives the face `name` a `state` block naming window `w`, as a shown face has.
inline void give_state(const char* name, HWND w) {
    StackScope scope;
    Cell* h = handle_push(uint32_t(uintptr_t(w)), HANDLE_WINDOW);
    Cell word = word_from_cstring("hw*");
    word_set_value(&word, h);
    test_eval((std::string(name) + "/state: reduce [hw* 0 none false]").c_str());
}

// `options` too: a test that gives events back to the GUI's own `awake` sends
// them through event functions that read it.
inline const char* WINDOW_FACE = "[type: 'window offset: 10x10 size: 300x200 text: \"t\" flags: none state: none parent: none selected: none pane: none options: none]";

inline MSG message(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    MSG msg{};
    msg.hwnd = w;
    msg.message = m;
    msg.wParam = wp;
    msg.lParam = lp;
    GetCursorPos(&msg.pt);
    return msg;
}

inline void set_keys(std::initializer_list<int> down) {
    BYTE keys[256] = {};
    for (int vk : down) keys[vk] = 0x80;
    SetKeyboardState(keys);
}

// Ends a blocking loop that a broken test would leave waiting: a timer
// fires only when the queue is empty, so it never cuts a test short.
class Watchdog {
public:
    Watchdog() { id_ = SetTimer(nullptr, 0, 5000, fire); fired_ = false; }
    ~Watchdog() { KillTimer(nullptr, id_); }
    bool fired() const { return fired_; }

private:
    static void CALLBACK fire(HWND, UINT, UINT_PTR, DWORD) {
        fired_ = true;
        PostQuitMessage(0);
    }
    UINT_PTR id_;
    static inline bool fired_ = false;
};

// Whether the tests run under Wine: what it does not implement is tested on Windows only.
inline bool under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace tev::gui_windows::wintest
#endif
