// The GUI back end: the one interface through which the portable view layer
// reaches a platform's windows, and what the view layer gives a back end.
//
// A back end (view/headless, the Windows one in gui-windows/) fills one
// Backend table; start-up picks the table (the headless one on the host, and
// on Windows when TEV_VIEW=headless asks for it) and hands it to
// select_backend() before the GUI's sections run. Back ends never include
// each other; each includes this header and what lies below it.
//
// The platform routines of `system/view/platform` (view/platform_routines.cpp)
// check their arguments, then call one entry each. The entries converted to
// plain data (text, fonts, paragraphs, scrollers, sent events, redraws,
// appearance, capture, the renderer, dialogs) get descriptions the view
// layer made from the faces and arguments (view/text_description.h,
// view/view_description.h, view/dialog_description.h) and answer plain facts;
// they neither read values nor raise. The views' entries take descriptions
// too (ViewSpec) and name faces by their ids; what a view comes to hold is
// reported (view/reports.h). Such an entry may allocate, and may raise a
// language error (raise_error), which travels to the routine's caller. Faces, fonts and
// paragraphs are object! cells; a handle! carries a window's value in 32 bits
// in every build (see datatypes/handle.h).
//
// Event records: a live event! (datatypes/event.h) names the record of its
// message (a NativeEvent the back end filled) by an id, never by a pointer.
// The view layer keeps the records (event_records) and answers every field
// read from them by the same rules for every back end (live_field); an id
// whose record is gone reads none, so a script that keeps an event never
// reads a freed record, in either width.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "runtime/cell.h"
#include "view/draw/renderer.h"
#include "view/style_runs.h"
#include "view/text_metrics.h"

namespace tev::view {

// ------------------------------------------------------------------ plain data

// What the back end's start-up reports (the platform context's `version`,
// `build` and `product`, the metrics' `dpi`, the default font of `fonts`).
struct PlatformInfo {
    int32_t os_major = 0, os_minor = 0;  // `version` is os_major.os_minor.0
    int32_t os_build = 0;
    int32_t os_product = 0;
    int32_t dpi = 96;
    std::string font_name;              // `fonts/system`
    int32_t font_size = 9;              // `fonts/size`, in points
    // The system's metrics below, when the platform has them (the headless
    // one keeps fixed metrics without them: `layout` colours a face by its
    // type from `colors`, and sizes lists by `misc/scroller`).
    bool has_system_metrics = false;
    // `misc/scroller`: the width of a vertical and the height of a horizontal scroll bar, pixels.
    int32_t scroller_width = 0, scroller_height = 0;
    // `colors/text`, `colors/window`, `colors/panel` (red, green, blue): the
    // system's window text, window background and button face colours.
    uint8_t text_color[3] = {0, 0, 0}, window_color[3] = {255, 255, 255}, panel_color[3] = {240, 240, 240};
};

// One display, as `fetch-all-screens` answers it.
struct ScreenInfo {
    int32_t x = 0, y = 0;               // offset, pixels
    int32_t width = 0, height = 0;      // size, pixels
    double scale = 1.0;                 // current DPI / 96
    uint32_t handle = 0;                // the monitor's handle value
};

// A measured text or box, in logical units.
struct TextSize {
    double width = 0, height = 0;
};

// The native objects a platform keeps for one font! (in the font's `state`,
// which the view layer reads and writes): a GDI-style font at the current DPI
// and its 96-DPI twin as handle values (0: none), and a text format as a
// handle-table slot (-1: none).
struct FontNatives {
    uint32_t font = 0, font_96 = 0;
    int32_t format = -1;
};

// What a back end made for a font, for the view layer to keep in it: handle
// values as above, and a format as its native pointer and its handle-table
// kind, which the view layer puts in the table only once the font's `state`
// can take it (the kind's release routine frees it when it cannot, and when
// the slot is no longer marked).
struct NewFontNatives {
    uint32_t font = 0, font_96 = 0;
    void* format = nullptr;
    uint32_t format_kind = 0;
    bool any() const { return font || font_96 || format; }
};

// A font! as plain data.
struct FontSpec {
    bool given = false;            // false: no font!, the platform's default font
    std::u32string name;           // `name` when a string; empty: the default family
    int32_t size = 0;              // `size` in points when a positive integer, else 0 (the default)
    bool bold = false, italic = false, underline = false, strike = false;  // `style` words
    int32_t angle = 0;             // `angle` in degrees when an integer
    // `anti-alias?`: true, false (or anything else) or the word ClearType.
    enum class AntiAlias : uint8_t { off, on, clear_type };
    AntiAlias anti_alias = AntiAlias::off;
    bool has_color = false;
    DrawColor color;               // `color` when a tuple
    FontNatives kept;
};

// A para! as plain data (absent: not given).
struct ParaSpec {
    enum class Align : uint8_t { left, center, right, other };
    enum class VAlign : uint8_t { top, middle, bottom, other };
    bool given = false;
    Align align = Align::other;
    VAlign v_align = VAlign::other;
    bool wrap = true;  // `wrap?`: only false turns wrapping off
    bool wrap_true = false;  // `wrap?` is true itself (what an area weighs its scroll bars by)
};

// A face's text to measure or lay out, as the face gives it.
struct TextSpec {
    // widget: a control's caption (measured unbounded); painted: the text of
    // a face the platform paints itself (base, window, panel), laid out in its
    // box; rich: a rich-text face's text with its runs.
    enum class Kind : uint8_t { widget, painted, rich };
    Kind kind = Kind::widget;
    std::u32string text;           // code points, a line feed between lines
    FontSpec font;
    ParaSpec para;
    // The face's `size` when a pair or point, else 0 x 0.
    double width = 0, height = 0;
    uint32_t window = 0;           // the face's native view, 0 for none
    // A rich-text face's `tabs` and `line-spacing` when finite numbers (else
    // 0), and its style runs.
    double tabs = 0, line_spacing = 0;
    std::vector<StyleRun> runs;
};

// A scroller! as plain data: the bar of the native view of its `parent`
// face. A number field holds an integer (a float or percent truncated);
// `visible?` and `vertical?` are true unless false.
struct ScrollerSpec {
    uint32_t window = 0;  // the parent face's native view
    bool has_position = false, has_page = false, has_min = false, has_max = false;
    int32_t position = 0, page = 0, min = 0, max = 0;
    bool visible = true, vertical = true;
};

// A text a back end laid out: the view layer keeps it (a rich-text face's
// `handles`, view/kept_layout.h) and answers metrics queries from `metrics`;
// a back end derives its own with what it draws from.
struct LaidOutText {
    explicit LaidOutText(TextMetrics m) : metrics(std::move(m)) {}
    virtual ~LaidOutText() = default;
    // False once the platform can no longer draw it as made (its devices
    // were made again): the view layer then has it laid out afresh.
    virtual bool current() const { return true; }
    TextMetrics metrics;
};

// What a drawing goes to: an image (an image! cell, rooted, at least 1x1,
// valid for the renderer_for call only) or the window of a face (its handle
// value), which a script draws into during the face's `drawing` event.
struct DrawTarget {
    const Cell* image = nullptr;
    uint32_t window = 0;
};

// The renderer a back end lends for one drawing: `keep` owns what was made
// for this drawing alone and is dropped when it ends; it is empty when the
// renderer is a drawing already open on the window (its `drawing` event),
// which the commands only add to.
struct RendererLease {
    Renderer* renderer = nullptr;
    std::shared_ptr<void> keep;
};

// What `to image!` of a face asks a back end to capture.
struct CaptureRequest {
    // A camera gives a fresh frame; a screen its display's pixels; a window
    // its client area; any other face its whole window.
    enum class Kind : uint8_t { control, window, screen, camera };
    Kind kind = Kind::control;
    uint32_t handle = 0;  // the face's native view (a screen's: its display)
    // A screen's rectangle on the desktop in pixels; for any other face its
    // `size` in whole logical units (a native view measures its window).
    int32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
    // The face's `color` as a pixel word (A << 24 | R << 16 | G << 8 | B;
    // opaque white without a colour), for a platform without pixels.
    uint32_t color = 0xFFFFFFFFu;
};

// Captured pixels: top-down rows of `width` words, A << 24 | R << 16 | G << 8 | B.
struct CapturedImage {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool opaque = false;  // the fourth byte is no alpha: every pixel is opaque
    // True when the base and rich-text faces inside are not in the pixels as
    // they show (a hidden window printed, or a platform without pixels): the
    // view layer draws them afresh over it, `scale` pixels to a logical unit.
    bool draw_bases = false;
    double scale = 1.0;
};

// A value a list shows (string!, file!, url!, tag!, email!, ref!) and its
// position in the block; `string` tells a string! (the only kind a tab shows).
struct ListItem {
    std::u32string text;
    uint32_t at = 0;
    bool string = false;
};

// A face's `menu` as plain data. In its block a string is an entry, a block
// after it the entry's submenu, a word after it the word the entry answers
// (a `menu` event's `picked`); the word `---` is a separator; anything else
// is left out.
struct MenuItem {
    enum class Kind : uint8_t { entry, submenu, separator };
    Kind kind = Kind::entry;
    std::u32string text;
    int32_t symbol = -1;          // an entry's word (its symbol), -1 for none
    std::vector<MenuItem> items;  // a submenu's
};

struct MenuSpec {
    static constexpr uint32_t MAX_ENTRIES = 999;  // the ids a menu's entries are told apart by
    static constexpr uint32_t MAX_DEPTH = 64;
    // A non-empty block; a window's menu bar unless its first value is the word `popup`.
    bool given = false, bar = false;
    // False (and no items) when the block holds itself, nests deeper than
    // MAX_DEPTH or has more than MAX_ENTRIES entries: the view layer raises
    // before a window's bar is made of it, and such a context menu is not shown.
    bool fits = true;
    std::vector<MenuItem> items;
};

// The camera's `selected`: none stops it, an integer n runs device n - 1
// (`index`, 64 bits: n - 1 of the lowest integer stays exact); anything else
// leaves the camera as it is.
struct CameraSelection {
    enum class Kind : uint8_t { none, device, other };
    Kind kind = Kind::other;
    int64_t index = 0;
};
// An image's pixels as plain data: top-down rows of `width` words each, as
// an image! keeps them (A << 24 | R << 16 | G << 8 | B, straight alpha).
struct ImageSpec {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// A face as plain data for its native view, read through the face model
// (view/view_description.h). For make_view and destroy_view every facet below
// is described; for an update only those in the change mask (ViewChanges).
struct ViewSpec {
    uint32_t window = 0;          // the face's native view; 0 while it is made
    uint32_t parent = 0;          // make_view: the parent's native view, 0 for none
    // Its `type` word as the symbol the word is an alias of (any case reads
    // the same), 0 when none: a back end compares it with the symbols of its
    // own type words, interned once.
    int32_t type = 0;
    // `offset` and `size` in logical units when a pair! or point2D!, and
    // whether they were a pair! (which a window reports back in kind).
    bool has_offset = false, offset_is_pair = false;
    double x = 0, y = 0;
    bool has_size = false, size_is_pair = false;
    double width = 0, height = 0;
    // `text` as code points (a line feed between lines) when a string!.
    bool has_text = false;
    bool text_is_string = false;  // a string! itself, not another kind of string
    std::u32string text;
    bool enabled = true;          // `enabled?` unless it is false
    bool visible = false;         // `visible?` only when it is true
    uint32_t flags = 0;           // `flags` folded into the face flags mask (view/face_flags.h)
    // A list's or tab panel's `data` (described with `data`; its `selected`
    // comes along): the string-like values of the block from its head, each
    // with its position there; `items_from` is the block's own position.
    bool has_items = false, items_block = false;  // a block or hash; a block!
    std::vector<ListItem> items;
    uint32_t items_from = 0;
    // `pane` (described with it, and for a change inside it): the views of
    // its faces in stacking order, each tab panel's own pane right after it.
    std::vector<uint32_t> pane;
    // `selected` when an integer!, and whether the face has the facet at all.
    bool has_selected = false, selected_is_integer = false;
    int32_t selected = 0;
    // make_view: the face's id (view/face_ids.h), which the view keeps to
    // name its face in events and reports.
    uint32_t face_id = 0;
    // -------- widget values: what a check, bar, scroller, field, area,
    // calendar or timer shows, decided once here from the face's facets
    // (view/view_description.cpp) whatever the type, so that every back end
    // reads them the same way.
    // With `data`: a check's, toggle's or radio's state (none is
    // indeterminate only for a check flagged tri-state; any value but none
    // and false checks), and whether `data` is `true` itself (a radio set to
    // anything else tells its siblings).
    enum class Check : uint8_t { unchecked, checked, indeterminate };
    Check check = Check::unchecked;
    bool data_true = false;
    // With `data`: a slider's or progress bar's ratio when a float! or
    // percent! (unclamped; the size comes along, as the bar's length).
    bool has_bar_ratio = false;
    double bar_ratio = 0;
    // With `data`: a scroller's position when a float!, held to 0-1 (NaN 0).
    bool has_scroll_position = false;
    double scroll_position = 0;
    // With `selected`: a scroller's page as a ratio of its range when a
    // number, held to 0-1 (when made, a scroller without one shows 10%).
    bool has_page_ratio = false;
    double page_ratio = 0;
    // With `selected`: a field's or area's selection when a pair!, its
    // first and last positions as given (the text comes along, as the
    // positions count its characters); and a window's focus: the view of
    // the face `selected` names, or focus_self for none.
    bool has_text_selection = false;
    int32_t selection_first = 0, selection_last = 0;
    uint32_t focus = 0;
    bool focus_self = false;
    // With `text` or `size` of an area (its text comes along with its size):
    // whether it wraps, as its scroll bars are weighed (its para's `wrap?`
    // only when true).
    bool area_wraps = false;
    // With `options`: a field's `hint` when a string!, an area's `tabs` when an integer!.
    bool has_hint = false, has_tabs = false;
    std::u32string hint;
    int32_t tabs = 0;
    // With `rate`: its timer period in milliseconds, 0 for none (rate_interval_ms).
    uint32_t rate_ms = 0;
    // With `data`: a date! as its year, month and day, for a calendar.
    bool has_date = false;
    int32_t year = 0, month = 0, day = 0;
    // Colours and paragraphs (described with `color`, `font` and `para`):
    // what a view keeps to paint itself and its text when the system asks,
    // long after the call.
    // `color` when a tuple! (has_color), and whether it is none.
    bool has_color = false, color_none = false;
    DrawColor color;
    // The `color` of the face's `font` object when a tuple!: a control's text colour.
    bool has_font_color = false;
    DrawColor font_color;
    ParaSpec para;
    // `font` when a font! (given), with the natives the view layer had made
    // for it (make_font) before the call: what the view is to show its text in.
    FontSpec font;
    // Menus (described with `menu`): a window's bar, or the context menu
    // a view shows when the right button goes down on it.
    MenuSpec menu;
    // -------- taking views down
    // destroy_view: the face's view and, through `pane`, every view under it
    // at any depth, each once, in tree order (the face first), each with its
    // `type` and the count of entries after it that lie under it.
    struct Gone {
        uint32_t window = 0;
        int32_t type = 0;
        uint32_t below = 0;
    };
    std::vector<Gone> gone;
    // -------- images and options a view is made with
    // With `options`: `accelerated` is true itself; the `cursor` option as a
    // system cursor by its word (any other word: the arrow), or an image!
    // of at least one pixel (the view layer raises for one of none).
    bool accelerated = false;
    enum class Cursor : uint8_t { none, arrow, i_beam, hand, cross, resize_ns, resize_we, image };
    Cursor cursor = Cursor::none;
    ImageSpec cursor_image;
    // With `image`, for a button or toggle: its image list as button_images
    // (view/view_description.h) decides it: each entry drawn from
    // image_sources[image_entries[i]] fitted to image_width x image_height;
    // no entries for none.
    int32_t image_width = 0, image_height = 0;
    std::vector<ImageSpec> image_sources;
    std::vector<uint32_t> image_entries;
    // With `selected`, for a camera: the device it runs.
    CameraSelection camera;
};

// What update_view applies: the facets whose bits are in `changed`, each
// described in `now` (the others are left out of it).
struct ViewChanges {
    uint32_t changed = 0;
    ViewSpec now;
};

// The action word of a change inside a facet's series (on-change-facet),
// its alias resolved; `other` for any word a view does not follow.
enum class FacetAction : uint8_t {
    other, inserted, appended, poked, put_ed, reversed, changed, moved,
    remove, take, clear, reverse, put, poke, change, move, uppercase, lowercase,
};

// A change inside a series a facet holds (on-change-facet) that the view
// itself follows: a pane's faces coming or going, a list's or tab panel's
// items (`data`). The view layer brings the owner up to date as a whole for
// any other change.
struct FacetChange {
    ViewSpec owner;               // window and type; for items also its items and `selected`
    enum class Facet : uint8_t { pane, items };
    Facet facet = Facet::pane;
    FacetAction action = FacetAction::other;
    int32_t index = 0, part = 0;  // from 0; a count of values
    // Whether the changed series is a block (or hash) and its length.
    bool has_series = false;
    uint32_t length = 0;
    // A pane: the native views of the faces at index .. index + part of the
    // pane (0 for a value that is no face with a view).
    std::vector<uint32_t> faces;
    // Items: `in_place` when one string of `data` changed in place (the text
    // at `index` is the new one); `at` the list index of `index` (the
    // string-like values before it, in `data` when in place, else in the
    // changed block); `texts` the string-like values from `index` on, at
    // most `part` of them (in place: the one at `index`, when string-like).
    bool in_place = false;
    uint32_t at = 0;
    std::vector<std::u32string> texts;
};
// What the font dialog starts from: the selected font (not given: the
// platform's own start) and whether only fixed-pitch fonts are offered.
struct FontRequest {
    FontSpec selected;
    bool mono = false;
};

// The font the user chose.
struct FontChoice {
    std::u32string name;
    int32_t size = 0;  // points
    bool bold = false, italic = false;
};

// A file dialog's request. Texts are code points; paths are in the
// platform's own form.
struct FileRequest {
    std::u32string title;  // empty: the dialog's own
    std::u32string name;   // the initial name, a folder before it; empty: none
    // Descriptions and their patterns ("*.b;*.c"), in order; empty: no filter at all.
    std::vector<std::pair<std::u32string, std::u32string>> filters;
    bool save = false, multi = false;
};

// A folder browser's request.
struct DirRequest {
    std::u32string title;   // empty: the browser's own
    std::u32string folder;  // selected when it opens; empty: none
    // Start on the folder the last such call chose instead, and keep this one's.
    bool keep = false;
};

// How a file dialog ended: cancelled (or failed), a choice, or a choice the
// platform could not hold (more names than its buffer takes).
enum class FileAnswer : uint8_t { cancelled, chosen, too_long };

struct SentEvent;  // below, with the event record it carries

// ------------------------------------------------------------------ the table

struct Backend {
    const char* name;  // "headless", "windows"

    // -------- start-up, screens
    // Starts the platform (once; later calls only refresh what it reports).
    void (*init)(PlatformInfo* out);
    void (*fetch_all_screens)(std::vector<ScreenInfo>* out);
    uint32_t (*current_screen)();                                // the monitor under the pointer
    void (*screen_size)(int32_t id, int32_t* width, int32_t* height);

    // -------- text (plain data: neither entry reads a value or raises)
    // The size of the text as the face lays it out; false when it cannot be
    // measured (the routine then answers none). Natives made for the font go
    // to *made, which the view layer keeps in the font.
    bool (*size_text)(const TextSpec& spec, TextSize* out, NewFontNatives* made);
    // The text laid out in its box (a rich-text face's, with its runs), the
    // caller's to delete; nullptr when the system refuses it.
    LaidOutText* (*layout_text)(const TextSpec& spec, NewFontNatives* made);

    // -------- native views (descriptions in, facts reported up)
    // Makes the face's view and answers the new window's handle value.
    uint32_t (*make_view)(const ViewSpec& face);
    // Brings the view up to date with the changed facets. The view layer has
    // already cleared the face's change mask; when this raises, the view
    // layer puts the bits back before the error goes on.
    void (*update_view)(const ViewChanges& changes);
    // A pane's faces or a list's items changed inside the series.
    void (*update_facet)(const FacetChange& change);
    // Frees the native views of the face and of every face of its pane (the
    // view layer has taken them out of their fonts' and paras' `parent`
    // blocks, and when this returns frees the natives of the fonts they left
    // without faces and sets their `state` to none); last_window
    // tells that the last window closed (see LoopCounters::last_window_closed).
    void (*destroy_view)(const ViewSpec& face, bool last_window);
    bool (*widget_text)(uint32_t handle, std::u32string* out);
    // The font's facet at position `facet` (FONT_NAME ...) changed: when the
    // natives it keeps are made from that facet, the back end frees them,
    // makes new ones into *made and answers true; the view layer then keeps
    // only those. False: nothing to change.
    bool (*update_font)(const FontSpec& font, int32_t facet, NewFontNatives* made);
    // The para of a face of `type` (ViewSpec::type) with native
    // view `window` changed. False when the system fixes what changed when a
    // view is made: the view layer then has the view brought up to date with
    // its `para` (update_view), which makes it anew.
    bool (*update_para)(uint32_t window, int32_t type, const ParaSpec& para);
    // Field `field` of the scroller (0 position, 1 page-size, 2 min-size,
    // 3 max-size, 4 visible?, 5 vertical?) changed.
    void (*update_scroller)(const ScrollerSpec& scroller, int32_t field);
    void (*refresh_window)(uint32_t handle);
    void (*show_window)(uint32_t handle);
    void (*redraw)(uint32_t handle);                             // paints the face's window now

    // -------- drawing
    // The renderer for a drawing on `target`; the view layer runs the
    // commands on it (never null: a back end that cannot draw lends one that
    // only checks them, view/draw/draw_routines.h).
    RendererLease (*renderer_for)(const DrawTarget& target);

    // -------- the event loop
    // One loop: blocking until a quit ends it (see LoopCounters), or with
    // no_wait at most one message. True when a message was taken.
    bool (*do_events)(bool no_wait);
    // Asks the innermost running loop to end.
    void (*exit_event_loop)();
    // A made event (checked: face with a window) as a native message:
    // posted when `post`, else fed through the event path at once.
    // False when the event has no native form.
    bool (*send_event)(const SentEvent& event, bool post);

    // -------- dialogs (modal; plain data: none reads a value or raises)
    // False when the user cancelled; else the chosen font in *out.
    bool (*request_font)(const FontRequest& request, FontChoice* out);
    // The chosen paths (one without `multi`) in *paths.
    FileAnswer (*request_file)(const FileRequest& request, std::vector<std::u32string>* paths);
    // False when the user cancelled or chose nothing with a path; else the folder in *folder.
    bool (*request_dir)(const DirRequest& request, std::u32string* folder);

    // -------- appearance, renderer
    // Gives the native view `handle` (a window's when is_window) the dark or
    // the light theme; true when the system took it.
    bool (*set_dark_mode)(uint32_t handle, bool dark, bool is_window);
    bool (*support_dark_mode)();
    // Renews the renderer's devices; false when the platform has no renderer
    // to renew (the routine answers none), else *renewed says whether it did
    // or will once the drawings open now end.
    bool (*toggle_gpu)(bool* renewed);

    // -------- optional (null: not offered)
    // Several faces brought up to date together (update-view given a block),
    // so that the moves of sibling windows can go out as one batch: one
    // ViewChanges a face that has a view, in block order (their masks
    // cleared, and put back by the view layer when this raises).
    void (*update_views)(const ViewChanges* faces, uint32_t count);
    // `to image!` of a face with a native view: false when there is nothing
    // to capture (a camera without a frame within its wait, a window gone).
    bool (*capture)(const CaptureRequest& in, CapturedImage* out);
    // Whether the platform has a view for faces of `type` (ViewSpec::type);
    // make-view raises for a face of any other before make_view is called.
    // Null: every type has one.
    bool (*knows_type)(int32_t type);
    // Natives for a font! that keeps none, made before a view is given it
    // (ViewSpec::font): into *made, which the view layer keeps in the font
    // and hands to every view that uses it.
    void (*make_font)(const FontSpec& font, NewFontNatives* made);
    // Frees natives of a font's `state` (its format goes with its handle
    // slot): no view uses them any more, or they are made again.
    void (*free_font)(const FontNatives& natives);
};

// The table in use; select_backend() is called once by start-up (and by
// tests that swap in a back end of their own).
void select_backend(const Backend* backend);
const Backend& backend();
bool backend_selected();

// ------------------------------------------------------------------ given to a back end

// One native event as the back end saw it, in plain terms: what a live
// event's fields are read from (live_field decides how, once for every back
// end). Word 3 of the event (`flags`: modifier bits and the code, a key's
// character or an item index) is kept here as the event is made with it.
struct NativeEvent {
    uint32_t type = 0;   // EVT_* (datatypes/event.h)
    uint32_t flags = 0;  // the event's word 3
    // The face the event is for and its window, by their face ids
    // (view/face_ids.h; 0: none). The view layer takes the faces when it
    // records the event, so it reads them even after their views went.
    uint32_t face = 0, window = 0;
    // `offset` in logical units (0x0 when the back end gave none); a pair!
    // for a `resize` or `resizing` of a window whose size was a pair!.
    double x = 0, y = 0;
    bool offset_is_pair = false;
    // `key` of a key event: a key word (a static spelling, "left"), else
    // none when key_none, else the character in the code (none for 0).
    const char* key_word = nullptr;
    bool key_none = false;
    // `orientation` of a scroll event, and its scroll code (SB_* numbering,
    // view/event_words.h), which its `key` names.
    enum class Orientation : uint8_t { vertical, horizontal };
    Orientation orientation = Orientation::vertical;
    uint32_t scroll_code = 0;
    // `picked`: by_type follows the event type's rule from picked_value (a
    // wheel's native delta, a gesture's argument, a scroll bar's position) or
    // picked_symbol (a menu item's word, 0 for none); the others say it.
    enum class Picked : uint8_t { by_type, none, integer, percent };
    Picked picked = Picked::by_type;
    double picked_value = 0;
    int32_t picked_symbol = 0;
};

// A made event sent as a native message: its fields as the record a back
// end that queues it keeps (the ids of its face and window, offset, an
// integer `picked` in picked_value), and what a native message needs besides.
struct SentEvent {
    NativeEvent record;
    uint32_t window = 0;              // the native view of the event's face
    bool has_offset = false;          // `offset` is a pair or point
    bool has_picked = false;          // `picked` is an integer
};

// A native event as the view layer keeps it: the record and the faces its
// ids named when it came (rooted while it is held).
struct RecordedEvent {
    NativeEvent native;
    Cell face{T_NONE, 0, 0, 0}, window{T_NONE, 0, 0, 0};
};

// The records of every back end: a ring (EventRecords below) of 256.
// record_event stores one and answers its id; dispatch_native stores one and
// hands its event to dispatch_event, pinned meanwhile.
uint32_t record_event(const NativeEvent& e);
// The same for an event the view layer made itself, whose faces are at hand
// (rooted; nullptr: none) whether or not they have views.
uint32_t record_event_with(const NativeEvent& e, const Cell* face, const Cell* window);
bool dispatch_native(const NativeEvent& e);
template <typename Record> class EventRecords;
EventRecords<RecordedEvent>& event_records();
// Field n (datatypes/event.h: face, window, offset, key, picked or
// orientation) of a live event into *out; false when its record is gone.
bool live_field(const Cell* event, int field, Cell* out);

// A face's `draw` block painted into `renderer`, a drawing the back end has
// open for the window (over the face's colour, image and text) and presents
// after: a bad command printed, as no script waits for a paint. `commands`
// is rooted.
void paint_drawing(Renderer& renderer, const Cell* commands);

// The event path: a live event of `type` for record `record` with word 3
// `bits` goes to `system/view/awake` inside a try-all frame (an error there
// stops at the frame and is kept as the last error). True when the caller is
// to go on with the message's default processing (awake did not answer `stop`).
// A handler that closed the last window of a loop asks that loop to end.
bool dispatch_event(uint32_t type, uint32_t record, uint32_t bits);
// Calls the function member `name` of `system/view/platform` (such as
// `refresh-screens`, when the displays change) with no arguments, inside a
// try-all frame like an event handler; nothing when there is none.
void call_platform_member(const char* name);
// Runs the back end's `init` again and stores its report (metrics, fonts),
// as after a DPI or theme change.
void refresh_platform_info();


// ------------------------------------------------------------------ reported by a back end

// What a native view came to hold, reported as a plain fact about the face
// of `face_id` (view/face_ids.h) and written into the face by the view layer
// (view/reports.cpp), by one rule for every back end (an id whose face is
// gone, or a face without the facet, is left alone). Positions are in
// logical units; text is code points with a line feed between lines.
//
// When a fact is written: one reported while an entry of the table above
// runs (a view made or brought up to date) is held until the entry returns
// and then written, or dropped when it raises, so a failed entry leaves its
// faces as they were; one reported while the back end handles a message of
// its platform (inside a ReportsAtOnce) is written at once, before the
// message's events go out, so a handler reads what the user did. Outside
// both, at once.
struct ReportsAtOnce {
    ReportsAtOnce();
    ~ReportsAtOnce();
    ReportsAtOnce(const ReportsAtOnce&) = delete;
    ReportsAtOnce& operator=(const ReportsAtOnce&) = delete;
};

// The view moved: `offset` becomes (x, y), rounded to a pair! when it held a
// pair!, else a point2D!, so a script reads back the kind of value it gave.
void face_moved(uint32_t face_id, double x, double y);
// The view was resized: `size` becomes (width, height), truncated to a pair!
// when it held a pair!, else a point2D!.
void face_resized(uint32_t face_id, double width, double height);
// The view needs more room than it was given (a calendar shows a whole
// month): `size` becomes its size, to the nearest whole units when a pair!.
void size_needed(uint32_t face_id, double width, double height);
// The user edited the widget's text: `text` becomes a new string of it.
void text_typed(uint32_t face_id, std::u32string_view text);
// The view shows item `selected` (from 1; -1 for none): `selected` becomes
// that integer (a list given no integer, a tab panel's held to its tabs).
void item_selected(uint32_t face_id, int32_t selected);
// The view was shown or hidden as its face came into or left a pane:
// `visible?` says so.
void face_shown(uint32_t face_id, bool visible);
// The states a check box shows.
enum class CheckState : uint8_t { off, on, mixed };
// The user set a check, toggle or radio to `state`: `data` becomes false,
// true or none (mixed).
void check_set(uint32_t face_id, CheckState state);
// The user clicked a three-state check: it steps off, on, mixed, off ...
// from the state its `data` holds, whatever the control did to itself on
// the click. `data` says the new state, which is answered for the control
// to show (off when the face is gone).
CheckState check_stepped(uint32_t face_id);
// The user gave a control the keyboard focus: the `selected` of its
// window's face (`window_id`) becomes the control's face.
void control_focused(uint32_t window_id, uint32_t face_id);
// Whether a list's pick of item `index` (from 0; -1 for none) is news to its
// face: its `selected` is not index + 1 (0 when no integer). A face gone
// takes no news.
bool pick_is_news(uint32_t face_id, int32_t index);
// An edit's text and selection as its face holds them: `text` as code
// points from its index (empty when no string), and `selected` when a pair
// (first and last character, from 1).
struct TextSelection {
    std::vector<uint32_t> text;
    bool has_pair = false;
    int32_t first = 0, last = 0;
};
TextSelection text_selection_of(uint32_t face_id);
// The user selected characters first .. last (from 1) of an edit's text, or
// nothing (`some` false): `selected` becomes that pair, or none.
void text_selected(uint32_t face_id, bool some, int32_t first, int32_t last);
// The user moved a slider's thumb to `position` (from its start, in the
// logical units of its length): `data` becomes the ratio along the face's
// `size` (from the bottom when it is taller than wide), a float! when it was
// one, else a percent!. False, and nothing written, when `data` already says
// that ratio (one move sends several codes: one change, one event) or the
// face is gone.
bool slider_moved(uint32_t face_id, double position);
// How far a scroller steps: a line by `steps` (its first field after
// face!'s), a page by `selected`, each 0.1 when it is no number.
struct ScrollerSteps {
    double line = 0.1, page = 0.1;
};
ScrollerSteps scroller_steps(uint32_t face_id);
// The user scrolled a scroller: `data` becomes the float `data` and
// `selected` the percent `page` (both ratios of its range).
void scroller_moved(uint32_t face_id, double data, double page);
// The user chose tab `index` (from 0) of a tab panel: the page at `index`
// of its pane is shown and every other page hidden, their `visible?` saying
// so, then its `selected` becomes index + 1. Answered: the native views of
// the pages, each with whether it is now shown, the shown one last.
struct PageShown {
    uint32_t window = 0;
    bool shown = false;
};
std::vector<PageShown> tab_chosen(uint32_t face_id, int32_t index);
// A tab panel placed its page in the room its tabs leave (logical units):
// `offset` becomes that point2D!, `size` that size (truncated to a pair!
// when it held a pair!, else a point2D!).
void page_placed(uint32_t face_id, double x, double y, double width, double height);
// The user chose a day in a calendar, or a calendar shows another date than
// its `data` asked for (it holds its years to a range, or refused the date):
// `data` becomes that date.
void date_chosen(uint32_t face_id, int32_t year, int32_t month, int32_t day);
// The face's view was made anew as `window` (what a window cannot change once
// made): the face's `state` takes the new window's handle.
void view_remade(uint32_t face_id, uint32_t window);
// The native view of `face_id` is gone (or carries the face no more): its id goes.
void view_gone(uint32_t face_id);
// True while `face_id` names a face (its view not gone).
bool face_id_held(uint32_t face_id);
// The DPI changed: the natives of the font! of the face of `face_id` as its
// view is to take them now, made again when `remake` (once a font in a
// walk over the views), and in *old those made again, which the back end
// frees once no view shows them. Font 0: the face has no font! (or none could
// be made), and the view takes its window's.
FontNatives face_font_for_dpi(uint32_t face_id, bool remake, FontNatives* old);
// -------- a window's facets at its messages, and laying it out again
// What a window face's own messages read of it: `offset` and `size` in
// logical units (0x0 when neither a pair! nor a point2D!) and whether each
// is a pair! (a drag's end reports it back in kind; the size bounds the
// frame's largest track), whether `state` is a block (a face gone to none
// takes no DPI change), whether `parent` is a face (a screen's), and the
// view of the face its `selected` names, which takes the focus back when the
// window is activated (0: none).
struct WindowFacets {
    bool has_state = false, parent_is_face = false;
    double x = 0, y = 0;
    bool offset_is_pair = false;
    double width = 0, height = 0;
    bool size_is_pair = false;
    uint32_t focus = 0;
};
WindowFacets window_facets(uint32_t face_id);
// The window of `face_id` now shows on the display of `monitor` (the handle
// value a screen face's `state` holds first): when its `parent` is a face and
// another screen face of `system/view/screens` is that display's, the face
// leaves its parent's pane (no change notice: it moves, it is not closed),
// joins the end of that screen's pane and takes it as `parent`. Carried out
// at once: only a message of the window brings it.
void window_on_monitor(uint32_t face_id, uint32_t monitor);
// One view a DPI or theme change lays out again, in the order of the walk
// over the window's pane: a face's own pane follows it, one `depth` deeper.
// Only faces with a view are walked (and only their panes).
struct ViewToLayOut {
    uint32_t window = 0;   // its native view
    uint32_t face_id = 0;  // whose font it takes again (face_font_for_dpi)
    uint32_t depth = 0;    // 0: the window's own pane
    double x = 0, y = 0;   // `offset` (0x0 when no pair or point)
    bool sized = false;    // `size` a pair or point: width and height
    double width = 0, height = 0;
    // The first face of its font! object in the walk: the font is made again
    // for the new DPI once, and the faces after it share what was made.
    bool remake_font = false;
};
std::vector<ViewToLayOut> views_to_lay_out(uint32_t window_face_id);

// The widget's text read back on request (`update-text`): the face's own
// string is refilled in place, so whoever holds it sees the widget's text;
// a face whose `text` is no string gets a new one.
void text_read_back(const Cell* face, std::u32string_view text);

// The loop counters every back end keeps the same way. `depth` counts the
// blocking loops started (lowered only when the last window closes);
// `pending_exits` the quits still to pass to enclosing loops (never below
// 0); `running` the loops actually running now, so a quit asked for while
// none runs is dropped rather than ending a later loop.
struct LoopCounters {
    int32_t depth = 0;
    int32_t pending_exits = 0;
    int32_t running = 0;
    bool quit_posted = false;

    void loop_started() { ++depth; ++running; }
    // A blocking loop ended (by a quit or, headless, an empty queue): the
    // pending exits pass on to the next enclosing loop while any remain.
    void loop_ended() {
        if (running > 0) --running;
        if (pending_exits > 0) --pending_exits;
        quit_posted = pending_exits > 0 && running > 0;
    }
    void post_quit() { quit_posted = running > 0; }
    // OS-destroy-view of the last window: one unit of depth becomes an exit.
    // (With no loop started there is nothing to end.)
    void last_window_closed() {
        if (depth <= 0) return;
        --depth;
        ++pending_exits;
    }
    // The event path: a handler that lowered the depth ends the loop it runs in.
    void after_dispatch(int32_t depth_before) {
        if (depth < depth_before) post_quit();
    }
};
LoopCounters& loop_counters();

// A back end's message records: a ring of `capacity` slots reused oldest
// first, skipping the slots whose message is being handled (pinned), so a
// record lives at least until its dispatch ends and then until `capacity`
// newer messages came. Ids start at 1 and never repeat within 2^32 messages;
// slot = id % slots. Growing (all slots pinned) keeps ids valid.
template <typename Record>
class EventRecords {
public:
    explicit EventRecords(uint32_t capacity = 64) : slots_(capacity) {}
    // Stores a record and answers its id.
    uint32_t add(const Record& r) {
        for (uint32_t tries = 0; tries < slots_.size(); ++tries) {
            if (++next_ == 0) next_ = 1;
            Slot& s = slots_[next_ % slots_.size()];
            if (s.pins) continue;
            s.id = next_;
            s.record = r;
            return s.id;
        }
        grow();
        return add(r);
    }
    // The record of id, or nullptr when it has been reused.
    Record* find(uint32_t id) {
        if (!id) return nullptr;
        Slot& s = slots_[id % slots_.size()];
        return s.id == id ? &s.record : nullptr;
    }
    void pin(uint32_t id) { if (Slot* s = slot_of(id)) ++s->pins; }
    void unpin(uint32_t id) { if (Slot* s = slot_of(id); s && s->pins) --s->pins; }
    void clear() {
        for (Slot& s : slots_) s = Slot{};
    }
    uint32_t capacity() const { return uint32_t(slots_.size()); }
    // For the back end's collector marking: every held record.
    template <typename Fn> void each(Fn fn) {
        for (Slot& s : slots_)
            if (s.id) fn(s.record);
    }

private:
    struct Slot {
        uint32_t id = 0;
        uint32_t pins = 0;
        Record record{};
    };
    Slot* slot_of(uint32_t id) {
        Slot& s = slots_[id % slots_.size()];
        return id && s.id == id ? &s : nullptr;
    }
    // Doubling keeps every held id in its slot (id % 2n is id % n or that + n).
    void grow() {
        std::vector<Slot> bigger(slots_.size() * 2);
        for (Slot& s : slots_)
            if (s.id) bigger[s.id % bigger.size()] = s;
        slots_.swap(bigger);
    }
    std::vector<Slot> slots_;
    uint32_t next_ = 0;
};

}  // namespace tev::view
