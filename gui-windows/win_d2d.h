// The Direct2D renderer of the Windows back end: the process-wide factories
// and devices, the drawing targets (an image's pixels, a window's swap chain)
// and the entries the back end's table and window procedure call.
//
// d2d1, dwrite, d3d11 and dxgi are loaded with LoadLibraryW on first need,
// never linked: a script that neither draws nor opens a window loads none of
// them. The factories come with the first drawing or window; our Direct3D
// device only with the first window target. Everything runs on the GUI thread.
#pragma once
#include <windows.h>
#include <cstdint>
#include "gui-windows/win_d2d_factories.h"
#include "runtime/cell.h"
#include "view/backend.h"

struct ID2D1Factory1;
struct ID2D1DeviceContext;
struct IDWriteFactory;
struct IDXGISwapChain1;

namespace tev::gui_windows {

// The back end's renderer_for: an image is drawn with no window and no
// Direct3D device; a window's drawing is the one open for it (its `drawing`
// event). Where Direct2D is missing, or outside a drawing, the commands are
// only checked.
view::RendererLease d2d_renderer_for(const view::DrawTarget& target);
// `toggle-GPU`: every device object made again, on the hardware or not as
// system/view/GPU? says; out: true when the devices exist again.
bool d2d_toggle_gpu(bool* renewed);

// A window painted (the caller holds its BeginPaint): the face of `face_id`
// (view/face_ids.h) first (its colour, its image over its size and, but for
// a window, its text, as the view layer paints it), then
// its `draw` block, or, without one and when `drawing_event` is set, a
// `drawing` event to the face whose `draw-face` calls draw into this
// drawing. Errors are printed, never raised. The drawing is presented
// through the window's swap chain, or, `offscreen`, left in a texture for
// d2d_layered_read_back. False when the window has no target to draw into.
bool d2d_paint_window(HWND window, uint32_t face_id, bool drawing_event, bool offscreen);
// An offscreen or layered window's last drawing copied into a top-down
// 32-bit premultiplied DIB selected into a memory DC (the window's own, for
// UpdateLayeredWindow or BitBlt); null when it has no drawing, no Direct3D
// device or an empty client area.
HDC d2d_layered_read_back(HWND window);
// A base face, or a layered window's, painted (inside its BeginPaint, `dc`
// the paint DC): drawn offscreen, with a `drawing` event when asked, then
// copied into `dc`, or, for a layered window, given to UpdateLayeredWindow. Child windows take no swap
// chain: under Wine a child's swap chain never reaches the screen, and
// through GDI the drawing keeps the clipping and stacking of its siblings
// on every system. False when no renderer could draw (nothing was drawn
// and no event sent).
bool d2d_paint_base(HWND window, HDC dc, uint32_t face_id, bool drawing_event);

// The window procedure's hooks: a face's `draw` block (and any layered
// window) painted on WM_PAINT (true when painted), the swap chain resized,
// the target released.
bool d2d_paint(HWND window, uint32_t face_id);
void d2d_resize(HWND window, int width, int height);
void d2d_release_target(HWND window);
// At exit: every target, device and factory released.
void d2d_shutdown();

// The tests' seams: when set, a window's present goes through it; the DPI
// a window is drawn at (the back end's dpi_of_window).
extern HRESULT (*d2d_present_hook)(IDXGISwapChain1* chain);
extern int32_t (*d2d_window_dpi)(HWND window);

// What the tests read: Direct3D devices made so far, window targets alive,
// devices alive, and devices that something still held when we released them.
struct D2DCounts {
    uint32_t device_creations = 0;
    uint32_t window_targets = 0;
    uint32_t devices_alive = 0;
    uint32_t device_references_left = 0;
};
D2DCounts d2d_counts();

}  // namespace tev::gui_windows
