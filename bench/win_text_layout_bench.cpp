// Text layout's cost: a rich-text face of 1,000 style runs over 18,000
// characters laid out again and asked for a caret (code 0); `size-text` of
// the same text in a base face's width; and the seven metrics queries (codes
// 0-6), each alone: on a kept layout, but for code 3 (`size-text` of the
// rich-text face), which lays the face out first. Each against a C++ peer that makes the same
// DirectWrite calls (format, layout, alignments, the runs, text metrics,
// cluster and line metrics read with their count query first) and walks the
// clusters for its answers. Windows only; here under Wine:
//   cmake --build build-win64 --target win_text_layout_bench
//   cmake/wine-run build-win64/win_text_layout_bench.exe
#include <cstdio>
#ifdef _WIN32
#include <windows.h>
#include <dwrite.h>
#include <cfloat>
#include <string>
#include <vector>
#include "bench/bench_tev.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/win_d2d.h"
#include "startup/startup.h"

using namespace tev;
using namespace tev::gui_windows;

namespace {

constexpr int RUNS = 1000;
constexpr int WORDS = 1000;            // "lorem ipsum dolor " each: 18 characters
constexpr int LAYOUTS = 10;            // layouts a timed round

const char* SETUP =
    "txt: copy {} loop 1000 [append txt {lorem ipsum dolor }]"
    "runs: copy [] repeat i 1000 [append runs reduce [as-pair i * 18 - 17 10 pick [bold 14 200.0.0 italic] i % 4 + 1]]"
    "box: make face! [type: 'rich-text size: 600x400 text: txt data: runs tabs: none line-spacing: none handles: none]"
    "bf: make face! [type: 'base size: 600x400 text: txt]"
    "caret-to-offset box 1";

// ------------------------------------------------------------------ the peer

struct PeerLayout {
    std::vector<DWRITE_CLUSTER_METRICS> clusters;
    std::vector<DWRITE_LINE_METRICS> lines;
    DWRITE_TEXT_METRICS metrics{};
};

IDWriteTextFormat* peer_format() {
    IDWriteFactory* f = dwrite_factory();
    IDWriteFontCollection* fonts = nullptr;
    std::wstring name = backend_facts().default_font_name[0] ? backend_facts().default_font_name : L"Segoe UI";
    if (SUCCEEDED(f->GetSystemFontCollection(&fonts, FALSE)) && fonts) {
        UINT32 index = 0;
        BOOL exists = FALSE;
        if (FAILED(fonts->FindFamilyName(name.c_str(), &index, &exists)) || !exists) name = L"DejaVu Sans";
        fonts->Release();
    }
    double points = backend_facts().default_font_points > 0 ? backend_facts().default_font_points : 9;
    IDWriteTextFormat* format = nullptr;
    f->CreateTextFormat(name.c_str(), nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                        DWRITE_FONT_STRETCH_NORMAL, float(points * 96.0 / 72.0), L"", &format);
    return format;
}

template <class T, class Get>
void read_all(std::vector<T>* out, Get get) {
    UINT32 count = 0;
    get(static_cast<T*>(nullptr), 0u, &count);
    out->resize(count ? count : 1);
    get(out->data(), UINT32(out->size()), &count);
    out->resize(count);
}

// One layout as the back end makes a rich-text face's: left, top, wrapping,
// the runs, then its metrics read back.
bool peer_layout(const std::wstring& text, float width, float height, bool runs, PeerLayout* out) {
    IDWriteTextFormat* format = peer_format();
    if (!format) return false;
    IDWriteTextLayout* l = nullptr;
    HRESULT hr = dwrite_factory()->CreateTextLayout(text.c_str(), UINT32(text.size()), format, width, height, &l);
    format->Release();
    if (FAILED(hr) || !l) return false;
    l->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_LEADING);
    l->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_NEAR);
    l->SetWordWrapping(DWRITE_WORD_WRAPPING_WRAP);
    for (int i = 1; runs && i <= RUNS; ++i) {
        DWRITE_TEXT_RANGE r{UINT32(i * 18 - 18), 10};
        switch (i % 4) {
        case 0: l->SetFontWeight(DWRITE_FONT_WEIGHT_BOLD, r); break;
        case 1: l->SetFontSize(float(14 * 96.0 / 72.0), r); break;
        case 2: break;  // a colour: kept for painting, no layout call
        case 3: l->SetFontStyle(DWRITE_FONT_STYLE_ITALIC, r); break;
        }
    }
    l->GetMetrics(&out->metrics);
    read_all(&out->clusters, [&](DWRITE_CLUSTER_METRICS* p, UINT32 n, UINT32* c) { return l->GetClusterMetrics(p, n, c); });
    read_all(&out->lines, [&](DWRITE_LINE_METRICS* p, UINT32 n, UINT32* c) { return l->GetLineMetrics(p, n, c); });
    l->Release();
    return !out->lines.empty();
}

// The caret of a position: the line that holds it, then its clusters' widths.
double peer_caret(const PeerLayout& p, UINT32 position) {
    UINT32 start = 0, cluster = 0;
    double y = 0;
    for (const DWRITE_LINE_METRICS& line : p.lines) {
        if (position < start + line.length || &line == &p.lines.back()) break;
        start += line.length;
        y += line.height;
        for (UINT32 used = 0; used < line.length && cluster < p.clusters.size(); ++cluster)
            used += p.clusters[cluster].length;
    }
    double x = 0;
    for (UINT32 at = start; at < position && cluster < p.clusters.size(); at += p.clusters[cluster++].length)
        x += p.clusters[cluster].width;
    return x + y;
}

// The position under a point: its line by heights, then clusters by widths.
UINT32 peer_hit(const PeerLayout& p, double px, double py) {
    UINT32 start = 0, cluster = 0;
    double y = 0;
    size_t i = 0;
    for (; i + 1 < p.lines.size() && y + p.lines[i].height <= py; ++i) {
        y += p.lines[i].height;
        start += p.lines[i].length;
        for (UINT32 used = 0; used < p.lines[i].length && cluster < p.clusters.size(); ++cluster)
            used += p.clusters[cluster].length;
    }
    double x = 0;
    UINT32 at = start;
    while (cluster < p.clusters.size() && x + p.clusters[cluster].width <= px) {
        x += p.clusters[cluster].width;
        at += p.clusters[cluster++].length;
    }
    return at + 1;
}

void row(const char* name, double tev, double peer, int ops, const char* unit) {
    std::printf("  %-44s Tev %9.3f ms  peer %9.3f ms  (%d %s)  peer/Tev %.2f\n", name, tev * 1e3, peer * 1e3, ops,
                unit, peer / tev);
}

int run_benchmarks() {
    if (!d2d_ready() || !dwrite_factory()) {
        std::printf("no DirectWrite: nothing to measure\n");
        return 0;
    }
    if (!bench::tev_run(SETUP)) return 1;
    std::wstring text;
    for (int i = 0; i < WORDS; ++i) text += L"lorem ipsum dolor ";
    std::printf("Text layout: %zu characters, %d style runs\n", text.size(), RUNS);

    double tev = bench::best_seconds(3, [] {
        bench::tev_run("loop 10 [box/handles/4: true caret-to-offset box 9000]");
    });
    double peer = bench::best_seconds(3, [&] {
        for (int i = 0; i < LAYOUTS; ++i) {
            PeerLayout p;
            if (peer_layout(text, 600, 400, true, &p)) peer_caret(p, 8999);
        }
    });
    row("rich-text layout of 1,000 runs, then code 0", tev, peer, LAYOUTS, "layouts");

    tev = bench::best_seconds(3, [] { bench::tev_run("loop 10 [size-text bf]"); });
    peer = bench::best_seconds(3, [&] {
        for (int i = 0; i < LAYOUTS; ++i) {
            PeerLayout p;
            peer_layout(text, 600, FLT_MAX, false, &p);
        }
    });
    row("size-text of a base face (600 wide)", tev, peer, LAYOUTS, "measures");

    // each query alone: a slow one stands out. Code 3 is `size-text` of a
    // rich-text face, which lays the face out afresh before it measures, so
    // its peer makes the whole layout and reads its metrics; the others are
    // answered from the kept layout, their peer walks the metrics it read.
    struct Query {
        const char* name;
        const char* tev;
        int count;
        bool full_layout;
    } queries[] = {
        {"code 0 caret-to-offset", "loop 100 [caret-to-offset box 9000]", 100, false},
        {"code 1 offset-to-caret", "loop 100 [offset-to-caret box 300x200]", 100, false},
        {"code 2 line-height?", "loop 100 [rich-text/line-height? box 9000]", 100, false},
        {"code 3 size-text (a layout, then its size)", "loop 10 [size-text box]", 10, true},
        {"code 4 line-count?", "loop 100 [rich-text/line-count? box]", 100, false},
        {"code 5 offset-to-char", "loop 100 [offset-to-char box 300x200]", 100, false},
        {"code 6 caret-to-offset/lower", "loop 100 [caret-to-offset/lower box 9000]", 100, false},
    };
    PeerLayout kept;
    peer_layout(text, 600, 400, true, &kept);
    volatile double sink = 0;
    double walk = bench::best_seconds(3, [&] {
        for (int i = 0; i < 100; ++i) sink = sink + peer_caret(kept, 8999) + peer_hit(kept, 300, 200);
    }) / 2;
    double relayout = bench::best_seconds(3, [&] {
        for (int i = 0; i < 10; ++i) {
            PeerLayout p;
            if (peer_layout(text, 600, 400, true, &p)) sink = sink + p.metrics.width + p.metrics.height;
        }
    });
    for (const Query& q : queries) {
        tev = bench::best_seconds(1, [&] { bench::tev_run(q.tev); });
        row(q.name, tev, q.full_layout ? relayout : walk, q.count, "queries");
    }
    std::printf("  (codes 0-2, 4-6: the peer walks the metrics it read for a caret and a hit, half each; code 3: "
                "the peer lays out and reads the size; Tev's queries include the calls from Tev)\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return startup_for_tests(argc, argv, run_benchmarks); }
#else
int main() {
    std::printf("win_text_layout_bench: Windows only\n");
    return 0;
}
#endif
