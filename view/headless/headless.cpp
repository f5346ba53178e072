// The headless platform: the platform routines' contracts without windows, for the host and for tests.
#include "view/headless/headless.h"
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include "datatypes/event.h"
#include "os/os.h"
#include "runtime/errors.h"
#include "view/draw/draw_routines.h"
#include "view/text_metrics.h"
#include "view/view.h"

namespace tev::view::headless {

namespace {

struct State {
    std::deque<uint32_t> queue;  // ids of records pinned until they run
    std::vector<std::string> log;
    std::vector<ScreenInfo> screens;
    int32_t dpi = 96;
    bool version_set = false;
    int32_t major = 0, minor = 0, build = 0, product = 1;
    int32_t failing_updates = 0;
    uint32_t next_handle = FIRST_WINDOW_HANDLE;
    std::map<uint32_t, std::u32string> widget_texts;  // by window handle, set by the tests
    std::deque<Answer> answers;                       // the requesters', first first
};
State state;

std::vector<ScreenInfo> default_screens() {
    ScreenInfo s;
    s.width = 1920;
    s.height = 1080;
    s.handle = 1;
    return {s};
}

void logged(const char* name) { state.log.emplace_back(name); }

// ------------------------------------------------------------------ start-up, screens

void init(PlatformInfo* out) {
    logged("init");
    if (!state.version_set) {
        os::OsInfo os = os::os_info();
        state.major = os.major;
        state.minor = os.minor;
        state.build = os.build;
    }
    out->os_major = state.major;
    out->os_minor = state.minor;
    out->os_build = state.build;
    out->os_product = state.product;
    out->dpi = state.dpi;
    out->font_name = FONT_NAME;
    out->font_size = FONT_SIZE;
}

void fetch_all_screens(std::vector<ScreenInfo>* out) {
    logged("fetch-all-screens");
    *out = state.screens;
}

uint32_t current_screen() { return state.screens.empty() ? 0 : state.screens.front().handle; }

void screen_size(int32_t, int32_t* w, int32_t* h) {
    *w = state.screens.empty() ? 0 : state.screens.front().width;
    *h = state.screens.empty() ? 0 : state.screens.front().height;
}

// ------------------------------------------------------------------ the monospace grid

// A text laid out on the grid: one cluster of GLYPH_WIDTH per character (a
// line feed takes no room), lines of LINE_HEIGHT broken at line feeds and,
// in a box of some width, after as many characters as fit (at least one).
TextMetrics grid_layout(std::u32string_view text, TextBox box) {
    uint32_t columns = box.width >= GLYPH_WIDTH ? uint32_t(box.width / GLYPH_WIDTH) : box.width > 0 ? 1 : 0;
    const LineMetrics fresh{0, 0, 0, LINE_HEIGHT, BASELINE};
    std::vector<ClusterMetrics> clusters;
    std::vector<LineMetrics> lines;
    std::vector<uint32_t> wide;
    LineMetrics line = fresh;
    uint32_t on_line = 0;  // characters on the line, its line feed not counted
    for (uint32_t i = 0; i < text.size(); ++i) {
        uint32_t cp = uint32_t(text[i]);
        if (cp == '\n') {
            clusters.push_back({1, 0});
            line.length += 1;
            line.trailing_whitespace = line.newline = 1;
            lines.push_back(line);
            line = fresh;
            on_line = 0;
            continue;
        }
        if (columns && on_line == columns) {
            lines.push_back(line);
            line = fresh;
            on_line = 0;
        }
        uint32_t units = cp > 0xFFFF ? 2 : 1;
        if (units == 2) wide.push_back(i);
        clusters.push_back({units, GLYPH_WIDTH});
        line.length += units;
        ++on_line;
    }
    lines.push_back(line);
    return TextMetrics(std::move(clusters), std::move(lines), box, std::move(wide));
}

// The text's box: the face's size (unbounded where none), and with `aligned`
// its para's alignments (left and top by default).
TextBox box_of(const TextSpec& spec, bool aligned) {
    TextBox box;
    box.width = box_extent(spec.width);
    box.height = box_extent(spec.height);
    if (!aligned) return box;
    using A = ParaSpec::Align;
    using V = ParaSpec::VAlign;
    box.align = spec.para.align == A::center ? TextAlign::center : spec.para.align == A::right ? TextAlign::end
                                                                                             : TextAlign::start;
    box.v_align = spec.para.v_align == V::middle ? TextAlign::center : spec.para.v_align == V::bottom ? TextAlign::end
                                                                                                     : TextAlign::start;
    return box;
}

// As the native measurement: the faces the platform paints lay their text
// out in their box; widgets measure it unbounded, so that a caption wider
// than its button widens the button instead of wrapping.
bool size_text(const TextSpec& spec, TextSize* out, NewFontNatives*) {
    logged("size-text");
    TextMetrics m = grid_layout(spec.text, spec.kind == TextSpec::Kind::widget ? TextBox{} : box_of(spec, false));
    *out = {m.width(), m.height()};
    return true;
}

// The grid has no drawing of its own: its layout is the metrics alone.
LaidOutText* layout_text(const TextSpec& spec, NewFontNatives*) {
    logged("text-box-layout");
    return new LaidOutText(grid_layout(spec.text, box_of(spec, true)));
}

// ------------------------------------------------------------------ native views

uint32_t make_view(const ViewSpec&) {
    logged("make-view");
    return state.next_handle++;
}

void update_view(const ViewChanges&) {
    logged("update-view");
    if (state.failing_updates > 0) {
        --state.failing_updates;
        raise_error(err::script::not_linked);
    }
}

void update_facet(const FacetChange&) { logged("on-change-facet"); }

void destroy_view(const ViewSpec&, bool) { logged("destroy-view"); }

bool widget_text(uint32_t handle, std::u32string* out) {
    logged("update-text");
    auto it = state.widget_texts.find(handle);
    if (it == state.widget_texts.end()) return false;
    *out = it->second;
    return true;
}
// The grid keeps no natives for a font.
bool update_font(const FontSpec&, int32_t, NewFontNatives*) {
    logged("update-font");
    return false;
}
bool update_para(uint32_t, int32_t, const ParaSpec&) {
    logged("update-para");
    return true;
}
void update_scroller(const ScrollerSpec&, int32_t) { logged("update-scroller"); }
void refresh_window(uint32_t) { logged("refresh-window"); }
void show_window(uint32_t) { logged("show-window"); }
void redraw(uint32_t) { logged("redraw"); }
RendererLease renderer_for(const DrawTarget& target) {
    logged(target.image ? "draw-image" : "draw-face");
    std::shared_ptr<Renderer> checking = checking_renderer(target.image);
    return {checking.get(), checking};
}

// ------------------------------------------------------------------ the loop

// A queued record is pinned until its dispatch ends.
void run_one() {
    uint32_t id = state.queue.front();
    state.queue.pop_front();
    if (RecordedEvent* r = event_records().find(id)) dispatch_event(r->native.type, id, r->native.flags);
    event_records().unpin(id);
}

bool do_events(bool no_wait) {
    LoopCounters& loops = loop_counters();
    if (no_wait) {
        // Everything queued when the pass began; what handlers queue meanwhile waits for the next.
        size_t pending = state.queue.size();
        for (size_t k = 0; k < pending && !state.queue.empty(); ++k) run_one();
        return pending > 0;
    }
    bool took = false;
    loops.loop_started();
    for (;;) {
        if (loops.quit_posted) {
            loops.quit_posted = false;
            break;
        }
        if (state.queue.empty()) break;
        took = true;
        run_one();
    }
    loops.loop_ended();
    return took;
}

void exit_event_loop() {
    logged("exit-event-loop");
    loop_counters().post_quit();
}

void enqueue(uint32_t id) {
    event_records().pin(id);
    state.queue.push_back(id);
}

uint32_t queue_record(const NativeEvent& r) {
    uint32_t id = record_event(r);
    enqueue(id);
    return id;
}

// The record of a made event is the native message it stands for.
bool send_event(const SentEvent& event, bool post) {
    logged("send-event");
    uint32_t type = event.record.type;
    bool mouse = type >= EVT_DOWN && type <= EVT_OVER && type != EVT_CLICK;
    bool key = type == EVT_KEY || type == EVT_KEY_DOWN || type == EVT_KEY_UP;
    if (!mouse && !key) return false;
    NativeEvent r = event.record;
    // A wheel message carries picked notches of 120 in its delta.
    if (type == EVT_WHEEL) r.picked_value *= 120;
    if (post) queue_record(r);
    else dispatch_native(r);
    return true;
}

// ------------------------------------------------------------------ dialogs, appearance

// The next answer, taken whatever it is: one of another kind cancels.
Answer next_answer(const char* name) {
    logged(name);
    if (state.answers.empty()) return {};
    Answer a = std::move(state.answers.front());
    state.answers.pop_front();
    return a;
}

bool request_font(const FontRequest&, FontChoice* out) {
    Answer a = next_answer("request-font");
    if (a.kind != Answer::Kind::font) return false;
    *out = a.font;
    return true;
}

FileAnswer request_file(const FileRequest& request, std::vector<std::u32string>* paths) {
    Answer a = next_answer("request-file");
    if (a.kind != Answer::Kind::paths || a.paths.empty()) return FileAnswer::cancelled;
    *paths = std::move(a.paths);
    if (!request.multi) paths->resize(1);
    return FileAnswer::chosen;
}

bool request_dir(const DirRequest&, std::u32string* folder) {
    Answer a = next_answer("request-dir");
    if (a.kind != Answer::Kind::paths || a.paths.empty()) return false;
    *folder = a.paths[0];
    return true;
}

bool set_dark_mode(uint32_t, bool, bool) {
    logged("set-dark-mode");
    return false;
}
bool support_dark_mode() { return false; }
// No renderer to renew.
bool toggle_gpu(bool*) {
    logged("toggle-GPU");
    return false;
}

// No pixels here: a face captures as its size in its colour, its base and
// rich-text faces drawn over it by the view layer.
bool capture(const CaptureRequest& r, CapturedImage* out) {
    logged("capture");
    if (uint64_t(r.width) * r.height > CAPTURE_AREA_MAX) return false;
    out->width = r.width;
    out->height = r.height;
    out->pixels.assign(size_t(r.width) * r.height, r.color);
    out->draw_bases = true;
    return true;
}

const Backend table = {
    .name = "headless",
    .init = init,
    .fetch_all_screens = fetch_all_screens,
    .current_screen = current_screen,
    .screen_size = screen_size,
    .size_text = size_text,
    .layout_text = layout_text,
    .make_view = make_view,
    .update_view = update_view,
    .update_facet = update_facet,
    .destroy_view = destroy_view,
    .widget_text = widget_text,
    .update_font = update_font,
    .update_para = update_para,
    .update_scroller = update_scroller,
    .refresh_window = refresh_window,
    .show_window = show_window,
    .redraw = redraw,
    .renderer_for = renderer_for,
    .do_events = do_events,
    .exit_event_loop = exit_event_loop,
    .send_event = send_event,
    .request_font = request_font,
    .request_file = request_file,
    .request_dir = request_dir,
    .set_dark_mode = set_dark_mode,
    .support_dark_mode = support_dark_mode,
    .toggle_gpu = toggle_gpu,
    .update_views = nullptr,
    .capture = capture,
    .knows_type = nullptr,  // the grid makes a view of any type
    .make_font = nullptr,  // the grid keeps no natives for a font
    .free_font = nullptr,
};

}  // namespace

const Backend* backend_table() {
    if (state.screens.empty()) state.screens = default_screens();
    return &table;
}

uint32_t queue_native(const NativeEvent& e) { return queue_record(e); }
uint32_t queued_count() { return uint32_t(state.queue.size()); }
bool record_held(uint32_t id) { return event_records().find(id) != nullptr; }
const NativeEvent* record_of(uint32_t id) {
    const RecordedEvent* r = event_records().find(id);
    return r ? &r->native : nullptr;
}
void set_screens(const std::vector<ScreenInfo>& screens) { state.screens = screens; }
void set_dpi(int32_t dpi) { state.dpi = dpi; }

void set_version(int32_t major, int32_t minor, int32_t build, int32_t product) {
    state.version_set = true;
    state.major = major;
    state.minor = minor;
    state.build = build;
    state.product = product;
}

void add_answer(const Answer& answer) { state.answers.push_back(answer); }

void fail_updates(int32_t count) { state.failing_updates = count < 0 ? 0 : count; }
const std::vector<std::string>& call_log() { return state.log; }
void clear_log() { state.log.clear(); }

void reset() {
    for (uint32_t id : state.queue) event_records().unpin(id);
    state.queue.clear();
    event_records().clear();
    state.log.clear();
    state.screens = default_screens();
    state.dpi = 96;
    state.version_set = false;
    state.product = 1;
    state.failing_updates = 0;
    state.widget_texts.clear();
    state.answers.clear();
    loop_counters() = LoopCounters{};
}

namespace {

void set_widget_text(uint32_t handle, const std::u32string& text) { state.widget_texts[handle] = text; }

const TestSurface surface = {
    .enqueue = enqueue,
    .queued_count = queued_count,
    .set_screens = set_screens,
    .set_dpi = set_dpi,
    .set_version = set_version,
    .add_answer = add_answer,
    .fail_updates = fail_updates,
    .call_log = call_log,
    .clear_log = clear_log,
    .set_widget_text = set_widget_text,
    .reset = reset,
};

}  // namespace

const TestSurface* test_surface() { return &surface; }

}  // namespace tev::view::headless
