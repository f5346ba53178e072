// Allocator and collector benchmarks: allocation (bump and growth), nodes, and the pause of
// collecting a large live set. Prints figures; build with `make memory_bench` in a release tree.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "bench/bench_common.h"
#include "datatypes/registry.h"
#include "runtime/memory.h"
#include "runtime/value_stack.h"

using namespace tev;
using Clock = std::chrono::steady_clock;

static uint64_t ns_since(Clock::time_point t0) {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
}

static void report(const char* what, uint64_t ns, uint64_t n, uint64_t collections) {
    std::printf("%-44s %7llu us total %6llu ns/op %5llu collections\n", what, (unsigned long long)(ns / 1000),
                (unsigned long long)(ns / n), (unsigned long long)collections);
}

// Garbage only: every frame fills, the collector finds nothing live and
// reuses the frame.
static void bench_bump() {
    constexpr uint64_t N = 2000000;
    uint64_t c0 = memory_stats().collections;
    auto t0 = Clock::now();
    for (uint64_t i = 0; i < N; ++i) alloc_series_bytes(32);
    report("alloc 32-byte series (garbage)", ns_since(t0), N, memory_stats().collections - c0);
}

static void bench_nodes() {
    constexpr uint64_t N = 2000000;
    uint64_t c0 = memory_stats().collections;
    auto t0 = Clock::now();
    for (uint64_t i = 0; i < N; ++i) alloc_series(0, 1);
    report("alloc empty series (node-bound)", ns_since(t0), N, memory_stats().collections - c0);
}

static void bench_growth() {
    RootCell root;
    NodeRef node = alloc_series_bytes(16);
    set_series(root.get(), T_BINARY, node);
    constexpr uint64_t N = 16u << 20;
    uint64_t c0 = memory_stats().collections;
    auto t0 = Clock::now();
    for (uint64_t i = 0; i < N; ++i) {
        SeriesBuffer* b = series_ensure_room(node, 1);
        b->data[b->tail++] = uint8_t(i);
    }
    report("append 1 byte to one series, to 16 MB", ns_since(t0), N, memory_stats().collections - c0);

    constexpr uint64_t M = 200000;
    c0 = memory_stats().collections;
    t0 = Clock::now();
    for (uint64_t i = 0; i < M; ++i) {
        NodeRef n = alloc_series_bytes(16);
        for (uint32_t size = 32; size <= 1024; size *= 2) expand_series_copy(n, size);
    }
    report("grow series 16 -> 1024 bytes by doubling", ns_since(t0), M, memory_stats().collections - c0);
}

// A live tree of blocks (each 8 cells: integers and references to binaries)
// with garbage between its buffers, then collections: the first compacts, the
// second finds everything in place.
static void bench_live_set(uint32_t blocks, bool collect_while_building) {
    RootCell root;
    NodeRef top = alloc_series_cells(blocks);
    set_series(root.get(), T_BLOCK, top);
    bool was = collector_enabled;
    collector_enabled = collect_while_building;
    uint64_t c0 = memory_stats().collections;
    auto build = Clock::now();
    for (uint32_t i = 0; i < blocks; ++i) {
        // Each new series is stored where the collector sees it before the next allocation.
        NodeRef blk = alloc_series_cells(8);
        SeriesBuffer* t = node_buffer(top);
        set_series(t->cells() + i, T_BLOCK, blk);
        t->tail += 16;
        SeriesBuffer* b = node_buffer(blk);
        for (int k = 0; k < 8; ++k) set_integer(b->cells() + k, k);
        b->tail = 8 * 16;
        alloc_series_bytes(48);   // garbage
        NodeRef bin = alloc_series_bytes(64);
        b = node_buffer(blk);
        for (int k = 1; k < 8; k += 2) set_series(b->cells() + k, T_BINARY, bin);
    }
    collector_enabled = was;
    if (collect_while_building)
        report("build the live set, collector on", ns_since(build), blocks, memory_stats().collections - c0);
    MemoryStats s = memory_stats();
    auto t0 = Clock::now();
    gc_collect();
    uint64_t first = ns_since(t0);
    uint64_t moved = memory_stats().bytes_moved_last;
    t0 = Clock::now();
    gc_collect();
    uint64_t second = ns_since(t0);
    std::printf("collect %u blocks (%llu nodes, %llu KB in frames): pause %llu us, moved %llu KB;"
                " again: pause %llu us, moved %llu KB\n",
                blocks, (unsigned long long)s.nodes_used, (unsigned long long)(s.series_bytes_used >> 10),
                (unsigned long long)(first / 1000), (unsigned long long)(moved >> 10),
                (unsigned long long)(second / 1000), (unsigned long long)(memory_stats().bytes_moved_last >> 10));
}

// Node-frame evacuation on against off, for a live set of about `mb` MB: the
// pause of a full collection of the whole set, then, once seven entries in
// eight are dropped (every node frame keeps a few survivors), the collections
// that follow: their total, their longest pause, and the node frames left.
struct EvacuationRun {
    double full_ms, drop_total_ms, drop_max_ms;
    uint32_t frames_before, frames_after;
};

// The CPU time of this thread: the machine the benchmarks share runs other
// work, and a collection is single-threaded, so its CPU time is its pause.
static double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

static EvacuationRun evacuation_run(uint32_t mb, bool evacuate) {
    constexpr uint32_t ENTRY_BYTES = 16 + 152 + 88;   // the top cell, a block of 8 cells, a 64-byte binary
    uint32_t entries = uint32_t((uint64_t(mb) << 20) / ENTRY_BYTES);
    bool was_on = gc_node_evacuation, was_enabled = collector_enabled;
    gc_node_evacuation = evacuate;
    collector_enabled = false;
    EvacuationRun r{};
    {
        RootCell root;
        NodeRef top = alloc_series_cells(entries);
        set_series(root.get(), T_BLOCK, top);
        for (uint32_t i = 0; i < entries; ++i) {
            NodeRef blk = alloc_series_cells(8);
            SeriesBuffer* t = node_buffer(top);
            set_series(t->cells() + i, T_BLOCK, blk);
            t->tail += 16;
            NodeRef bin = alloc_series_bytes(64);
            SeriesBuffer* b = node_buffer(blk);
            for (int k = 0; k < 8; ++k) set_integer(b->cells() + k, k);
            for (int k = 1; k < 8; k += 2) set_series(b->cells() + k, T_BINARY, bin);
            b->tail = 8 * 16;
        }
        gc_collect();   // compacts what building left
        double t0 = thread_cpu_ms();
        gc_collect();
        r.full_ms = thread_cpu_ms() - t0;
        SeriesBuffer* t = node_buffer(top);
        for (uint32_t i = 0; i < entries; ++i)
            if (i % 8) set_none(t->cells() + i);
        r.frames_before = memory_stats().node_frames;
        for (int i = 0; i < 9; ++i) {   // the drop, six stable sweeps, the evacuation and one more
            t0 = thread_cpu_ms();
            gc_collect();
            double ms = thread_cpu_ms() - t0;
            r.drop_total_ms += ms;
            if (ms > r.drop_max_ms) r.drop_max_ms = ms;
        }
        r.frames_after = memory_stats().node_frames;
    }
    gc_collect();   // the next run starts from an empty heap
    gc_node_evacuation = was_on;
    collector_enabled = was_enabled;
    return r;
}

// Python's cycle collector over a list of as many small lists, each holding
// eight items and a bytes object: the peer's full pause for a live set of that shape.
static double python_full_collect_ms(uint32_t mb) {
    uint32_t entries = uint32_t((uint64_t(mb) << 20) / (16 + 152 + 88));
    double s = bench::python_seconds("import gc, time\nb = bytes(64)\nlive = [[0, b, 2, b, 4, b, 6, b] for _ in range(" +
                                     std::to_string(entries) + ")]\nbest = 1e30\nfor _ in range(3):\n"
                                     "    t = time.thread_time(); gc.collect(); best = min(best, time.thread_time() - t)\n"
                                     "print(best)\n");
    return s > 0 ? s * 1e3 : -1;
}

static void bench_evacuation(const std::vector<uint32_t>& sizes) {
    std::printf("\nnode-frame evacuation, on against off (CPU ms of the collecting thread; node frames before the\n"
                "drop -> after, on / off):\n");
    std::printf("%6s %28s %28s %28s %15s\n", "live", "full pause on/off", "9 collections after the drop",
                "longest pause after the drop", "node frames");
    for (uint32_t mb : sizes) {
        EvacuationRun off = evacuation_run(mb, false);
        EvacuationRun on = evacuation_run(mb, true);
        double py = python_full_collect_ms(mb);
        std::printf("%4u MB %8.2f/%-8.2f x%-5.2f %8.2f/%-8.2f x%-5.2f %8.2f/%-8.2f x%-5.2f %4u->%-4u/%4u->%-4u\n", mb,
                    on.full_ms, off.full_ms, on.full_ms / off.full_ms, on.drop_total_ms, off.drop_total_ms,
                    on.drop_total_ms / off.drop_total_ms, on.drop_max_ms, off.drop_max_ms,
                    on.drop_max_ms / off.drop_max_ms, on.frames_before, on.frames_after, off.frames_before,
                    off.frames_after);
        if (py > 0) std::printf("        python gc.collect over the same shape: %.2f ms (ours with evacuation x%.2f)\n", py,
                                on.full_ms / py);
    }
}

// `memory_bench MB...` runs only the evacuation comparison at those live-set
// sizes (for a profiler); without arguments everything runs.
int main(int argc, char** argv) {
    memory_init();
    registry_init();
    value_stack_init();
    collector_enabled = true;
    if (argc > 1) {
        std::vector<uint32_t> sizes;
        for (int i = 1; i < argc; ++i) sizes.push_back(uint32_t(std::strtoul(argv[i], nullptr, 10)));
        bench_evacuation(sizes);
        return 0;
    }
    bench_bump();
    bench_nodes();
    bench_growth();
    bench_live_set(10000, false);
    bench_live_set(100000, false);
    bench_live_set(500000, false);
    bench_live_set(500000, true);
    bench_evacuation({10, 50, 100, 200});
    MemoryStats s = memory_stats();
    std::printf("end: %llu KB from the system, %u node frames, %u series frames, %llu collections\n",
                (unsigned long long)(s.total_bytes >> 10), s.node_frames, s.series_frames,
                (unsigned long long)s.collections);
    return 0;
}
