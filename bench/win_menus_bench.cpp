// Menus of 500 entries (ten submenus of fifty): a window's menu bar replaced
// and drawn; a base face's context menu built, opened by the right button
// and closed by Escape; and the same menu with an entry of a submenu picked
// by the keys, the pick reaching the face's `on-menu` actor. Against the
// peer: the same Win32 calls made directly (CreateMenu or CreatePopupMenu,
// InsertMenuItemW per entry, then SetMenu, DestroyMenu and DrawMenuBar, or
// TrackPopupMenuEx and DestroyMenu; for the pick, the entry's data read back
// by its command). What is left is the binding's share: walking the block,
// its checks and the entries' words, and for the pick the event's way to
// the actor. Windows only; under Wine in the x86-64 build:
//   cmake --build build-win64 --target win_menus_bench
//   xvfb-run -a cmake/wine-run build-win64/win_menus_bench.exe
#include "bench/win_bench.h"
#ifdef _WIN32
#include <windows.h>
#include <cstring>
#include <initializer_list>
#include <string>
#include "bench/bench_tev.h"
#include "datatypes/handle.h"
#include "gui-windows/win_backend.h"
#include "view/backend.h"

using namespace tev;

namespace {

constexpr int SUBMENUS = 10, ENTRIES = 50, ROUNDS = 20;

HWND peer_window = nullptr;

// The peer's menu: entries as build_menu makes them (text, id, data).
void fill_peer(HMENU menu) {
    for (int s = 0; s < SUBMENUS; ++s) {
        HMENU sub = CreatePopupMenu();
        for (int e = 0; e < ENTRIES; ++e) {
            std::wstring text = L"Entry " + std::to_wstring(s) + L"-" + std::to_wstring(e);
            MENUITEMINFOW mi{};
            mi.cbSize = sizeof mi;
            mi.fMask = MIIM_STRING | MIIM_DATA | MIIM_ID;
            mi.dwTypeData = text.data();
            mi.wID = UINT(s * ENTRIES + e + 1);
            mi.dwItemData = ULONG_PTR(mi.wID);
            InsertMenuItemW(sub, UINT(e), TRUE, &mi);
        }
        std::wstring title = L"Menu " + std::to_wstring(s);
        MENUITEMINFOW mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_STRING | MIIM_DATA | MIIM_SUBMENU;
        mi.dwTypeData = title.data();
        mi.hSubMenu = sub;
        mi.dwItemData = ULONG_PTR(-1);
        InsertMenuItemW(menu, UINT(s), TRUE, &mi);
    }
}

void peer_bar() {
    HMENU bar = CreateMenu();
    fill_peer(bar);
    HMENU old = GetMenu(peer_window);
    SetMenu(peer_window, bar);
    if (old) DestroyMenu(old);
    DrawMenuBar(peer_window);
}

void post_keys(HWND w, std::initializer_list<WPARAM> keys) {
    for (WPARAM k : keys) {
        PostMessageW(w, WM_KEYDOWN, k, 1);
        PostMessageW(w, WM_KEYUP, k, 0xC0000001);
    }
}

void escape_soon(HWND w) { post_keys(w, {VK_ESCAPE}); }

// The third entry of the first submenu: the first title, into its submenu, two down.
void pick_soon(HWND w) { post_keys(w, {VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN}); }
constexpr UINT PICKED_ID = 3;

bool peer_pick_missed = false;

// Opens the peer's context menu with keys waiting for it; the command picked (0: none).
UINT peer_popup(void (*keys)(HWND)) {
    HMENU popup = CreatePopupMenu();
    fill_peer(popup);
    keys(peer_window);
    UINT id = UINT(TrackPopupMenuEx(popup, TPM_LEFTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, 100, 100, peer_window, nullptr));
    if (id) {
        MENUITEMINFOW mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_DATA;
        if (!GetMenuItemInfoW(popup, id, FALSE, &mi) || mi.dwItemData != PICKED_ID) id = 0;
    }
    DestroyMenu(popup);
    return id;
}

void peer_context() { peer_popup(escape_soon); }

void peer_pick() {
    if (peer_popup(pick_soon) != PICKED_ID) peer_pick_missed = true;
}

HWND tev_window = nullptr, tev_base = nullptr;
int tev_round = 0;
bool tev_context_missed = false, tev_pick_missed = false;

void tev_bar() { bench::tev_run(++tev_round % 2 ? "w/menu: bar-a" : "w/menu: bar-b"); }

void right_button_on_base() {
    MSG right{};
    right.hwnd = tev_base;
    right.message = WM_RBUTTONDOWN;
    right.wParam = MK_RBUTTON;
    right.lParam = MAKELPARAM(20, 20);
    gui_windows::pre_process(&right);
}

void tev_context() {
    escape_soon(tev_window);
    right_button_on_base();
    if (!gui_windows::menu_state().context_menu_shown) tev_context_missed = true;
}

// The entry's word must reach the face's actor, once per pick.
void tev_pick() {
    bench::tev_run("picked: none");
    pick_soon(tev_window);
    right_button_on_base();
    StackScope scope;
    Cell* block = stack_push();
    const char* check = "picked = 'e-1-3";
    transcode_utf8(block, reinterpret_cast<const uint8_t*>(check), std::strlen(check));
    Cell* ok = eval_block(block);
    if (!cell_is(ok, T_LOGIC) || !get_logic(ok)) tev_pick_missed = true;
}

// A face's window, from the handle its `state` holds.
HWND window_of(const std::string& face) {
    StackScope scope;
    std::string code = "all [block? " + face + "/state  " + face + "/state/1]";
    Cell* block = stack_push();
    transcode_utf8(block, reinterpret_cast<const uint8_t*>(code.data()), code.size());
    Cell* h = eval_block(block);
    return cell_is(h, T_HANDLE) ? reinterpret_cast<HWND>(uintptr_t(int32_t(handle_value(h)))) : nullptr;
}

int run() {
    if (std::strcmp(view::backend().name, "windows") != 0) {
        std::printf("the Windows back end is not selected (TEV_VIEW?)\n");
        return 1;
    }
    gui_windows::ensure_window_layer();
    if (!bench::tev_run("system/view/auto-sync?: true "
                        "entries: func [s /local out] [out: copy [] repeat e 50 [append out rejoin [\"Entry \" s - 1 \"-\" e - 1] "
                        "  append out to word! rejoin [\"e-\" s \"-\" e]] out] "
                        "bar-a: copy [] repeat s 10 [append bar-a rejoin [\"Menu \" s - 1] append/only bar-a entries s] "
                        "bar-b: copy/deep bar-a  popup: head insert copy/deep bar-a 'popup "
                        "b: make face! [type: 'base offset: 10x10 size: 100x60 menu: popup "
                        "  actors: make object! [on-menu: func [face event] [picked: event/picked]]] "
                        "w: make face! [type: 'window offset: 40x40 size: 400x300 pane: reduce [b] menu: bar-a] "
                        "view/no-wait w"))
        return 1;
    tev_window = window_of("w");
    tev_base = window_of("b");
    peer_window = CreateWindowExW(0, L"STATIC", L"peer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 450, 40, 400, 300,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!tev_window || !tev_base || !peer_window) {
        std::printf("no window to measure in\n");
        return 1;
    }
    double bar = bench::best_seconds_scoped(ROUNDS, tev_bar);
    double bar_peer = bench::best_seconds(ROUNDS, peer_bar);
    double context = bench::best_seconds_scoped(ROUNDS, tev_context);
    double context_peer = bench::best_seconds(ROUNDS, peer_context);
    double pick = bench::best_seconds_scoped(ROUNDS, tev_pick);
    double pick_peer = bench::best_seconds(ROUNDS, peer_pick);
    if (tev_context_missed) {
        std::printf("the base face's context menu did not open: nothing to compare\n");
        return 1;
    }
    if (tev_pick_missed || peer_pick_missed) {
        std::printf("an entry picked by the keys did not arrive (%s): nothing to compare\n",
                    tev_pick_missed ? "at the face's on-menu" : "at the peer");
        return 1;
    }
    const int n = SUBMENUS * ENTRIES;
    std::printf("a menu of %d entries (%d submenus of %d), best of %d\n", n, SUBMENUS, ENTRIES, ROUNDS);
    std::printf("  menu bar replaced and drawn        %8.3f ms   peer %8.3f ms   ratio %.2fx\n", bar * 1e3,
                bar_peer * 1e3, bar / bar_peer);
    std::printf("  context menu built, shown, closed  %8.3f ms   peer %8.3f ms   ratio %.2fx\n", context * 1e3,
                context_peer * 1e3, context / context_peer);
    std::printf("  context menu, an entry picked      %8.3f ms   peer %8.3f ms   ratio %.2fx\n", pick * 1e3,
                pick_peer * 1e3, pick / pick_peer);
    bench::tev_run("unview/all");
    DestroyWindow(peer_window);
    return 0;
}

}  // namespace

int run_windows_bench() { return run(); }
#endif
