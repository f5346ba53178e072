// The Direct2D and DirectWrite factories, made once on first need.
#include "gui-windows/win_d2d_factories.h"
#include <dwrite.h>

namespace tev::gui_windows {

namespace {

// One process-wide instance of this state. `tried` makes d2d_ready attempt the loading only once.
// `generation` starts at 1 and only ever grows through d2d_next_generation.
struct Factories {
    bool tried = false;
    HMODULE d2d1 = nullptr, dwrite = nullptr;
    ID2D1Factory1* factory = nullptr;
    IDWriteFactory* dwrite_factory = nullptr;
    uint32_t generation = 1;
};
Factories dev;

// A null module gives a null entry point, so a DLL that failed to load ends up in the check in
// d2d_ready.
template <class Fn> Fn entry(HMODULE m, const char* name) {
    return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

}  // namespace

bool d2d_ready() {
    // After the first call the answer is cached, and a failed load is never retried. After
    // d2d_release_factories, both pointers are null, so this returns false.
    if (dev.tried) return dev.factory && dev.dwrite_factory;
    dev.tried = true;
    dev.dwrite = LoadLibraryW(L"dwrite.dll");
    dev.d2d1 = LoadLibraryW(L"d2d1.dll");
    using MakeD2D = HRESULT(WINAPI*)(D2D1_FACTORY_TYPE, REFIID, const D2D1_FACTORY_OPTIONS*, void**);
    using MakeDWrite = HRESULT(WINAPI*)(DWRITE_FACTORY_TYPE, REFIID, IUnknown**);
    auto make_d2d = entry<MakeD2D>(dev.d2d1, "D2D1CreateFactory");
    auto make_dwrite = entry<MakeDWrite>(dev.dwrite, "DWriteCreateFactory");
    if (!make_d2d || !make_dwrite) return false;
    D2D1_FACTORY_OPTIONS options{D2D1_DEBUG_LEVEL_NONE};
    if (FAILED(make_d2d(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                        reinterpret_cast<void**>(&dev.factory))))
        dev.factory = nullptr;
    IUnknown* dw = nullptr;
    // Asks the shared DirectWrite factory for IDWriteFactory again, keeps that reference in the
    // state, and releases the one the create call returned.
    if (SUCCEEDED(make_dwrite(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory), &dw)) && dw) {
        if (FAILED(dw->QueryInterface(__uuidof(IDWriteFactory), reinterpret_cast<void**>(&dev.dwrite_factory))))
            dev.dwrite_factory = nullptr;
        dw->Release();
    }
    return dev.factory && dev.dwrite_factory;
}

ID2D1Factory1* d2d_factory() { return dev.factory; }
IDWriteFactory* dwrite_factory() { return dev.dwrite_factory; }
uint32_t d2d_generation() { return dev.generation; }
void d2d_next_generation() { ++dev.generation; }

// com_release nulls both pointers, so the accessors return null afterwards.
void d2d_release_factories() {
    com_release(dev.dwrite_factory);
    com_release(dev.factory);
}

// The lowest byte is red and the top byte is transparency. For example, 0x80FF0000 gives r 0, g 0,
// b 1.0 and a (255−128)/255 ≈ 0.498, while a top byte of 0 is fully opaque.
D2D1_COLOR_F d2d_color(DrawColor c) {
    return {float(c.rgba & 0xFF) / 255.0f, float((c.rgba >> 8) & 0xFF) / 255.0f, float((c.rgba >> 16) & 0xFF) / 255.0f,
            float(255 - (c.rgba >> 24)) / 255.0f};
}

}  // namespace tev::gui_windows
