// The pending menu state: what the window procedures and the message loop's
// pre-processing remember between a menu's messages, read by the menu
// handling of the native widgets. Portable; handles are kept as integers.
#pragma once
#include <cstdint>

namespace tev::gui_windows {

struct MenuState {
    // WM_MENUSELECT: the entry highlighted last and its menu.
    uint32_t pending_id = 0;
    uintptr_t pending_menu = 0;
    bool pending = false;
    // Where the context-menu button went down (screen pixels), and whether a
    // context menu was shown for that press; cleared by every button press.
    int32_t context_x = 0, context_y = 0;
    bool context_point_set = false;
    bool context_menu_shown = false;
    bool popup_open = false;  // a pop-up menu is running (WM_ENTERMENULOOP keeps the point then)

    // WM_MENUSELECT: wParam's high word 0xFFFF with no menu means the menu
    // closed. The entry is kept across the close: the system closes the menu
    // before it sends the WM_COMMAND of the entry picked.
    void select(uint32_t id, uint32_t menu_flags, uintptr_t menu) {
        if (menu_flags == 0xFFFF && menu == 0) return;
        pending_id = id;
        pending_menu = menu;
        pending = true;
    }
    // A WM_COMMAND from a menu (lParam 0, id 999 or less) while an entry is pending.
    bool takes_command(uint32_t id, uintptr_t lparam) const { return pending && lparam == 0 && id <= 999; }
    void clear_context_point() {
        context_point_set = false;
        context_menu_shown = false;
    }
    void press_at(int32_t x, int32_t y) {
        context_x = x;
        context_y = y;
        context_point_set = true;
        context_menu_shown = false;
    }
};

}  // namespace tev::gui_windows
