// The Direct2D renderer's devices and targets (above the units that draw,
// win_d2d_factories.h gives their order): our Direct3D device with the shared device context, a window's swap chain,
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
#include <cstring>
#include <vector>
#include "datatypes/event.h"
#include "datatypes/image.h"
#include "gui-windows/win_d2d_renderer.h"
#include "gui-windows/win_d2d_text.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_window_words.h"
#include "gui-windows/window_slots.h"
#include "os/win32/image_win32.h"
#include "runtime/console_output.h"
#include "view/draw/draw_routines.h"
#include "view/paint_description.h"

namespace tev::gui_windows {

// ================================================================== devices

namespace {

struct Devices {
    HMODULE d3d11 = nullptr;
    ID3D11Device* d3d = nullptr;
    ID2D1DeviceContext* dc = nullptr;
    IDXGIFactory2* dxgi = nullptr;
    uint32_t creations = 0;
    uint32_t alive = 0;            // devices made and not yet released
    uint32_t references_left = 0;  // devices something else still held at their release
};
Devices dev;

template <class Fn> Fn entry(HMODULE m, const char* name) {
    return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

// Our references go; what else still holds the device (a swap chain, a
// target) after that is counted: a leak the tests look for.
void release_devices() {
    com_release(dev.dc);
    com_release(dev.dxgi);
    if (dev.d3d) {
        if (dev.d3d->Release() != 0) ++dev.references_left;
        dev.d3d = nullptr;
        --dev.alive;
    }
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
    HRESULT hr = create(nullptr, view::gpu_wanted() ? D3D_DRIVER_TYPE_HARDWARE : D3D_DRIVER_TYPE_WARP, nullptr, flags,
                        nullptr, 0, D3D11_SDK_VERSION, &d3d, nullptr, nullptr);
    if (FAILED(hr) || !d3d) {
        ++dev.creations;
        d3d = nullptr;
        hr = create(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, flags, nullptr, 0, D3D11_SDK_VERSION, &d3d, nullptr, nullptr);
        if (FAILED(hr) || !d3d) return false;
    }
    dev.d3d = d3d;
    ++dev.alive;
    IDXGIDevice* dxgi_device = nullptr;
    ID2D1Device* device = nullptr;
    IDXGIAdapter* adapter = nullptr;
    bool ok = SUCCEEDED(d3d->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgi_device))) &&
              SUCCEEDED(d2d_factory()->CreateDevice(dxgi_device, &device)) &&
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

// ================================================================== window targets

namespace {

// A window's target: a swap chain presented to the window, or, where the
// pixels go through GDI (child and layered windows), an offscreen texture
// read back after each drawing.
struct WindowTarget {
    IDXGISwapChain1* chain = nullptr;
    ID3D11Texture2D* texture = nullptr;
    UINT texture_width = 0, texture_height = 0;
    ID2D1Bitmap1* bitmap = nullptr;
    float dpi = 96;  // the bitmap's: the window's when it was made
    bool occluded = false;
    // A layered window's read-back: a staging copy of the back buffer and
    // a top-down DIB in a memory DC, made for this size.
    ID3D11Texture2D* staging = nullptr;
    HDC memory_dc = nullptr;
    HBITMAP dib = nullptr;
    HGDIOBJ old_dib = nullptr;
    void* bits = nullptr;
    int dib_width = 0, dib_height = 0;
    // A `drawing` event may close the window while its drawing is open: the
    // target is then freed at the drawing's close, not under it.
    bool drawing = false;
    bool released = false;
};
std::vector<HWND> targeted;  // windows that hold a target, for releasing them all

void report_failure(HRESULT hr) {
    char text[48];
    wsprintfA(text, "draw-end error: %08lX\n", static_cast<unsigned long>(hr));
    console_print_cstring(text);
}

WindowTarget* target_of(HWND w) { return reinterpret_cast<WindowTarget*>(GetWindowLongPtrW(w, slot_offset(Slot::render_target))); }

// The bitmap over the swap chain's buffer, at the window's DPI: the draw
// dialect's units are DIPs, which that DPI makes the window's pixels.
bool make_target_bitmap(WindowTarget* t, float dpi) {
    IDXGISurface* surface = nullptr;
    HRESULT got = t->chain ? t->chain->GetBuffer(0, __uuidof(IDXGISurface), reinterpret_cast<void**>(&surface))
                  : t->texture ? t->texture->QueryInterface(__uuidof(IDXGISurface), reinterpret_cast<void**>(&surface))
                               : E_FAIL;
    if (FAILED(got) || !surface) return false;
    D2D1_BITMAP_PROPERTIES1 props =
        bitmap_properties(D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW, dpi);
    t->dpi = dpi;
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

void drop_read_back(WindowTarget* t) {
    com_release(t->staging);
    if (t->memory_dc) {
        if (t->old_dib) SelectObject(t->memory_dc, t->old_dib);
        DeleteDC(t->memory_dc);
    }
    if (t->dib) DeleteObject(t->dib);
    t->memory_dc = nullptr;
    t->dib = nullptr;
    t->old_dib = nullptr;
    t->bits = nullptr;
    t->dib_width = t->dib_height = 0;
}

void free_target(WindowTarget* t) {
    drop_read_back(t);
    com_release(t->bitmap);
    com_release(t->texture);
    com_release(t->chain);
    delete t;
}

// An offscreen target's texture, made again for the window's client size
// (a resize only drops it: the next drawing makes it at the size then).
bool fit_texture(HWND w, WindowTarget* t) {
    RECT r{};
    GetClientRect(w, &r);
    UINT width = UINT(std::max<LONG>(r.right, 1)), height = UINT(std::max<LONG>(r.bottom, 1));
    if (t->texture && t->texture_width == width && t->texture_height == height) return true;
    com_release(t->bitmap);
    com_release(t->texture);
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    if (FAILED(dev.d3d->CreateTexture2D(&desc, nullptr, &t->texture)) || !t->texture) {
        t->texture = nullptr;
        return false;
    }
    t->texture_width = width;
    t->texture_height = height;
    return true;
}

float window_dpi(HWND w) {
    int32_t dpi = d2d_window_dpi ? d2d_window_dpi(w) : 96;
    return float(dpi > 0 ? dpi : 96);
}

// The window's target, made on first use (with a swap chain, or `offscreen`
// with a texture); null when it cannot be made.
WindowTarget* window_target(HWND w, bool offscreen) {
    if (WindowTarget* t = target_of(w)) {
        if (offscreen == !t->chain) return t;
        d2d_release_target(w);  // the window changed its kind of target
    }
    if (!ensure_devices()) return nullptr;
    if (offscreen) {
        auto* t = new (std::nothrow) WindowTarget;
        if (!t) return nullptr;
        if (!fit_texture(w, t) || !make_target_bitmap(t, window_dpi(w))) {
            free_target(t);
            return nullptr;
        }
        SetWindowLongPtrW(w, slot_offset(Slot::render_target), reinterpret_cast<LONG_PTR>(t));
        targeted.push_back(w);
        return t;
    }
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
        !make_target_bitmap(t, window_dpi(w))) {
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

// Window drawings open now, and a renewal asked for meanwhile.
struct Renewal {
    int open_drawings = 0;
    bool pending = false;
};
Renewal renewal;

// Everything made on the old devices goes; the devices come again (when
// there were any) under a new generation.
bool renew_devices() {
    bool had = dev.dc != nullptr;
    release_all_window_targets();
    os::image_drop_device_bitmaps();
    d2d_next_generation();
    release_devices();
    return !had || make_devices();
}

// A drawing into a window's back buffer at the window's DPI (the back end's
// current DPI is the window's meanwhile), presented at its close; an
// offscreen one is left for its read-back. ClearType only where the pixels
// land opaque on the screen.
class WindowDrawTarget final : public D2DTarget {
public:
    WindowDrawTarget(HWND w, WindowTarget* t, bool cleartype) : window_(w), target_(t), cleartype_(cleartype) {}
    ID2D1DeviceContext* open() override {
        float dpi = window_dpi(window_);
        if (!target_->chain && !fit_texture(window_, target_)) return nullptr;
        // a window moved to a monitor of another DPI: its bitmap made again for it
        if (dpi != target_->dpi || !target_->bitmap) {
            com_release(target_->bitmap);
            if (!make_target_bitmap(target_, dpi)) return nullptr;
        }
        outer_dpi_ = backend_facts().dpi;
        set_current_dpi(int32_t(dpi));
        target_->drawing = true;
        dev.dc->SetTarget(target_->bitmap);
        dev.dc->SetDpi(dpi, dpi);
        dev.dc->BeginDraw();
        dev.dc->SetTextAntialiasMode(cleartype_ ? D2D1_TEXT_ANTIALIAS_MODE_CLEARTYPE : D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
        return dev.dc;
    }
    void close() override {
        set_current_dpi(outer_dpi_);
        HRESULT hr = dev.dc->EndDraw();
        dev.dc->SetTarget(nullptr);
        target_->drawing = false;
        if (target_->released) {
            free_target(target_);
            return;
        }
        if (!target_->chain && SUCCEEDED(hr)) return;
        if (target_->chain) hr = present();
        if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET || hr == HRESULT(D2DERR_RECREATE_TARGET)) {
            // the device is gone: every target with it, the window painted again anew
            renew_devices();
            InvalidateRect(window_, nullptr, FALSE);
        } else if (FAILED(hr)) {
            report_failure(hr);
        }
    }
    uint32_t cache_generation() const override { return d2d_generation(); }

private:
    HWND window_;
    WindowTarget* target_;
    bool cleartype_;
    int32_t outer_dpi_ = 96;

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
int32_t (*d2d_window_dpi)(HWND window) = dpi_of_window;

void d2d_release_target(HWND w) {
    WindowTarget* t = target_of(w);
    if (!t) return;
    SetWindowLongPtrW(w, slot_offset(Slot::render_target), 0);
    targeted.erase(std::remove(targeted.begin(), targeted.end(), w), targeted.end());
    if (t->drawing) t->released = true;
    else free_target(t);
    InvalidateRect(w, nullptr, FALSE);
}

void d2d_resize(HWND w, int width, int height) {
    WindowTarget* t = target_of(w);
    if (!t || width <= 0 || height <= 0 || !t->chain) return;  // a texture fits itself at its next drawing
    com_release(t->bitmap);
    com_release(t->staging);
    if (FAILED(t->chain->ResizeBuffers(0, UINT(width), UINT(height), DXGI_FORMAT_UNKNOWN, 0))) {
        console_print_cstring("resizing failed\n");
    }
    // the old buffers stay when the resize failed: a bitmap over them again
    if (!make_target_bitmap(t, window_dpi(w))) d2d_release_target(w);
}

// ================================================================== images

namespace {

// A drawing into an image: a premultiplied copy of its pixels under a WIC
// render target, written back as straight pixels at the close.
class ImageDrawTarget final : public D2DTarget {
public:
    // `dpi`: what a pixel of the image is in the drawing's units (96: one DIP).
    ImageDrawTarget(os::Bitmap* store, uint32_t w, uint32_t h, float dpi = 96)
        : store_(store), width_(w), height_(h), dpi_(dpi) {}
    ~ImageDrawTarget() override { drop(); }
    ID2D1DeviceContext* open() override {
        pixels_ = os::image_target_begin(store_);
        D2D1_RENDER_TARGET_PROPERTIES props{};
        props.dpiX = props.dpiY = 96;  // the copied pixels land one to one; the drawing's DPI comes after
        ID2D1RenderTarget* rt = nullptr;
        if (!pixels_ || FAILED(d2d_factory()->CreateWicBitmapRenderTarget(pixels_, &props, &rt)) || !rt) {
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
        dc_->SetDpi(dpi_, dpi_);
        // everything stays inside the image
        D2D1_RECT_F all{0, 0, float(width_ * 96.0 / dpi_), float(height_ * 96.0 / dpi_)};
        dc_->PushAxisAlignedClip(&all, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
        return dc_;
    }
    void close() override {
        dc_->PopAxisAlignedClip();
        HRESULT hr = dc_->EndDraw();
        com_release(dc_);
        if (SUCCEEDED(hr) && !os::image_target_write_back(store_, pixels_)) hr = E_FAIL;
        if (FAILED(hr)) report_failure(hr);
        drop();
    }
    os::Bitmap* image() const override { return store_; }
    // What is drawn so far, copied out of the target.
    ID2D1Bitmap* snapshot() override {
        D2D1_BITMAP_PROPERTIES1 props = bitmap_properties(D2D1_BITMAP_OPTIONS_NONE);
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
    float dpi_;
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
        D2D1_BITMAP_PROPERTIES1 props = bitmap_properties(D2D1_BITMAP_OPTIONS_NONE);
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

// A face whose colour covers all it shows.
bool opaque_colour(uint32_t face_id) {
    view::FacePaint paint;
    return view::face_paint_of(face_id, &paint) && paint.color && (paint.color->rgba >> 24) == 0;
}

// The face over its colour (none: transparent), then its `draw` block (or,
// without one and when asked, a `drawing` event whose `draw-face` calls draw
// into this drawing), into an open renderer. Errors are printed, never raised.
void paint_face_and_commands(HWND w, D2DRenderer& r, uint32_t face_id, bool drawing_event) {
    // `draw-face` of this window draws here while the drawing is open
    LONG_PTR outer = SetWindowLongPtrW(w, slot_offset(Slot::draw_ctx), reinterpret_cast<LONG_PTR>(&r));
    struct Close {
        HWND w;
        LONG_PTR outer;
        D2DRenderer& r;
        ~Close() {
            SetWindowLongPtrW(w, slot_offset(Slot::draw_ctx), outer);
            r.end();
        }
    } close{w, outer, r};
    view::FacePaint paint;
    r.clear(view::face_paint_of(face_id, &paint) ? paint.color : std::nullopt);
    if (view::paint_face(r, face_id) == view::FacePainted::no_block && drawing_event) {
        MSG msg = message_for(w, WM_PAINT, 0, 0);
        make_event(&msg, 0, EVT_DRAWING);
    }
}

}  // namespace

bool d2d_paint_window(HWND w, uint32_t face_id, bool drawing_event, bool offscreen) {
    if (!d2d_ready()) return false;
    WindowTarget* t = window_target(w, offscreen);
    if (!t) return false;
    bool cleartype = !(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED) && opaque_colour(face_id);
    WindowDrawTarget target(w, t, cleartype);
    D2DRenderer renderer(target);
    // toggle-GPU from a `drawing` event waits until no window drawing is open on the devices
    struct Open {
        Open() { ++renewal.open_drawings; }
        ~Open() {
            if (--renewal.open_drawings == 0 && renewal.pending) {
                renewal.pending = false;
                renew_devices();
            }
        }
    } open;
    if (!renderer.begin()) return false;
    paint_face_and_commands(w, renderer, face_id, drawing_event);
    return true;
}

namespace {

// What shows under a child whose colour lets it through: its parent's
// background, at the child's place in the parent.
void paint_parent_background(HWND w, HDC dc) {
    HWND parent = GetParent(w);
    if (!parent || (GetWindowLongW(w, GWL_STYLE) & WS_CHILD) == 0) return;
    POINT at{0, 0};
    MapWindowPoints(w, parent, &at, 1);
    POINT old{};
    SetViewportOrgEx(dc, -at.x, -at.y, &old);
    SendMessageW(parent, WM_ERASEBKGND, WPARAM(dc), 0);
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

}  // namespace

bool d2d_paint_base(HWND w, HDC dc, uint32_t face_id, bool drawing_event) {
    if (!d2d_paint_window(w, face_id, drawing_event, true)) return false;
    // the drawing (a `drawing` event, a device loss) may have taken the target with it
    HDC pixels = d2d_layered_read_back(w);
    if (!pixels) {
        console_print_cstring("read-back failed\n");
        return true;
    }
    RECT r{};
    GetClientRect(w, &r);
    if (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED) {
        SIZE size{r.right, r.bottom};
        POINT origin{0, 0};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        UpdateLayeredWindow(w, nullptr, nullptr, &size, pixels, &origin, 0, &blend, ULW_ALPHA);
        return true;
    }
    if (!dc) return true;
    if (opaque_colour(face_id)) {
        BitBlt(dc, 0, 0, r.right, r.bottom, pixels, 0, 0, SRCCOPY);
    } else {
        // premultiplied pixels over what lies beneath, drawn afresh each time
        // so that translucent paint never piles up
        paint_parent_background(w, dc);
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        GdiAlphaBlend(dc, 0, 0, r.right, r.bottom, pixels, 0, 0, r.right, r.bottom, blend);
    }
    return true;
}

bool d2d_paint(HWND w, uint32_t face_id) {
    // a layered window shows only what UpdateLayeredWindow gives it, whether
    // or not its face draws
    bool layered = GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_LAYERED;
    if (!layered && !view::face_id_draws(face_id)) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    bool painted = layered ? d2d_paint_base(w, dc, face_id, false) : d2d_paint_window(w, face_id, false, false);
    EndPaint(w, &ps);
    return painted;
}

HDC d2d_layered_read_back(HWND w) {
    WindowTarget* t = target_of(w);
    if (!t || !dev.d3d || !(t->chain || t->texture)) return nullptr;
    RECT r{};
    GetClientRect(w, &r);
    int width = r.right, height = r.bottom;
    if (width < 1 || height < 1) return nullptr;
    if (!t->staging || width != t->dib_width || height != t->dib_height) {
        drop_read_back(t);
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = UINT(width);
        desc.Height = UINT(height);
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc.SampleDesc = {1, 0};
        desc.Usage = D3D11_USAGE_STAGING;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        if (FAILED(dev.d3d->CreateTexture2D(&desc, nullptr, &t->staging))) {
            t->staging = nullptr;
            return nullptr;
        }
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = width;
        bi.bmiHeader.biHeight = -height;  // top-down, as the texture's rows
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        t->memory_dc = CreateCompatibleDC(nullptr);
        t->dib = t->memory_dc ? CreateDIBSection(t->memory_dc, &bi, DIB_RGB_COLORS, &t->bits, nullptr, 0) : nullptr;
        if (!t->dib || !t->bits) {
            drop_read_back(t);
            return nullptr;
        }
        t->old_dib = SelectObject(t->memory_dc, t->dib);
        t->dib_width = width;
        t->dib_height = height;
    }
    // the buffer may be smaller than the client area until its resize: only what both hold
    ID3D11Resource* buffer = nullptr;
    HRESULT got = t->chain ? t->chain->GetBuffer(0, __uuidof(ID3D11Resource), reinterpret_cast<void**>(&buffer))
                           : t->texture->QueryInterface(__uuidof(ID3D11Resource), reinterpret_cast<void**>(&buffer));
    if (FAILED(got) || !buffer) return nullptr;
    DXGI_SWAP_CHAIN_DESC1 desc{};
    if (t->chain) t->chain->GetDesc1(&desc);
    else desc.Width = t->texture_width, desc.Height = t->texture_height;
    ID3D11DeviceContext* immediate = nullptr;
    dev.d3d->GetImmediateContext(&immediate);
    bool copied = false;
    if (immediate && desc.Width == UINT(width) && desc.Height == UINT(height)) {
        immediate->CopyResource(t->staging, buffer);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (SUCCEEDED(immediate->Map(t->staging, 0, D3D11_MAP_READ, 0, &mapped))) {
            auto* from = static_cast<const uint8_t*>(mapped.pData);
            auto* to = static_cast<uint8_t*>(t->bits);
            for (int y = 0; y < height; ++y)
                memcpy(to + size_t(y) * size_t(width) * 4, from + size_t(y) * mapped.RowPitch, size_t(width) * 4);
            immediate->Unmap(t->staging, 0);
            copied = true;
        }
    }
    com_release(immediate);
    buffer->Release();
    GdiFlush();
    return copied ? t->memory_dc : nullptr;
}

view::RendererLease d2d_renderer_for(const view::DrawTarget& target) {
    if (target.image) {
        os::Bitmap* store = image_bitmap(target.image);
        if (!store || !d2d_ready()) return checking_lease(target.image);
        auto drawing = std::make_shared<ImageDrawing>(store, image_width(target.image), image_height(target.image));
        return {&drawing->renderer, drawing};
    }
    if (D2DRenderer* open = open_drawing(window_of(target.window))) return {open, nullptr};
    return checking_lease(nullptr);
}

bool d2d_toggle_gpu(bool* renewed) {
    if (renewal.open_drawings > 0 && d2d_ready()) {
        renewal.pending = true;
        *renewed = true;
        return true;
    }
    *renewed = d2d_ready() && renew_devices();
    return true;
}

void d2d_shutdown() {
    release_all_window_targets();
    os::image_drop_device_bitmaps();
    release_devices();
    d2d_release_factories();
}

D2DCounts d2d_counts() { return {dev.creations, uint32_t(targeted.size()), dev.alive, dev.references_left}; }

}  // namespace tev::gui_windows
