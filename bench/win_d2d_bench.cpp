// The Direct2D renderer's cost: 10,000 mixed shapes drawn into a 1000x1000
// image through the draw dialect and the renderer, against a C++ peer that
// makes the same Direct2D calls on the same kind of target (a WIC bitmap,
// premultiplied), and against the same commands through the recording
// renderer (the dialect's own share). Windows only; here under Wine:
//   cmake --build build-win64 --target win_d2d_bench
//   cmake/wine-run build-win64/win_d2d_bench.exe
#include "bench/win_bench.h"
#ifdef _WIN32
#include <windows.h>
#include <d2d1_1.h>
#include <wincodec.h>
#include <string>
#include "bench/bench_common.h"
#include "bench/bench_tev.h"
#include "datatypes/image.h"
#include "gui-windows/win_d2d.h"
#include "loader/lexer.h"
#include "os/win32/image_win32.h"
#include "runtime/value_stack.h"
#include "view/draw/draw_dialect.h"
#include "view/draw/recording_renderer.h"

using namespace tev;
using namespace tev::gui_windows;

namespace {

// Five shapes a round, with their pen and fill: a filled box, a line, a
// filled circle, a triangle and a rounded box outline.
constexpr int SHAPES_PER_ROUND = 5;
constexpr int ROUNDS = 10000 / SHAPES_PER_ROUND;

std::string round_text(int k) {
    int x = (k * 37) % 900, y = (k * 53) % 900;
    auto p = [](int a, int b) { return std::to_string(a) + "x" + std::to_string(b); };
    return "pen 10.20.30 fill-pen 200.100.50 box " + p(x, y) + " " + p(x + 40, y + 30) + " line " + p(x, y) + " " +
           p(x + 90, y + 70) + " fill-pen 50.160.90 circle " + p(x + 50, y + 50) + " 20 triangle " + p(x, y + 90) +
           " " + p(x + 40, y + 60) + " " + p(x + 80, y + 90) + " fill-pen off box " + p(x + 5, y + 5) + " " +
           p(x + 60, y + 60) + " 6 ";
}

// The peer: the same shapes, the same calls, brushes kept as the renderer keeps them.
void peer_draw(ID2D1Factory1* factory, IWICBitmap* pixels) {
    D2D1_RENDER_TARGET_PROPERTIES props{};
    props.dpiX = props.dpiY = 96;
    ID2D1RenderTarget* rt = nullptr;
    if (FAILED(factory->CreateWicBitmapRenderTarget(pixels, &props, &rt))) return;
    ID2D1SolidColorBrush *pen = nullptr, *fill = nullptr;
    D2D1_COLOR_F black{0, 0, 0, 1};
    rt->CreateSolidColorBrush(&black, nullptr, &pen);
    rt->CreateSolidColorBrush(&black, nullptr, &fill);
    ID2D1StrokeStyle* stroke = nullptr;
    D2D1_STROKE_STYLE_PROPERTIES sp{D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT, D2D1_CAP_STYLE_FLAT,
                                    D2D1_LINE_JOIN_MITER, 10, D2D1_DASH_STYLE_SOLID, 0};
    factory->CreateStrokeStyle(&sp, nullptr, 0, &stroke);
    rt->BeginDraw();
    D2D1_RECT_F all{0, 0, 1000, 1000};
    rt->PushAxisAlignedClip(&all, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    for (int k = 0; k < ROUNDS; ++k) {
        float x = float((k * 37) % 900), y = float((k * 53) % 900);
        D2D1_COLOR_F pc{10 / 255.f, 20 / 255.f, 30 / 255.f, 1}, fc{200 / 255.f, 100 / 255.f, 50 / 255.f, 1},
            fc2{50 / 255.f, 160 / 255.f, 90 / 255.f, 1};
        pen->SetColor(&pc);
        fill->SetColor(&fc);
        D2D1_RECT_F r{x, y, x + 40, y + 30};
        rt->FillRectangle(&r, fill);
        rt->DrawRectangle(&r, pen, 1, stroke);
        rt->DrawLine({x, y}, {x + 90, y + 70}, pen, 1, stroke);
        fill->SetColor(&fc2);
        D2D1_ELLIPSE e{{x + 50, y + 50}, 20, 20};
        rt->FillEllipse(&e, fill);
        rt->DrawEllipse(&e, pen, 1, stroke);
        ID2D1PathGeometry* g = nullptr;
        ID2D1GeometrySink* s = nullptr;
        if (SUCCEEDED(factory->CreatePathGeometry(&g)) && SUCCEEDED(g->Open(&s))) {
            s->BeginFigure({x, y + 90}, D2D1_FIGURE_BEGIN_FILLED);
            s->AddLine({x + 40, y + 60});
            s->AddLine({x + 80, y + 90});
            s->EndFigure(D2D1_FIGURE_END_CLOSED);
            s->Close();
            rt->FillGeometry(g, fill, nullptr);
            rt->DrawGeometry(g, pen, 1, stroke);
            s->Release();
        }
        if (g) g->Release();
        D2D1_ROUNDED_RECT rr{{x + 5, y + 5, x + 60, y + 60}, 6, 6};
        rt->DrawRoundedRectangle(&rr, pen, 1, stroke);
    }
    rt->PopAxisAlignedClip();
    rt->EndDraw();
    stroke->Release();
    pen->Release();
    fill->Release();
    rt->Release();
}

int run_benchmarks() {
    std::string text;
    for (int k = 0; k < ROUNDS; ++k) text += round_text(k);
    StackScope scope;
    Cell* block = stack_push();
    transcode_utf8(block, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    Cell* img = image_push_filled(1000, 1000, 0xFFFFFFFF);
    if (!d2d_ready()) {
        std::printf("no Direct2D: nothing to measure\n");
        return 0;
    }
    std::printf("Direct2D renderer: %d mixed shapes into a 1000x1000 image\n", ROUNDS * SHAPES_PER_ROUND);
    double tev = bench::best_seconds(5, [&] {
        view::DrawTarget target;
        target.image = img;
        view::RendererLease lease = d2d_renderer_for(target);
        draw_commands(*lease.renderer, block, DrawOptions{});
    });
    double recorded = bench::best_seconds(5, [&] {
        RecordingRenderer r;
        r.recording = false;
        draw_commands(r, block, DrawOptions{});
    });
    // the peer draws into the same kind of copy the image store hands the renderer, and writes it back
    os::Bitmap* store = image_bitmap(img);
    double peer = bench::best_seconds(5, [&] {
        IWICBitmap* pixels = os::image_target_begin(store);
        if (!pixels) return;
        peer_draw(d2d_factory(), pixels);
        os::image_target_write_back(store, pixels);
        pixels->Release();
    });
    double shapes = ROUNDS * SHAPES_PER_ROUND;
    std::printf("  %-40s %10.0f shapes/s  %8.1f ms\n", "draw (dialect + Direct2D renderer)", shapes / tev, tev * 1e3);
    std::printf("  %-40s %10.0f shapes/s  %8.1f ms\n", "C++ peer, the same Direct2D calls", shapes / peer, peer * 1e3);
    std::printf("  %-40s %10.0f shapes/s  %8.1f ms\n", "dialect + recording renderer only", shapes / recorded,
                recorded * 1e3);
    std::printf("  ratio (peer time / Tev time): %.2f; the dialect's share of Tev's time: %.1f%%\n", peer / tev,
                100 * recorded / tev);
    return 0;
}

}  // namespace

int run_windows_bench() { return run_benchmarks(); }
#endif
