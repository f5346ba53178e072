// The file dialogs' and the camera's portable rules, checked on every build:
// texts as UTF-16, filter lists, initial folders and names, multi-selections,
// the owner choice, preview placement, frame sizes and images, device
// numbers, and the frame hand-over with the grab's 3 s wait.
#include <gtest/gtest.h>
#include <cmath>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#ifndef _WIN32
#include <thread>
#endif
#include <vector>
#include "datatypes/string.h"
#include "gui-windows/camera_rules.h"
#include "gui-windows/dialog_rules.h"
#include "gui-windows/utf16_strings.h"
#include "interpreter/interpreter.h"
#include "runtime/context_table.h"
#include "runtime/errors.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"

namespace tev::gui_windows {
namespace {

std::string mold_of(const Cell* v) {
    StackScope scope;
    Cell* copy = stack_push_copy(v);
    Cell word = word_from_cstring("value*");
    word_set_value(&word, copy);
    Cell* text = test_eval("mold/flat :value*");
    return cell_is(text, T_STRING) ? string_to_utf8(text) : "?";
}

// What a call raised: its catalogue code (0 for none) and its first argument molded.
struct Raised {
    uint32_t code = 0;
    std::string arg;
};

template <typename Fn> Raised raised_by(Fn fn) {
    Raised r;
    uint32_t depth = frame_depth();
    Cell* mark = vstack.top;
    try {
        fn();
    } catch (const LanguageThrow&) {
        frames_unwind_to(depth);
        vstack.top = mark;
        r.code = last_error_code();
        r.arg = mold_of(last_error_args());
    }
    return r;
}

// u"a|b||" with '|' for NUL: the tables read better than embedded NULs.
std::u16string nul(std::u16string s) {
    for (char16_t& c : s)
        if (c == u'|') c = u'\0';
    return s;
}

std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c == u'\0' ? '|' : c < 0x80 ? char(c) : '?';
    return out;
}

class DialogRules : public ::testing::Test {
protected:
    void SetUp() override { test_evaluator_start(); }
};

// ------------------------------------------------------------------ filters

// The controls' and dialogs' UTF-16: characters past FFFFh as surrogate
// pairs, line feeds as CR LF only when asked, from the string's index.
TEST_F(DialogRules, TextBecomesUtf16WithPairsAndOptionalCrLf) {
    struct Case {
        const char* source;
        bool crlf;
        std::u16string want;
    };
    const Case cases[] = {
        {"\"\"", false, u""},
        {"\"a^/b\"", false, u"a\nb"},
        {"\"a^/b\"", true, u"a\r\nb"},
        {"\"x\U0001F600y\"", false, u"x\U0001F600y"},
        {"next \"ab^/\U0001F600\"", true, u"b\r\n\U0001F600"},
    };
    for (const Case& c : cases) {
        StackScope scope;
        Cell* text = stack_push_copy(test_eval(c.source));
        EXPECT_EQ(utf16_of(text, c.crlf), c.want) << c.source << " crlf " << c.crlf;
    }
}

// A name the system gives goes back to it unchanged, lone surrogates and all.
TEST_F(DialogRules, SystemNamesRoundTripThroughStrings) {
    const std::u16string names[] = {u"", u"C:\\a.txt", u"x\xD800y", u"\xDC00", u"\xD83D\xDE00\xD83D",
                                    u"\xD83D\xDE00"};
    for (const std::u16string& n : names) {
        StackScope scope;
        Cell* text = stack_push();
        utf16_to_string(n, text);
        EXPECT_EQ(utf16_of(text), n) << int(&n - names);
    }
    StackScope scope;
    Cell* text = stack_push();
    utf16_to_string(u"\xD83D\xDE00", text);
    EXPECT_EQ(string_rest_length(text), 1u);  // a pair is one character
}

TEST_F(DialogRules, FilterPairsBecomeNulSeparatedLists) {
    using Pairs = std::vector<std::pair<std::u32string, std::u32string>>;
    struct Row {
        Pairs filters;
        std::u16string text;
    };
    const Row rows[] = {
        {{}, u""},
        {{{U"Text", U"*.txt"}}, nul(u"Text|*.txt||")},
        {{{U"A", U"*.a"}, {U"B", U"*.b;*.c"}}, nul(u"A|*.a|B|*.b;*.c||")},
        {{{U"caf\u00e9 \U0001F600", U"*.x"}}, nul(u"caf\u00e9 \U0001F600|*.x||")},
        {{{U"", U""}}, nul(u"|||")},
    };
    for (const Row& row : rows) EXPECT_EQ(narrow(filter_list_text(row.filters)), narrow(row.text));
    // A character past FFFFh is its surrogate pair.
    EXPECT_EQ(filter_list_text({{U"\U0001F600", U"*"}}), nul(u"\xD83D\xDE00|*||"));
}

// ------------------------------------------------------------------ initial names

TEST_F(DialogRules, InitialNameSplitsAtTheLastSeparatorAndRootsKeepTheirs) {
    struct Row {
        std::u16string path, folder, name;
    };
    const Row rows[] = {
        {u"C:\\dir\\a.txt", u"C:\\dir", u"a.txt"},
        {u"C:\\a.txt", u"C:\\", u"a.txt"},
        {u"C:\\", u"C:\\", u""},
        {u"C:\\dir\\", u"C:\\dir", u""},
        {u"\\a.txt", u"\\", u"a.txt"},
        {u"\\\\server\\share\\a.txt", u"\\\\server\\share", u"a.txt"},
        {u"a.txt", u"", u"a.txt"},
        {u"C:a.txt", u"", u"C:a.txt"},
        {u"dir\\sub\\a b.txt", u"dir\\sub", u"a b.txt"},
        {u"", u"", u""},
        {u"\\", u"\\", u""},
    };
    for (const Row& row : rows) {
        InitialName n = split_initial_name(row.path);
        EXPECT_EQ(n.folder, row.folder) << narrow(row.path);
        EXPECT_EQ(n.name, row.name) << narrow(row.path);
    }
}

// ------------------------------------------------------------------ answers

TEST_F(DialogRules, SelectionBuffersGiveFullPathsWithOneSeparator) {
    struct Row {
        std::u16string buffer;  // '|' for NUL; the capacity is its length
        bool multi;
        std::vector<std::u16string> paths;
    };
    const Row rows[] = {
        {u"C:\\d\\a.txt|garbage", false, {u"C:\\d\\a.txt"}},
        {u"C:\\d\\a.txt||", true, {u"C:\\d\\a.txt"}},
        {u"C:\\d|a.txt|b.txt|c.txt||", true, {u"C:\\d\\a.txt", u"C:\\d\\b.txt", u"C:\\d\\c.txt"}},
        {u"C:\\|a.txt|b.txt||", true, {u"C:\\a.txt", u"C:\\b.txt"}},
        {u"\\\\srv\\share|x||", true, {u"\\\\srv\\share\\x"}},
        // no NUL before the end of the buffer: the text ends there
        {u"C:\\abc", false, {u"C:\\abc"}},
        {u"C:\\d|a|b", true, {u"C:\\d\\a", u"C:\\d\\b"}},
        {u"C:\\d|", true, {u"C:\\d"}},
        {u"", false, {}},
        {u"|C:\\x||", true, {}},
    };
    for (const Row& row : rows) {
        std::u16string b = nul(row.buffer);
        EXPECT_EQ(selected_paths(b.data(), b.size(), row.multi), row.paths) << narrow(b);
    }
}

TEST_F(DialogRules, OwnerIsAWindowOfThisProcess) {
    struct Row {
        OwnerFacts facts;
        uint64_t owner;
    };
    const Row rows[] = {
        {{0x100, 7, 7, 0x200}, 0x100},  // our foreground window
        {{0x100, 9, 7, 0x200}, 0x200},  // another program's: our active window
        {{0x100, 9, 7, 0}, 0},          // another program's and nothing active here
        {{0, 0, 7, 0x200}, 0x200},      // no foreground window
        {{0, 7, 7, 0}, 0},
    };
    for (const Row& row : rows) EXPECT_EQ(dialog_owner(row.facts), row.owner) << std::hex << row.facts.foreground;
}

// Random names and selection buffers (long, empty, odd separators): an
// initial name splits into parts that make the path again, and a buffer
// gives no empty path.
TEST_F(DialogRules, RandomNamesAndBuffersSplitAndGivePaths) {
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const char16_t alphabet[] = u"ab\\/:.* \0";
    auto random_text = [&](size_t max) {
        std::u16string t;
        size_t n = next() % (max + 1);
        for (size_t i = 0; i < n; ++i) t.push_back(alphabet[next() % (sizeof alphabet / sizeof *alphabet - 1)]);
        return t;
    };
    for (int round = 0; round < 300; ++round) {
        std::u16string path = random_text(round < 10 ? 5000 : 40);
        InitialName parts = split_initial_name(path);
        ASSERT_LE(parts.folder.size() + parts.name.size(), path.size()) << narrow(path);
        std::u16string between =
            path.substr(parts.folder.size(), path.size() - parts.folder.size() - parts.name.size());
        EXPECT_EQ(path.substr(0, parts.folder.size()), parts.folder) << narrow(path);
        EXPECT_EQ(path.substr(path.size() - parts.name.size()), parts.name) << narrow(path);
        EXPECT_TRUE(between.empty() || between == u"\\") << narrow(path);
        EXPECT_EQ(parts.name.find(u'\\'), std::u16string::npos) << narrow(path);

        std::u16string buffer = random_text(60);
        for (bool multi : {false, true})
            for (const std::u16string& p : selected_paths(buffer.data(), buffer.size(), multi))
                EXPECT_FALSE(p.empty()) << narrow(buffer);
    }
}

// ------------------------------------------------------------------ camera: placement and frames

TEST_F(DialogRules, PreviewFitsTheAreaKeepingTheCameraRatio) {
    struct Row {
        int32_t w, h;
        double ratio;
        PreviewRect rect;
    };
    const double nan = std::nan("");
    const Row rows[] = {
        {400, 400, 640.0 / 480.0, {0, 50, 400, 300}},
        {400, 100, 640.0 / 480.0, {133, 0, 133, 100}},
        {640, 480, 640.0 / 480.0, {0, 0, 640, 480}},
        {300, 200, 16.0 / 9.0, {0, 16, 300, 169}},
        {101, 100, 1.0, {1, 0, 100, 100}},
        {400, 0, 4.0 / 3.0, {0, 0, 400, 0}},
        {0, 300, 4.0 / 3.0, {0, 0, 0, 300}},
        {400, 300, 0.0, {0, 0, 400, 300}},
        {400, 300, -1.0, {0, 0, 400, 300}},
        {400, 300, nan, {0, 0, 400, 300}},
        {400, 300, INFINITY, {0, 0, 400, 300}},
        {-5, 300, 1.0, {0, 0, 0, 300}},
    };
    for (const Row& r : rows) {
        PreviewRect p = place_preview(r.w, r.h, r.ratio);
        EXPECT_EQ(std::vector<int32_t>({p.x, p.y, p.width, p.height}),
                  std::vector<int32_t>({r.rect.x, r.rect.y, r.rect.width, r.rect.height}))
            << r.w << "x" << r.h << " ratio " << r.ratio;
    }
}

TEST_F(DialogRules, FrameSizesAreCheckedAndNegativeHeightsAreTopDown) {
    struct Row {
        int32_t w, h;
        size_t bytes;
        double ratio;
    };
    const Row rows[] = {
        {640, 480, 640u * 480 * 4, 640.0 / 480},
        {640, -480, 640u * 480 * 4, 640.0 / 480},
        {1, 1, 4, 1.0},
        {0, 480, 0, 0},
        {640, 0, 0, 0},
        {-640, 480, 0, 0},
        {65535, 1, 65535u * 4, 65535.0},
        {65536, 1, 0, 0},
        {1, -65536, 0, 0},
        {65535, 65535, 0, 0},  // over 2 GB
        {1, INT32_MIN, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(frame_bytes(r.w, r.h), r.bytes) << r.w << "x" << r.h;
        EXPECT_DOUBLE_EQ(stream_ratio(r.w, r.h), r.ratio) << r.w << "x" << r.h;
    }
}

TEST(CameraFrames, FramesBecomeOpaquePixelsTheRightWayUp) {
    // Two rows of two pixels, BGRA bytes; the fourth byte is anything.
    const uint8_t rows_bgra[] = {
        1, 2, 3, 0, 4, 5, 6, 9,       // first row in memory
        7, 8, 9, 128, 10, 11, 12, 255 // second row in memory
    };
    struct Row {
        int32_t height;
        std::vector<uint32_t> pixels;  // top row first, A << 24 | R << 16 | G << 8 | B
    };
    const Row cases[] = {
        {2, {0x80090807u, 0xFF0C0B0Au, 0x00030201u, 0x09060504u}},   // bottom-up: the last row in memory is the top
        {-2, {0x00030201u, 0x09060504u, 0x80090807u, 0xFF0C0B0Au}},  // top-down: as in memory
    };
    for (const Row& c : cases) {
        view::CapturedImage frame;
        ASSERT_TRUE(frame_capture(rows_bgra, 2, c.height, &frame)) << c.height;
        EXPECT_EQ(frame.width, 2u);
        EXPECT_EQ(frame.height, 2u);
        EXPECT_TRUE(frame.opaque);
        EXPECT_EQ(frame.pixels, c.pixels) << c.height;
    }
    view::CapturedImage frame;
    for (int32_t h : {0, 65536}) EXPECT_FALSE(frame_capture(rows_bgra, 2, h, &frame)) << h;
    EXPECT_FALSE(frame_capture(nullptr, 2, 2, &frame));
}

// ------------------------------------------------------------------ camera: devices

TEST_F(DialogRules, DeviceNumbersOutOfRangeCannotOpenNamingTheNumber) {
    struct Row {
        int64_t index;
        size_t count;
        const char* arg;  // nullptr: accepted
    };
    const Row rows[] = {
        {0, 1, nullptr}, {2, 3, nullptr}, {9, 10, nullptr}, {-1, 3, "0"}, {3, 3, "4"},
        {0, 0, "1"},     {-2, 0, "-1"},   {int64_t(INT32_MIN) - 1, 2, "-2147483648"}, {INT32_MAX - 1, 2, "2147483647"},
    };
    for (const Row& r : rows) {
        Raised got = raised_by([&] { check_device_index(r.index, r.count); });
        if (!r.arg) {
            EXPECT_EQ(got.code, 0u) << r.index << " of " << r.count;
            continue;
        }
        EXPECT_EQ(got.code, err::access::cannot_open.code) << r.index << " of " << r.count;
        EXPECT_EQ(got.arg, r.arg) << r.index << " of " << r.count;
    }
}

// ------------------------------------------------------------------ camera: the hand-over

TEST(FrameSlot, StepsFollowTheHandOverOnly) {
    // From each state, which steps take and where they leave the slot.
    struct Row {
        FrameState from;
        bool copy_begins;    // begin_copy from `from`
        bool backs_out;      // back_out from `from`
        FrameState released; // release from `from`
    };
    const Row rows[] = {
        {FrameState::idle, false, false, FrameState::idle},
        {FrameState::requested, true, true, FrameState::requested},
        {FrameState::copying, false, false, FrameState::copying},
        {FrameState::ready, false, false, FrameState::idle},
    };
    auto at = [](FrameState s) {
        auto slot = std::make_unique<FrameSlot>();
        switch (s) {
        case FrameState::idle: slot->back_out(); break;
        case FrameState::requested: break;
        case FrameState::copying: slot->begin_copy(); break;
        case FrameState::ready: slot->begin_copy(); slot->end_copy(); break;
        }
        return slot;
    };
    for (const Row& r : rows) {
        auto a = at(r.from), b = at(r.from), c = at(r.from);
        ASSERT_EQ(a->state(), r.from);
        EXPECT_EQ(a->begin_copy(), r.copy_begins) << int(r.from);
        EXPECT_EQ(a->state(), r.copy_begins ? FrameState::copying : r.from);
        EXPECT_EQ(b->back_out(), r.backs_out) << int(r.from);
        EXPECT_EQ(b->state(), r.backs_out ? FrameState::idle : r.from);
        c->release();
        EXPECT_EQ(c->state(), r.released) << int(r.from);
    }
    EXPECT_EQ(FrameSlot().state(), FrameState::requested);  // the first frame is asked for
}

// A fake clock whose pauses advance time and, at set moments, play the
// streaming thread's part.
struct FakeStream {
    double now = 0;
    double frame_at = -1;      // when a requested frame begins its copy (-1: never)
    double copy_takes = 0;     // how long the copy lasts
    double copy_began = -1;
    int pauses_10 = 0, pauses_1 = 0;
    FrameSlot* slot = nullptr;
    GrabClock clock() {
        return {[this] { return now; }, [this](uint32_t ms) {
                    (ms == 10 ? pauses_10 : pauses_1)++;
                    now += ms;
                    if (copy_began < 0 && frame_at >= 0 && now >= frame_at && slot->begin_copy()) copy_began = now;
                    if (copy_began >= 0 && now >= copy_began + copy_takes && slot->state() == FrameState::copying)
                        slot->end_copy();
                }};
    }
};

TEST(FrameSlot, GrabWaitsUpToThreeSecondsAndLeavesTheSlotIdle) {
    struct Row {
        double frame_at, copy_takes;
        bool got;
        double waited_at_least, waited_at_most;
    };
    const Row rows[] = {
        {-1, 0, false, 3000, 3010},      // no frame: none after 3 s, slot idle
        {500, 0, true, 500, 510},        // a frame half a second in
        {0, 0, true, 10, 10},            // at the first pause
        {2995, 40, true, 3035, 3050},    // a copy begun before the time is up is waited for
        {3100, 0, false, 3000, 3010},    // too late
    };
    for (const Row& r : rows) {
        FrameSlot slot;
        slot.back_out();  // idle, as after the first frame
        FakeStream s;
        s.slot = &slot;
        s.frame_at = r.frame_at;
        s.copy_takes = r.copy_takes;
        bool got = wait_for_frame(slot, s.clock());
        EXPECT_EQ(got, r.got) << r.frame_at;
        EXPECT_GE(s.now, r.waited_at_least) << r.frame_at;
        EXPECT_LE(s.now, r.waited_at_most) << r.frame_at;
        EXPECT_EQ(slot.state(), got ? FrameState::ready : FrameState::idle) << r.frame_at;
        if (r.frame_at == 2995) {
            EXPECT_GT(s.pauses_1, 0);
        }
    }
}

TEST(FrameSlot, EachGrabWaitsForAFreshFrame) {
    FrameSlot slot;
    FakeStream s;
    s.slot = &slot;
    s.frame_at = 30;
    ASSERT_TRUE(wait_for_frame(slot, s.clock()));
    // The frame was read; not released, a stale ready must not answer the next grab.
    s.copy_began = -1;
    s.frame_at = s.now + 200;
    double before = s.now;
    ASSERT_TRUE(wait_for_frame(slot, s.clock()));
    EXPECT_GE(s.now - before, 200);
    slot.release();
    // No more frames: the third grab times out.
    s.copy_began = -1;
    s.frame_at = -1;
    EXPECT_FALSE(wait_for_frame(slot, s.clock()));
    EXPECT_EQ(slot.state(), FrameState::idle);
}

#ifndef _WIN32  // the Windows toolchain's threads model has no std::thread
// The real threads: a streaming thread offering frames as fast as it can
// while the GUI thread grabs; the buffer is written only between the copy's
// two steps, so a grabbed frame is never torn.
TEST(FrameSlot, ConcurrentFramesAreNeverTorn) {
    FrameSlot slot;
    slot.back_out();
    std::vector<uint32_t> buffer(1024, 0);
    std::atomic<bool> stop{false};
    std::thread streaming([&] {
        uint32_t frame = 0;
        while (!stop.load()) {
            ++frame;
            if (!slot.begin_copy()) continue;
            for (uint32_t& v : buffer) v = frame;
            slot.end_copy();
        }
    });
    GrabClock clock{[] {
                        using namespace std::chrono;
                        return double(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()) / 1000;
                    },
                    [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::microseconds(ms * 100)); }};
    int got = 0;
    for (int i = 0; i < 200; ++i) {
        if (!wait_for_frame(slot, clock)) continue;
        ++got;
        uint32_t first = buffer[0];
        bool same = true;
        for (uint32_t v : buffer) same &= v == first;
        EXPECT_TRUE(same) << "grab " << i;
        slot.release();
    }
    stop = true;
    streaming.join();
    EXPECT_EQ(got, 200);
}
#endif

}  // namespace
}  // namespace tev::gui_windows
