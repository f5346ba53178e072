// Faces' text laid out with DirectWrite: a rich-text face's runs, the text
// of base-like faces, and what both answer (view/text_metrics reads the
// layout's cluster and line metrics, so the same rules answer everywhere and
// nothing depends on the system's hit-testing).
//
// A rich-text face keeps its layout in the handle table (view/kept_layout)
// together with the device generation its drawing effects were made for:
// after the devices are made again, the next use lays it out afresh.
#pragma once
#include <windows.h>
#include <d2d1_1.h>
#include <dwrite.h>
#include <vector>
#include "view/backend.h"
#include "view/draw/renderer.h"
#include "view/style_runs.h"
#include "view/text_metrics.h"

namespace tev::gui_windows {

// A face's text laid out, with the colours and backdrops to paint it with.
struct FaceLayout : view::LaidOutText {
    IDWriteTextLayout* layout = nullptr;
    std::vector<view::StyleRun> paints;  // colour and backdrop runs, in data order
    uint32_t generation = 0;
    double width = 0, height = 0;        // the layout box (the text's own extent where unbounded)

    FaceLayout(IDWriteTextLayout* l, view::TextMetrics m) : view::LaidOutText(std::move(m)), layout(l) {}
    ~FaceLayout() override;
    // Its colours are drawing effects of the devices it was made for.
    bool current() const override;
    FaceLayout(const FaceLayout&) = delete;
    FaceLayout& operator=(const FaceLayout&) = delete;
};

// The back end's `layout_text` entry.
view::LaidOutText* win_layout_text(const view::TextSpec& spec, view::NewFontNatives* made);

// The size of a text as a face the back end paints (base, rich-text,
// window, panel) lays it out: in its font, wrapped at its width when it has
// one. False when the system lays out nothing.
bool win_face_text_size(const view::TextSpec& spec, view::TextSize* out, view::NewFontNatives* made);

// Draws a face's text described by the view layer into an open drawing
// with its top-left at (x, y): its fill first, then a kept rich-text layout
// with its runs' colours and backdrops, or the text in its font and para
// within its size. `color` is the text's colour where neither the font nor a
// run gives one. False when the system refuses the layout (or the kept one
// is no layout of this back end).
bool draw_described_text(ID2D1DeviceContext* dc, double x, double y, const TextDrawing& text, DrawColor color);

// The call that makes every layout of faces' text: the system's, unless a
// test puts in one that refuses, to see that a refused layout is never used.
using MakeTextLayout = HRESULT (*)(const wchar_t* text, UINT32 length, IDWriteTextFormat* format, float max_width,
                                   float max_height, IDWriteTextLayout** out);
extern MakeTextLayout make_text_layout;

}  // namespace tev::gui_windows
