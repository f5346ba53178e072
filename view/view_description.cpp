// Faces as plain descriptions for the back ends' views.
#include "view/view_description.h"
#include <algorithm>
#include <cmath>
#include "datatypes/block.h"
#include "datatypes/date.h"
#include "datatypes/image.h"
#include "datatypes/pair.h"
#include "os/image.h"
#include "runtime/errors.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"
#include "view/camera_facts.h"
#include "view/face_flags.h"
#include "view/face_ids.h"
#include "view/face_model.h"
#include "view/style_runs.h"
#include "view/text_description.h"

namespace tev::view {

namespace {

// A pair! or point2D! facet: true with its numbers; *is_pair tells which.
bool number_pair(const Cell* v, double* x, double* y, bool* is_pair) {
    *is_pair = v && cell_is(v, T_PAIR);
    // is_pair is set from the type alone, whether or not facet_xy managed to read the numbers.
    return facet_xy(v, x, y);
}

// Null and non-logic values are neither true nor false here, so each caller picks its default by
// which side it tests.
bool logic_is(const Cell* v, bool which) { return v && cell_is(v, T_LOGIC) && get_logic(v) == which; }

// The faces whose `data` is a list of items the view shows.
bool shows_items(const Cell* face) {
    return face_type_is(face, "text-list") || face_type_is(face, "drop-list") || face_type_is(face, "drop-down") ||
           face_type_is(face, "tab-panel");
}

// A series facet from its head (faces keep `parent` blocks at their tail).
bool block_from_head(const Cell* v, Cell* out) {
    // Only blocks and hashes count; the copy is moved to index 0 so the whole series is seen,
    // whatever position the facet's value stands at.
    if (!v || !(cell_is(v, T_BLOCK) || cell_is(v, T_HASH))) return false;
    *out = *v;
    series_set_index(out, 0);
    return true;
}

// The string-like values before `position` of the block (from its head).
uint32_t items_before(const Cell* head, uint32_t position) {
    uint32_t n = block_length(head), count = 0;
    // Maps a block index to an item index, since only string-like values are shown. Example: ["a"
    // 1 "b"] with position 2 gives 1; a position past the end is capped at the length.
    if (position > n) position = n;
    for (uint32_t i = 0; i < position; ++i) count += string_like(block_at(head, i));
    return count;
}

void describe_items(const Cell* face, ViewSpec* v) {
    const Cell* data = face_field(face, FACE_DATA);
    Cell head;
    v->has_items = block_from_head(data, &head);
    if (!v->has_items) return;
    v->items_block = cell_is(data, T_BLOCK);
    // The facet's own index is kept for the view, while the items themselves are read from the
    // head.
    v->items_from = series_index(data);
    uint32_t n = block_length(&head);
    for (uint32_t i = 0; i < n; ++i) {
        const Cell* item = block_at(&head, i);
        // Each item keeps its block index i beside its text, so shown items can be mapped back to
        // block positions; whether it was a plain string! is kept as well.
        if (string_like(item)) v->items.push_back({code_points(item), i, cell_is(item, T_STRING)});
    }
}

// The views of a pane's faces in the order they stack; a tab panel's pages
// come right after the tab panel.
void describe_pane(const Cell* face, std::vector<uint32_t>* out) {
    Cell pane;
    if (!block_from_head(face_field(face, FACE_PANE), &pane)) return;
    uint32_t n = block_length(&pane);
    for (uint32_t i = 0; i < n; ++i) {
        const Cell* f = block_at(&pane, i);
        uint32_t window;
        // Non-objects and faces without a window handle (not yet made) are skipped.
        if (!cell_is(f, T_OBJECT) || !face_window_handle(f, &window)) continue;
        out->push_back(window);
        // A tab panel's own pane is walked right away, recursively, so its pages follow it in the
        // list.
        if (face_type_is(f, "tab-panel")) describe_pane(f, out);
    }
}

void describe_selected(const Cell* face, ViewSpec* v) {
    const Cell* sel = face_field(face, FACE_SELECTED);
    // has_selected is true for any value present, none included.
    v->has_selected = sel != nullptr;
    v->selected_is_integer = sel && cell_is(sel, T_INTEGER);
    if (v->selected_is_integer) v->selected = get_integer(sel);
}

bool ratio_number(const Cell* v) { return v && (cell_is(v, T_FLOAT) || cell_is(v, T_PERCENT)); }

// What `data` means to a check, a bar, a scroller and a calendar.
void describe_data_values(const Cell* face, ViewSpec* v) {
    const Cell* data = face_field(face, FACE_DATA);
    v->data_true = logic_is(data, true);
    // Missing or none data is unchecked, except on a check face with the tri-state flag, which
    // shows indeterminate; any non-logic value counts as checked.
    if (!data || cell_is(data, T_NONE))
        v->check = (get_flags(face) & FACE_TRI_STATE) && face_type_is(face, "check") ? ViewSpec::Check::indeterminate
                                                                                     : ViewSpec::Check::unchecked;
    else if (cell_is(data, T_LOGIC))
        v->check = get_logic(data) ? ViewSpec::Check::checked : ViewSpec::Check::unchecked;
    else
        v->check = ViewSpec::Check::checked;
    v->has_bar_ratio = ratio_number(data);
    // Percent values are read with get_float just like floats.
    if (v->has_bar_ratio) v->bar_ratio = get_float(data);
    v->has_scroll_position = data && cell_is(data, T_FLOAT);
    if (v->has_scroll_position) {
        double p = get_float(data);
        // The scroll position is clamped into 0..1, and NaN (p != p) becomes 0.
        v->scroll_position = p != p ? 0 : p < 0 ? 0 : p > 1 ? 1 : p;
    }
    v->has_date = data && cell_is(data, T_DATE);
    if (v->has_date) {
        Cell part;
        date_field(data, DATE_FIELD_YEAR, &part);
        v->year = get_integer(&part);
        date_field(data, DATE_FIELD_MONTH, &part);
        v->month = get_integer(&part);
        date_field(data, DATE_FIELD_DAY, &part);
        v->day = get_integer(&part);
    }
}

// What `selected` means to a scroller, an edit and a window.
void describe_selected_values(const Cell* face, ViewSpec* v) {
    const Cell* sel = face_field(face, FACE_SELECTED);
    // has_page_ratio is false when selected holds no number; a number is clamped into 0..1.
    v->has_page_ratio = scroller_ratio(sel, &v->page_ratio);
    v->has_text_selection = sel && cell_is(sel, T_PAIR);
    if (v->has_text_selection) {
        v->selection_first = pair_x(sel);
        v->selection_last = pair_y(sel);
    }
    // A selected of none means the face itself takes focus; a face object means that face's view
    // does.
    v->focus_self = sel && cell_is(sel, T_NONE);
    if (sel && cell_is(sel, T_OBJECT)) face_window_handle(sel, &v->focus);
}

void text_facet(const Cell* face, ViewSpec* v) {
    const Cell* text = face_field(face, FACE_TEXT);
    // has_text accepts every string type, while text_is_string marks the plain string! case.
    v->has_text = text && type_is_string(cell_type(text));
    v->text_is_string = text && cell_is(text, T_STRING);
    if (v->has_text) v->text = code_points(text);
}

// The `cursor` option: a word names a system cursor, an image! is drawn as one.
struct CursorWord {
    const char* spelling;
    ViewSpec::Cursor cursor;
};
// resize-ew and resize-we give the same cursor.
constexpr CursorWord CURSOR_WORDS[] = {
    {"I-beam", ViewSpec::Cursor::i_beam},       {"hand", ViewSpec::Cursor::hand},
    {"cross", ViewSpec::Cursor::cross},         {"resize-ns", ViewSpec::Cursor::resize_ns},
    {"resize-ew", ViewSpec::Cursor::resize_we}, {"resize-we", ViewSpec::Cursor::resize_we},
};

void describe_cursor(const Cell* options, ViewSpec* v) {
    const Cell* c = option_of(options, "cursor");
    if (!c) return;
    if (cell_is(c, T_IMAGE)) {
        // An image that yields no pixels leaves the cursor as it was.
        if (image_pixels_of(c, &v->cursor_image)) v->cursor = ViewSpec::Cursor::image;
    } else if (type_is_word(cell_type(c))) {
        // A word missing from the table falls back to the arrow.
        v->cursor = ViewSpec::Cursor::arrow;
        for (const CursorWord& w : CURSOR_WORDS)
            if (word_spelled(c, w.spelling)) v->cursor = w.cursor;
    }
}

void describe_options(const Cell* face, ViewSpec* v) {
    const Cell* options = face_field(face, FACE_OPTIONS);
    const Cell* hint = option_of(options, "hint");
    v->has_hint = hint && cell_is(hint, T_STRING);
    if (v->has_hint) v->hint = code_points(hint);
    const Cell* tabs = option_of(options, "tabs");
    v->has_tabs = tabs && cell_is(tabs, T_INTEGER);
    if (v->has_tabs) v->tabs = get_integer(tabs);
    // Accelerated only when the option is explicitly true.
    v->accelerated = logic_is(option_of(options, "accelerated"), true);
    describe_cursor(options, v);
}

ImageValue image_value_of(const Cell* v) {
    ImageValue iv;
    // Anything but an image or a pair keeps ImageValue's default kind, which button_images counts
    // as neither.
    if (cell_is(v, T_IMAGE)) {
        iv.kind = ImageValue::image;
        iv.width = int32_t(image_width(v));
        iv.height = int32_t(image_height(v));
    } else if (cell_is(v, T_PAIR)) {
        iv.kind = ImageValue::size;
        iv.width = pair_x(v);
        iv.height = pair_y(v);
    }
    return iv;
}

// A button's or toggle's `image` as the image list it shows: the pixels of
// each value an entry is drawn from, once.
void describe_button_images(const Cell* face, ViewSpec* v) {
    const Cell* image = face_field(face, FACE_IMAGE);
    if (!image) return;
    bool is_block = cell_is(image, T_BLOCK);
    // At most six values are read from a block; any beyond that are ignored.
    ImageValue values[6];
    uint32_t count = 0;
    if (is_block) {
        for (uint32_t n = block_length(image); count < n && count < 6; ++count)
            values[count] = image_value_of(block_at(image, count));
    } else {
        values[count++] = image_value_of(image);
    }
    ButtonImages b = button_images(values, count, is_block);
    // Zero entries (no usable first image) leave the button without images.
    if (b.entries == 0) return;
    v->image_width = b.width;
    v->image_height = b.height;
    uint32_t source_of[6];  // a value's place in image_sources, once read
    // source_of maps a value's index to its place in image_sources, so a value that several
    // entries use is read once. Example: [img1 img2] gives sources 0 1 0 0 0 0, two images and six
    // entries.
    std::fill(std::begin(source_of), std::end(source_of), UINT32_MAX);
    for (uint32_t i = 0; i < b.entries; ++i) {
        uint32_t from = b.source[i];
        if (source_of[from] == UINT32_MAX) {
            source_of[from] = uint32_t(v->image_sources.size());
            v->image_sources.emplace_back();
            image_pixels_of(is_block ? block_at(image, from) : image, &v->image_sources.back());
        }
        v->image_entries.push_back(source_of[from]);
    }
}

// A menu block checked before anything is described or made of it: a block
// inside itself would nest without end, and past MAX_ENTRIES entries there
// are no ids left. False (with the error's code in *why) for those.
bool menu_block_fits(const Cell* items, std::vector<NodeRef>& open, uint32_t* entries, ErrCode* why) {
    // A block already open on the current path contains itself; reaching MAX_DEPTH nested blocks
    // is refused with the same error.
    NodeRef node = series_node(items);
    for (NodeRef n : open)
        if (n == node) return *why = err::internal::too_deep, false;
    if (open.size() >= MenuSpec::MAX_DEPTH) return *why = err::internal::too_deep, false;
    open.push_back(node);
    uint32_t n = block_length(items);
    for (uint32_t i = 0; i < n; ++i) {
        const Cell* v = block_at(items, i);
        if (!cell_is(v, T_STRING)) continue;
        const Cell* next = i + 1 < n ? block_at(items, i + 1) : nullptr;
        // A string followed by a block is a submenu: the block is skipped over and checked
        // recursively, sharing the entry count. Any other string counts as one entry.
        if (next && cell_is(next, T_BLOCK)) {
            ++i;
            if (!menu_block_fits(next, open, entries, why)) return false;
        } else if (++*entries > MenuSpec::MAX_ENTRIES) {
            return *why = err::internal::limit_hit, false;
        }
    }
    // Popped on success, so a sibling that reuses the same block is not taken for a cycle.
    open.pop_back();
    return true;
}

bool menu_fits(const Cell* items, ErrCode* why) {
    std::vector<NodeRef> open;
    uint32_t entries = 0;
    return menu_block_fits(items, open, &entries, why);
}

// The entries of a menu block that fits.
void describe_menu_items(const Cell* items, std::vector<MenuItem>* out) {
    // Follows the same walk as menu_block_fits: string then block is a submenu, string then word
    // takes the word's symbol, --- is a separator, and anything else is skipped. There is no cycle
    // check here, so menu_fits must pass first.
    uint32_t n = block_length(items);
    for (uint32_t i = 0; i < n; ++i) {
        const Cell* v = block_at(items, i);
        if (cell_is(v, T_STRING)) {
            MenuItem item;
            item.text = code_points(v);
            const Cell* next = i + 1 < n ? block_at(items, i + 1) : nullptr;
            if (next && cell_is(next, T_BLOCK)) {
                ++i;
                item.kind = MenuItem::Kind::submenu;
                describe_menu_items(next, &item.items);
            } else if (next && type_is_word(cell_type(next))) {
                ++i;
                item.symbol = word_symbol(next);
            }
            out->push_back(std::move(item));
        } else if (word_spelled(v, "---")) {
            out->push_back(MenuItem{MenuItem::Kind::separator, {}, -1, {}});
        }
    }
}

const Cell* menu_block(const Cell* face) {
    const Cell* menu = face_field(face, FACE_MENU);
    // An empty block counts as no menu.
    return menu && cell_is(menu, T_BLOCK) && block_length(menu) > 0 ? menu : nullptr;
}

void describe_menu(const Cell* face, MenuSpec* m) {
    const Cell* menu = menu_block(face);
    m->given = menu != nullptr;
    if (!menu) return;
    // A leading popup word makes a popup menu; anything else, a string first item included, is a
    // bar.
    m->bar = !word_spelled(block_at(menu, 0), "popup");
    ErrCode why{};
    // A menu that does not fit is described with no items, and the reason is dropped here.
    m->fits = menu_fits(menu, &why);
    if (m->fits) describe_menu_items(menu, &m->items);
}

// The facets of `facets` (bits) described into *v.
void describe(const Cell* face, uint32_t facets, ViewSpec* v) {
    // The window handle and type are filled on every call, whatever the facet bits.
    face_window_handle(face, &v->window);
    v->type = face_type_symbol(face);
    if (facets & facet_bit(FACE_OFFSET))
        v->has_offset = number_pair(face_field(face, FACE_OFFSET), &v->x, &v->y, &v->offset_is_pair);
    if (facets & facet_bit(FACE_SIZE))
        v->has_size = number_pair(face_field(face, FACE_SIZE), &v->width, &v->height, &v->size_is_pair);
    // A drop-down's items come with its text, which it shows instead of a selection.
    bool items = (facets & (facet_bit(FACE_DATA) | facet_bit(FACE_SELECTED))) && shows_items(face);
    bool data = facets & facet_bit(FACE_DATA), selected = facets & facet_bit(FACE_SELECTED);
    // A bar's ratio is weighed against its length: it comes along with its size.
    if (data || (facets & facet_bit(FACE_SIZE))) describe_data_values(face, v);
    if (selected) describe_selected_values(face, v);
    // An edit's selection counts the characters of its text; an area's bars
    // are weighed for its text in its size; a bar's position is a part of its length.
    bool area = (facets & (facet_bit(FACE_TEXT) | facet_bit(FACE_SIZE))) && face_type_is(face, "area");
    // Text is read when asked for, when items come with data, when a text selection needs its
    // characters, or for an area.
    if ((facets & facet_bit(FACE_TEXT)) || (items && data) || (selected && v->has_text_selection) || area)
        text_facet(face, v);
    if (area) {
        const Cell* para = face_field(face, FACE_PARA);
        // An area wraps only with an explicit true, unlike para_spec_of, which wraps by default.
        v->area_wraps = para && cell_is(para, T_OBJECT) && logic_is(para_field(para, PARA_WRAP_Q), true);
    }
    // A bar ratio still needs the size when the size facet was not asked for, so it is read here.
    if (data && v->has_bar_ratio && !(facets & facet_bit(FACE_SIZE)))
        v->has_size = number_pair(face_field(face, FACE_SIZE), &v->width, &v->height, &v->size_is_pair);
    if (facets & facet_bit(FACE_OPTIONS)) describe_options(face, v);
    if (facets & facet_bit(FACE_RATE)) v->rate_ms = rate_interval_ms(face_field(face, FACE_RATE));
    // Enabled unless explicitly false; visible only when explicitly true.
    if (facets & facet_bit(FACE_ENABLED_Q)) v->enabled = !logic_is(face_field(face, FACE_ENABLED_Q), false);
    if (facets & facet_bit(FACE_VISIBLE_Q)) v->visible = logic_is(face_field(face, FACE_VISIBLE_Q), true);
    if (facets & facet_bit(FACE_FLAGS)) v->flags = get_flags(face);
    if (facets & facet_bit(FACE_PANE)) describe_pane(face, &v->pane);
    if (facets & facet_bit(FACE_COLOR)) {
        const Cell* color = face_field(face, FACE_COLOR);
        v->has_color = color && cell_is(color, T_TUPLE);
        v->color_none = color && cell_is(color, T_NONE);
        if (v->has_color) v->color = tuple_draw_color(color);
    }
    if (facets & facet_bit(FACE_FONT)) {
        const Cell* font = face_field(face, FACE_FONT);
        // The font colour is read from any object, while the full font spec needs a value is_font
        // accepts.
        const Cell* color = font && cell_is(font, T_OBJECT) ? font_field(font, FONT_COLOR) : nullptr;
        v->has_font_color = color && cell_is(color, T_TUPLE);
        if (v->has_font_color) v->font_color = tuple_draw_color(color);
        if (is_font(font)) v->font = font_spec_of(font);
    }
    if (facets & facet_bit(FACE_PARA)) v->para = para_spec_of(face_field(face, FACE_PARA));
    if (facets & facet_bit(FACE_MENU)) describe_menu(face, &v->menu);
    if ((facets & facet_bit(FACE_IMAGE)) && (face_type_is(face, "button") || face_type_is(face, "toggle")))
        describe_button_images(face, v);
    if (selected && face_type_is(face, "camera")) v->camera = camera_selection_of(face);
    // A list's selection is read against its items, so it comes with them.
    if (items) {
        if (facets & facet_bit(FACE_DATA)) describe_items(face, v);
        // The selection is described whenever items are, even when only `selected` changed.
        describe_selected(face, v);
    }
}

struct ActionWord {
    const char* spelling;
    FacetAction action;
};
constexpr ActionWord ACTION_WORDS[] = {
    {"inserted", FacetAction::inserted}, {"appended", FacetAction::appended}, {"poked", FacetAction::poked},
    {"put-ed", FacetAction::put_ed},     {"reversed", FacetAction::reversed}, {"changed", FacetAction::changed},
    {"moved", FacetAction::moved},       {"remove", FacetAction::remove},     {"take", FacetAction::take},
    {"clear", FacetAction::clear},       {"reverse", FacetAction::reverse},   {"put", FacetAction::put},
    {"poke", FacetAction::poke},         {"change", FacetAction::change},     {"move", FacetAction::move},
    {"uppercase", FacetAction::uppercase}, {"lowercase", FacetAction::lowercase},
};

FacetAction action_of(const Cell* word) {
    for (const ActionWord& a : ACTION_WORDS)
        if (word_spelled(word, a.spelling)) return a.action;
    return FacetAction::other;
}

// The values at index .. index + part of the changed series, as the view
// follows them: a pane's faces as their views, a list's string-like items.
void describe_range(const Cell* series, FacetChange* out) {
    // A negative index starts at 0; the walk stops at index + part or at the series length.
    // Example: index -2, part 5 on 10 items reads items 0 to 2.
    uint32_t from = uint32_t(out->index < 0 ? 0 : out->index), end = uint32_t(out->index + out->part);
    for (uint32_t i = from; i < out->length && i < end; ++i) {
        const Cell* v = block_at(series, i);
        if (out->facet == FacetChange::Facet::items) {
            if (string_like(v)) out->texts.push_back(code_points(v));
            continue;
        }
        uint32_t window = 0;
        if (cell_is(v, T_OBJECT)) face_window_handle(v, &window);
        // Pane entries keep their positions: a non-object is pushed as window 0.
        out->faces.push_back(window);
    }
}

// A list's items changed inside `data`: what changed, as plain data.
void describe_items_change(const Cell* owner, const Cell* target, FacetChange* out) {
    Cell data;
    if (!block_from_head(face_field(owner, FACE_DATA), &data)) return;
    if (out->index < 0) out->index = 0;
    if (out->part < 0) out->part = 0;
    // A string target means one item's text was edited in place, not the data block itself.
    out->in_place = type_is_string(cell_type(target));
    if (out->in_place) {
        // One string of `data` changed in place: the item at `index` anew.
        out->at = items_before(&data, uint32_t(out->index));
        uint32_t n = block_length(&data);
        if (uint32_t(out->index) < n && string_like(block_at(&data, uint32_t(out->index))))
            out->texts.push_back(code_points(block_at(&data, uint32_t(out->index))));
        return;
    }
    Cell series;
    if (!block_from_head(target, &series)) return;
    // For a block change, at is the shown-item index where the change starts, and the changed
    // range's texts follow.
    out->at = items_before(&series, uint32_t(out->index));
    describe_range(&series, out);
}

}  // namespace

ViewSpec view_spec_of(const Cell* face, uint32_t parent) {
    ViewSpec v;
    v.parent = parent;
    // All facet bits set: a full description for making a view.
    describe(face, ~0u, &v);
    return v;
}

ViewChanges view_changes_of(const Cell* face, uint32_t changed) {
    ViewChanges c;
    c.changed = changed;
    // Only the changed facets are described; the rest of `now` keeps its defaults.
    describe(face, changed, &c.now);
    return c;
}

bool view_spec_of_id(uint32_t face_id, uint32_t parent, ViewSpec* out) {
    StackScope scope;
    // The face is fetched into a pushed stack cell so it stays rooted while it is described; an
    // unknown id returns false with *out untouched.
    Cell* face = stack_push();
    if (!face_of_id(face_id, face)) return false;
    *out = view_spec_of(face, parent);
    // face_id is set only on this path, not by view_spec_of.
    out->face_id = face_id;
    return true;
}

bool view_changes_of_id(uint32_t face_id, uint32_t changed, ViewChanges* out) {
    StackScope scope;
    Cell* face = stack_push();
    if (!face_of_id(face_id, face)) return false;
    *out = view_changes_of(face, changed);
    return true;
}

const Cell* option_of(const Cell* options, const char* key) {
    if (!options || !cell_is(options, T_BLOCK)) return nullptr;
    uint32_t n = block_length(options);
    // Every position is tried as a key, not just the even ones; i + 1 < n keeps a key in the last
    // place from reading past the end, and the first match wins.
    for (uint32_t i = 0; i + 1 < n; ++i)
        if (word_spelled(block_at(options, i), key)) return block_at(options, i + 1);
    return nullptr;
}

uint32_t rate_interval_ms(const Cell* rate) {
    constexpr double MAX_MS = 2147483647.0;  // the system's longest timer
    if (!rate) return 0;
    if (cell_is(rate, T_INTEGER)) {
        int32_t n = get_integer(rate);
        if (n <= 0) return 0;
        // An integer is a frequency per second: 30 gives 1000 / 30 = 33 ms, and rates above 1000
        // round to 0 and become 1 ms.
        uint32_t ms = uint32_t(1000 / n);
        return ms ? ms : 1;
    }
    if (cell_is(rate, T_TIME)) {
        // A time is a duration in seconds: 0.5 gives 500 ms, capped at the longest timer before it
        // is converted to an integer.
        double ms = get_float(rate) * 1000.0;
        if (!(ms > 0)) return 0;  // zero, negative, NaN
        if (ms > MAX_MS) return uint32_t(MAX_MS);
        uint32_t r = uint32_t(std::lround(ms));
        return r ? r : 1;
    }
    return 0;
}

bool scroller_ratio(const Cell* selected, double* out) {
    double v;
    if (!facet_number(selected, &v)) return false;
    *out = v != v ? 0.0 : v < 0 ? 0.0 : v > 1 ? 1.0 : v;
    return true;
}

void scroller_made(const Cell* face) {
    if (!face_type_is(face, "scroller")) return;
    double ratio;
    Cell* sel = face_field(face, FACE_SELECTED);
    // A scroller whose selected holds no number starts with a page ratio of 10 percent.
    if (sel && !scroller_ratio(sel, &ratio)) set_float(sel, 0.1, T_PERCENT);
    // data, the position, is reset to 0.0 for every scroller made, whatever it held.
    if (Cell* data = face_field(face, FACE_DATA)) set_float(data, 0.0);
}

void check_menu_bar(const Cell* face) {
    const Cell* menu = menu_block(face);
    // Only a window's menu bar is checked; popups and other faces return without raising.
    if (!menu || word_spelled(block_at(menu, 0), "popup") || !face_type_is(face, "window")) return;
    ErrCode why{};
    if (menu_fits(menu, &why)) return;
    // The entry-limit error carries MAX_ENTRIES as its argument; the depth error is raised without
    // one.
    if (why == err::internal::limit_hit) raise_error_int(why, MenuSpec::MAX_ENTRIES);
    raise_error(why);
}

ButtonImages button_images(const ImageValue* values, uint32_t count, bool is_block) {
    ButtonImages out;
    // A first value that is an image with a positive size is required; otherwise there are no
    // entries.
    if (count == 0 || values[0].kind != ImageValue::image || values[0].width <= 0 || values[0].height <= 0)
        return out;
    out.width = values[0].width;
    out.height = values[0].height;
    uint32_t images = 0;
    for (uint32_t i = 0; i < count && i < 6; ++i)
        if (values[i].kind == ImageValue::image) ++images;
    // A single value, or a block holding only one image, gives one entry. The block [image 24x24]
    // form replaces the drawn size with the pair's.
    if (!is_block || images == 1) {
        out.entries = 1;
        if (is_block && count == 2 && values[1].kind == ImageValue::size && values[1].width > 0 && values[1].height > 0) {
            out.width = values[1].width;
            out.height = values[1].height;
        }
        return out;
    }
    out.entries = 6;
    // Six entries, one per state: each comes from the value at its position when that is an image,
    // and from the first image otherwise.
    for (uint32_t i = 0; i < 6; ++i) out.source[i] = i < count && values[i].kind == ImageValue::image ? i : 0;
    return out;
}

bool image_pixels_of(const Cell* image, ImageSpec* out) {
    *out = ImageSpec{};
    os::Bitmap* source = image_bitmap(image);
    uint32_t w = image_width(image), h = image_height(image);
    if (!source || w == 0 || h == 0) return false;
    os::PixelLock lock;
    if (!os::bitmap_lock(source, w, h, false, &lock)) return false;
    out->width = w;
    out->height = h;
    out->pixels.resize(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        std::copy_n(lock.pixels + size_t(y) * lock.stride, w, out->pixels.begin() + ptrdiff_t(size_t(y) * w));
    os::bitmap_unlock(source, &lock);
    return true;
}

void check_cursor(const Cell* face) {
    const Cell* c = option_of(face_field(face, FACE_OPTIONS), "cursor");
    // A cursor image with no bitmap or no pixels raises invalid-arg with the image as its
    // argument.
    if (c && cell_is(c, T_IMAGE) && (!image_bitmap(c) || image_pixel_count(c) == 0))
        raise_error(err::script::invalid_arg, c);
}

bool string_like(const Cell* v) {
    switch (cell_type(v)) {
    case T_STRING: case T_FILE: case T_URL: case T_TAG: case T_EMAIL: case T_REF: return true;
    default: return false;
    }
}

bool facet_change_of(const Cell* args, FacetChange* out) {
    const Cell* owner = args;
    // args is read as consecutive cells: owner face, facet word, target, action word, then index
    // at +5 and part at +6; +4 is not read here.
    const Cell* word = args + 1;
    if (word_spelled(word, "pane")) {
        out->facet = FacetChange::Facet::pane;
    } else if (word_spelled(word, "data") && shows_items(owner)) {
        out->facet = FacetChange::Facet::items;
    } else {
        return false;
    }
    const Cell* target = args + 2;
    out->action = action_of(args + 3);
    out->index = cell_is(args + 5, T_INTEGER) ? get_integer(args + 5) : 0;
    out->part = cell_is(args + 6, T_INTEGER) ? get_integer(args + 6) : 0;
    Cell series;
    out->has_series = block_from_head(target, &series);
    out->length = out->has_series ? block_length(&series) : 0;
    if (out->facet == FacetChange::Facet::pane) {
        // The owner is described with only the facets the change touches.
        describe(owner, facet_bit(FACE_PANE), &out->owner);
        if (out->has_series) describe_range(&series, out);
    } else {
        describe(owner, facet_bit(FACE_DATA) | facet_bit(FACE_SELECTED), &out->owner);
        describe_items_change(owner, target, out);
    }
    return true;
}

}  // namespace tev::view
