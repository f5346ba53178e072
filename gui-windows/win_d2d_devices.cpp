// The Direct2D renderer's process-wide objects and targets: the factories,
// our Direct3D device with the shared device context, a window's swap chain,
// an image's premultiplied copy, and the back end's drawing entries.
//
// Device objects carry the generation they were made in: toggle-GPU and a
// device loss release every window target and every image's device bitmap,
// and make the devices again under a new generation.
#include "gui-windows/win_d2d.h"
#include <d2d1_1.h>
#include <d3d11.h>
#include <dwrite.h>
#include <dxgi1_2.h>
#include <algorithm>
#include <vector>
#include "datatypes/image.h"
#include "datatypes/object.h"
#include "gui-windows/win_d2d_renderer.h"
#include "gui-windows/win_d2d_text.h"
#include "gui-windows/win_hooks.h"
#include "gui-windows/window_slots.h"
#include "os/win32/image_win32.h"
#include "runtime/console_output.h"
#include "runtime/value_stack.h"
#include "view/draw/draw_routines.h"
#include "view/view_access.h"
#include "view/face_model.h"

namespace tev::gui_windows {

// ================================================================== factories and devices

namespace {

struct Devices {
    bool tried = false;
    HMODULE d2d1 = nullptr, dwrite = nullptr, d3d11 = nullptr;
    ID2D1Factory1* factory = nullptr;
    IDWriteFactory* dwrite_factory = nullptr;
    ID3D11Device* d3d = nullptr;
    ID2D1DeviceContext* dc = nullptr;
    IDXGIFactory2* dxgi = nullptr;
    uint32_t generation = 1;
    uint32_t creations = 0;
};
Devices dev;

template <class Fn> Fn entry(HMODULE m, const char* name) {
    return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

// system/view/GPU?: false asks for the software device.
bool gpu_wanted() {
    StackScope scope;
    Cell* view = stack_push();
    if (!view::view_object(view)) return true;
    const Cell* gpu = view::object_field_named(view, "GPU?");
    return !gpu || !cell_is(gpu, T_LOGIC) || gpu->w2 != 0;
}

void release_devices() {
    com_release(dev.dc);
    com_release(dev.dxgi);
    com_release(dev.d3d);
}

// Our Direct3D device and the shared device context on it: hardware or
// WARP as system/view/GPU? says, WARP once more when that fails.
bool make_devices() {
    release_devices();
    if (!d2d_ready()) return false;
    if (!dev.d3d11) dev.d3d11 = LoadLibraryW(L"d3d11.dll");
    auto create = entry<PFN_D3D11_CREATE_DEVICE>(dev.d3d11, "D3D11CreateDevice");
    if (!create) return false;
    const UINT flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_SINGLETHREADED;
    ID3D11Device* d3d = nullptr;
    ++dev.creations;
    HRESULT hr = create(nullptr, gpu_wanted() ? D3D_DRIVER_TYPE_HARDWARE : D3D_DRIVER_TYPE_WARP, nullptr, flags,
                        nullptr, 0, D3D11_SDK_VERSION, &d3d, nullptr, nullptr);
    if (FAILED(hr) || !d3d) {
        ++dev.creations;
        d3d = nullptr;
        hr = create(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, flags, nullptr, 0, D3D11_SDK_VERSION, &d3d, nullptr, nullptr);
        if (FAILED(hr) || !d3d) return false;
    }
    dev.d3d = d3d;
    IDXGIDevice* dxgi_device = nullptr;
    ID2D1Device* device = nullptr;
    IDXGIAdapter* adapter = nullptr;
    bool ok = SUCCEEDED(d3d->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgi_device))) &&
              SUCCEEDED(dev.factory->CreateDevice(dxgi_device, &device)) &&
              SUCCEEDED(device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &dev.dc)) &&
              SUCCEEDED(dxgi_device->GetAdapter(&adapter)) &&
              SUCCEEDED(adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(&dev.dxgi)));
    com_release(adapter);
    com_release(device);
    com_release(dxgi_device);
    if (!ok) release_devices();
    return ok;
}

bool ensure_devices() { return dev.dc || make_devices(); }

}  // namespace

bool d2d_ready() {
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

// ================================================================== window targets

namespace {

struct WindowTarget {
    IDXGISwapChain1* chain = nullptr;
    ID2D1Bitmap1* bitmap = nullptr;
    bool occluded = false;
};
std::vector<HWND> targeted;  // windows that hold a target, for releasing them all

WindowTarget* target_of(HWND w) { return reinterpret_cast<WindowTarget*>(GetWindowLongPtrW(w, slot_offset(Slot::render_target))); }

bool make_target_bitmap(WindowTarget* t) {
    IDXGISurface* surface = nullptr;
    if (FAILED(t->chain->GetBuffer(0, __uuidof(IDXGISurface), reinterpret_cast<void**>(&surface)))) return false;
    D2D1_BITMAP_PROPERTIES1 props{};
    props.dpiX = props.dpiY = 96;
    props.bitmapOptions = D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW;
    // premultiplied where the system takes it, the alpha ignored where not
    HRESULT hr = E_FAIL;
    for (D2D1_ALPHA_MODE mode : {D2D1_ALPHA_MODE_PREMULTIPLIED, D2D1_ALPHA_MODE_IGNORE}) {
        props.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, mode};
        if (SUCCEEDED(hr = dev.dc->CreateBitmapFromDxgiSurface(surface, &props, &t->bitmap))) break;
        t->bitmap = nullptr;
    }
    surface->Release();
    return SUCCEEDED(hr);
}

void free_target(WindowTarget* t) {
    com_release(t->bitmap);
    com_release(t->chain);
    delete t;
}

// The window's target, made with its swap chain on first use; null when it cannot be made.
WindowTarget* window_target(HWND w) {
    if (WindowTarget* t = target_of(w)) return t;
    if (!ensure_devices()) return nullptr;
    RECT r{};
    GetClientRect(w, &r);
    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Width = UINT(std::max<LONG>(r.right, 1));
    desc.Height = UINT(std::max<LONG>(r.bottom, 1));
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 1;
    desc.Scaling = DXGI_SCALING_STRETCH;
    desc.SwapEffect = DXGI_SWAP_EFFECT_SEQUENTIAL;
    desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    auto* t = new (std::nothrow) WindowTarget;
    if (!t) return nullptr;
    if (FAILED(dev.dxgi->CreateSwapChainForHwnd(dev.d3d, w, &desc, nullptr, nullptr, &t->chain)) || !t->chain ||
        !make_target_bitmap(t)) {
        free_target(t);
        return nullptr;
    }
    SetWindowLongPtrW(w, slot_offset(Slot::render_target), reinterpret_cast<LONG_PTR>(t));
    targeted.push_back(w);
    return t;
}

void release_all_window_targets() {
    std::vector<HWND> all;
    all.swap(targeted);
    for (HWND w : all) d2d_release_target(w);
}

// Everything made on the old devices goes; the devices come again (when
// there were any) under a new generation.
bool renew_devices() {
    bool had = dev.dc != nullptr;
    release_all_window_targets();
    os::image_drop_device_bitmaps();
    ++dev.generation;
    release_devices();
    return !had || make_devices();
}

// A drawing into a window's back buffer, presented at its close.
class WindowDrawTarget final : public D2DTarget {
public:
    WindowDrawTarget(HWND w, WindowTarget* t, std::optional<DrawColor> background)
        : window_(w), target_(t), background_(background) {}
    ID2D1DeviceContext* open() override {
        dev.dc->SetTarget(target_->bitmap);
        dev.dc->SetDpi(96, 96);
        dev.dc->BeginDraw();
        dev.dc->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_CLEARTYPE);
        D2D1_COLOR_F c = background_ ? d2d_color(*background_) : D2D1_COLOR_F{0, 0, 0, 0};
        dev.dc->Clear(&c);
        return dev.dc;
    }
    void close() override {
        dev.dc->EndDraw();
        dev.dc->SetTarget(nullptr);
        HRESULT hr = present();
        if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET) {
            // the device is gone: every target with it, the window painted again anew
            renew_devices();
            InvalidateRect(window_, nullptr, FALSE);
        } else if (FAILED(hr)) {
            char text[48];
            wsprintfA(text, "draw-end error: %08lX\n", static_cast<unsigned long>(hr));
            console_print_cstring(text);
        }
    }
    uint32_t cache_generation() const override { return dev.generation; }

private:
    HWND window_;
    WindowTarget* target_;
    std::optional<DrawColor> background_;

    // A covered window is asked first whether it shows again.
    HRESULT present() {
        if (target_->occluded && target_->chain->Present(0, DXGI_PRESENT_TEST) == DXGI_STATUS_OCCLUDED)
            return S_OK;
        HRESULT hr = d2d_present_hook ? d2d_present_hook(target_->chain) : target_->chain->Present(0, 0);
        target_->occluded = hr == DXGI_STATUS_OCCLUDED;
        return hr == DXGI_STATUS_OCCLUDED ? S_OK : hr;
    }
};

}  // namespace

HRESULT (*d2d_present_hook)(IDXGISwapChain1* chain) = nullptr;

void d2d_release_target(HWND w) {
    WindowTarget* t = target_of(w);
    if (!t) return;
    SetWindowLongPtrW(w, slot_offset(Slot::render_target), 0);
    targeted.erase(std::remove(targeted.begin(), targeted.end(), w), targeted.end());
    free_target(t);
    InvalidateRect(w, nullptr, FALSE);
}

void d2d_resize(HWND w, int width, int height) {
    WindowTarget* t = target_of(w);
    if (!t || width <= 0 || height <= 0) return;
    com_release(t->bitmap);
    if (FAILED(t->chain->ResizeBuffers(0, UINT(width), UINT(height), DXGI_FORMAT_UNKNOWN, 0))) {
        console_print_cstring("resizing failed\n");
    }
    // the old buffers stay when the resize failed: a bitmap over them again
    if (!make_target_bitmap(t)) d2d_release_target(w);
}

// ================================================================== images

namespace {

// A drawing into an image: a premultiplied copy of its pixels under a WIC
// render target, written back as straight pixels at the close.
class ImageDrawTarget final : public D2DTarget {
public:
    ImageDrawTarget(os::Bitmap* store, uint32_t w, uint32_t h) : store_(store), width_(w), height_(h) {}
    ~ImageDrawTarget() override { drop(); }
    ID2D1DeviceContext* open() override {
        pixels_ = os::image_target_begin(store_);
        D2D1_RENDER_TARGET_PROPERTIES props{};
        props.dpiX = props.dpiY = 96;
        ID2D1RenderTarget* rt = nullptr;
        if (!pixels_ || FAILED(dev.factory->CreateWicBitmapRenderTarget(pixels_, &props, &rt)) || !rt) {
            console_print_cstring("CreateWicBitmapRenderTarget failed in draw-begin\n");
            drop();
            return nullptr;
        }
        HRESULT hr = rt->QueryInterface(__uuidof(ID2D1DeviceContext), reinterpret_cast<void**>(&dc_));
        rt->Release();
        if (FAILED(hr) || !dc_) {
            dc_ = nullptr;
            drop();
            return nullptr;
        }
        dc_->BeginDraw();
        dc_->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
        copy_pixels_in();
        // everything stays inside the image
        D2D1_RECT_F all{0, 0, float(width_), float(height_)};
        dc_->PushAxisAlignedClip(&all, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
        return dc_;
    }
    void close() override {
        dc_->PopAxisAlignedClip();
        HRESULT hr = dc_->EndDraw();
        com_release(dc_);
        if (SUCCEEDED(hr) && !os::image_target_write_back(store_, pixels_)) hr = E_FAIL;
        if (FAILED(hr)) {
            char text[48];
            wsprintfA(text, "draw-end error: %08lX\n", static_cast<unsigned long>(hr));
            console_print_cstring(text);
        }
        drop();
    }
    os::Bitmap* image() const override { return store_; }
    // What is drawn so far, copied out of the target.
    ID2D1Bitmap* snapshot() override {
        D2D1_BITMAP_PROPERTIES1 props{};
        props.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
        props.dpiX = props.dpiY = 96;
        ID2D1Bitmap1* copy = nullptr;
        dc_->Flush(nullptr, nullptr);
        if (FAILED(dc_->CreateBitmap({width_, height_}, nullptr, 0, &props, &copy)) || !copy) return nullptr;
        D2D1_POINT_2U origin{0, 0};
        D2D1_RECT_U all{0, 0, width_, height_};
        if (FAILED(copy->CopyFromRenderTarget(&origin, dc_, &all))) com_release(copy);
        return copy;
    }

private:
    os::Bitmap* store_;
    uint32_t width_, height_;
    IWICBitmap* pixels_ = nullptr;
    ID2D1DeviceContext* dc_ = nullptr;

    void drop() {
        com_release(dc_);
        com_release(pixels_);
    }

    // Not every system's WIC target starts from its bitmap's pixels: they
    // are copied in, over a cleared target, so that they come out unchanged.
    void copy_pixels_in() {
        D2D1_COLOR_F none{0, 0, 0, 0};
        dc_->Clear(&none);
        ID2D1Bitmap1* now = nullptr;
        D2D1_BITMAP_PROPERTIES1 props{};
        props.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
        props.dpiX = props.dpiY = 96;
        IWICBitmapSource* source = os::image_premultiplied_source(store_);
        if (!source || FAILED(dc_->CreateBitmapFromWicBitmap(source, &props, &now)) || !now) return;
        D2D1_RECT_F all{0, 0, float(width_), float(height_)};
        dc_->DrawBitmap(now, &all, 1.0f, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr, nullptr);
        now->Release();
    }
};

}  // namespace

namespace {

// An image's drawing: its target and the renderer drawing on it, lent together.
struct ImageDrawing {
    ImageDrawing(os::Bitmap* store, uint32_t w, uint32_t h) : target(store, w, h), renderer(target) {}
    ImageDrawTarget target;
    D2DRenderer renderer;
};

view::RendererLease checking_lease(const Cell* image) {
    std::shared_ptr<Renderer> checking = checking_renderer(image);
    return {checking.get(), checking};
}

}  // namespace

// ================================================================== windows

namespace {

D2DRenderer* open_drawing(HWND w) {
    return reinterpret_cast<D2DRenderer*>(GetWindowLongPtrW(w, slot_offset(Slot::draw_ctx)));
}

// A face's `draw` block over its colour (none: transparent), presented.
// `commands` is rooted. False when the window has no target to draw into.
bool paint_window(HWND w, std::optional<DrawColor> background, const Cell* commands) {
    WindowTarget* t = window_target(w);
    if (!t) return false;
    WindowDrawTarget target(w, t, background);
    D2DRenderer renderer(target);
    // a `drawing` event raised meanwhile draws into this drawing
    LONG_PTR outer = SetWindowLongPtrW(w, slot_offset(Slot::draw_ctx), reinterpret_cast<LONG_PTR>(&renderer));
    struct Restore {
        HWND w;
        LONG_PTR outer;
        ~Restore() { SetWindowLongPtrW(w, slot_offset(Slot::draw_ctx), outer); }
    } restore{w, outer};
    view::paint_drawing(renderer, commands);
    return true;
}

}  // namespace

bool d2d_paint(HWND w, const Cell* face) {
    StackScope scope;
    const Cell* draw = view::face_field(face, view::FACE_DRAW);
    if (!draw || !cell_is(draw, T_BLOCK)) return false;
    Cell* commands = stack_push_copy(draw);
    std::optional<DrawColor> background = tuple_color(view::face_field(face, view::FACE_COLOR));
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    bool painted = paint_window(w, background, commands);
    EndPaint(w, &ps);
    return painted;
}

view::RendererLease d2d_renderer_for(const view::DrawTarget& target) {
    if (target.image) {
        os::Bitmap* store = image_bitmap(target.image);
        if (!store || !d2d_ready()) return checking_lease(target.image);
        auto drawing = std::make_shared<ImageDrawing>(store, image_width(target.image), image_height(target.image));
        return {&drawing->renderer, drawing};
    }
    if (D2DRenderer* open = open_drawing(reinterpret_cast<HWND>(uintptr_t(int32_t(target.window))))) return {open, nullptr};
    return checking_lease(nullptr);
}

void d2d_toggle_gpu(Cell* out) { set_logic(out, d2d_ready() && renew_devices()); }

void d2d_shutdown() {
    release_all_window_targets();
    os::image_drop_device_bitmaps();
    release_devices();
    com_release(dev.dwrite_factory);
    com_release(dev.factory);
}

void d2d_install_hooks() {
    window_hooks.renderer_setup = [] { d2d_ready(); };
    window_hooks.renderer_release = d2d_shutdown;
    window_hooks.swap_chain_resize = d2d_resize;
    window_hooks.paint = d2d_paint;
    window_hooks.drop_render_target = d2d_release_target;
}

D2DCounts d2d_counts() { return {dev.creations, uint32_t(targeted.size())}; }

}  // namespace tev::gui_windows
