// The input method for base faces that hold a caret.
#include "gui-windows/win_ime.h"
#include <imm.h>
#include "gui-windows/win_backend.h"

namespace tev::gui_windows {

namespace {

// The entry points, from imm32.dll on first use; all null where it is missing.
struct Imm {
    HIMC(WINAPI* get)(HWND) = nullptr;
    BOOL(WINAPI* release)(HWND, HIMC) = nullptr;
    BOOL(WINAPI* set_window)(HIMC, COMPOSITIONFORM*) = nullptr;
    BOOL(WINAPI* set_font)(HIMC, LOGFONTW*) = nullptr;
};

template <class Fn>
void look_up(HMODULE m, const char* name, Fn* out) {
    *out = m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

const Imm& imm() {
    static const Imm entries = [] {
        Imm e;
        HMODULE m = LoadLibraryW(L"imm32.dll");
        look_up(m, "ImmGetContext", &e.get);
        look_up(m, "ImmReleaseContext", &e.release);
        look_up(m, "ImmSetCompositionWindow", &e.set_window);
        look_up(m, "ImmSetCompositionFontW", &e.set_font);
        if (!e.get || !e.release) e = Imm{};
        return e;
    }();
    return entries;
}

// The context a base took while it is the active one (WM_IME_SETCONTEXT).
struct Taken {
    HWND window = nullptr;
    HIMC context = nullptr;
} taken;

void let_go() {
    if (taken.context && imm().release) imm().release(taken.window, taken.context);
    taken = {};
}

// The face's font as the composition's, when it has a native one.
void composition_font(HWND w, HFONT hf) {
    LOGFONTW lf{};
    if (!hf || !imm().set_font || GetObjectW(hf, sizeof lf, &lf) != int(sizeof lf)) return;
    if (HIMC c = imm().get(w)) {
        imm().set_font(c, &lf);
        imm().release(w, c);
    }
}

}  // namespace

void ime_place_composition(HWND target, int x, int y) {
    if (!imm().get || !imm().set_window) return;
    HIMC c = imm().get(target);
    if (!c) return;
    COMPOSITIONFORM form{};
    form.dwStyle = CFS_POINT;
    form.ptCurrentPos = {x, y};
    imm().set_window(c, &form);
    imm().release(target, c);
}

void ime_message(HWND w, UINT m, WPARAM wp, HFONT font) {
    if (!imm().get) return;
    switch (m) {
    case WM_IME_SETCONTEXT:
        let_go();
        if (wp) taken = {w, imm().get(w)};
        break;
    case WM_IME_STARTCOMPOSITION:
        key_state().ime_composing = true;
        composition_font(w, font);
        break;
    case WM_IME_ENDCOMPOSITION: key_state().ime_composing = false; break;
    default: break;
    }
}

}  // namespace tev::gui_windows
