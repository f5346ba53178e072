// What a back end reports upward, written into the faces here by one rule for
// every back end, so the headless platform and Windows cannot drift.
#include "view/reports.h"
#include <cmath>
#include <string>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/date.h"
#include "datatypes/handle.h"
#include "datatypes/pair.h"
#include "datatypes/point2d.h"
#include "datatypes/string.h"
#include "runtime/value_stack.h"
#include "view/backend.h"
#include "view/face_ids.h"
#include "view/face_model.h"

namespace tev::view {

namespace {

// One change a back end reports, either held or written at once. The kind decides what the fields
// carry: a and b are x and y for moved, width and height for resized and needs_size. Placed uses
// all four numbers as x, y, width and height. Date uses a, b and c as year, month and day. Focused
// keeps the window's id in face_id and the control's id in a. Only typed uses text.
struct Fact {
    enum class Kind : uint8_t { moved, resized, needs_size, typed, selected, shown, check, focused, text_selected, scrolled, placed, date, remade } kind;
    uint32_t face_id;
    double a = 0, b = 0, c = 0, d = 0;
    std::u32string text;
};

// Whether facts are held now: the innermost of the entries (true) and the
// messages (false) under way; none, at once.
std::vector<bool>& held_now() {
    // A stack of modes: ReportsHeld pushes true and ReportsAtOnce pushes false, and each pops on
    // destruction. The back is therefore the innermost scope still open.
    static std::vector<bool> modes;
    return modes;
}

// Rarely more than a few facts an entry: a small vector kept between calls.
std::vector<Fact>& held() {
    // Facts of every open ReportsHeld scope, one after another; each scope owns the tail that
    // starts at its from_.
    static std::vector<Fact> facts;
    return facts;
}

// The text is built as a new string on the value stack, one code point at a time, and its cell is
// then copied into the face. A face with no text field gets nothing.
void set_text(const Cell* face, std::u32string_view text) {
    Cell* s = string_push(uint32_t(text.size()));
    for (char32_t c : text) string_append_codepoint(s, uint32_t(c));
    if (Cell* f = face_field(face, FACE_TEXT)) *f = *s;
}

// The face is looked up by id only now, so a fact whose face is gone by the time it is written is
// dropped without error. The StackScope pops the cells pushed here.
void write(const Fact& f) {
    StackScope scope;
    Cell* face = stack_push();
    if (face_of_id(f.face_id, face)) {
        switch (f.kind) {
        case Fact::Kind::moved: write_face_point(face, FACE_OFFSET, f.a, f.b, true); break;
        case Fact::Kind::resized: write_face_point(face, FACE_SIZE, f.a, f.b, false); break;
        case Fact::Kind::needs_size: {
            // A pair! size takes the nearest whole units, a point the exact ones.
            const Cell* size = face_field(face, FACE_SIZE);
            // For example, 12.5 becomes floor(13.0) = 13 and 12.4 becomes 12. A size that is not a
            // pair takes 12.4 as it is.
            bool pair = size && cell_is(size, T_PAIR);
            write_face_point(face, FACE_SIZE, pair ? std::floor(f.a + 0.5) : f.a, pair ? std::floor(f.b + 0.5) : f.b,
                             false);
            break;
        }
        case Fact::Kind::typed: set_text(face, f.text); break;
        case Fact::Kind::selected:
            // The index comes back through a double and is truncated to an int32.
            if (Cell* sel = face_field(face, FACE_SELECTED)) set_integer(sel, int32_t(f.a));
            break;
        case Fact::Kind::shown:
            if (Cell* v = face_field(face, FACE_VISIBLE_Q)) set_logic(v, f.a != 0);
            break;
        case Fact::Kind::check:
            if (Cell* d = face_field(face, FACE_DATA)) {
                // Mixed becomes none, on becomes true and off becomes false; check_stepped reads
                // data back by the same mapping.
                if (CheckState(f.a) == CheckState::mixed) set_none(d);
                else set_logic(d, CheckState(f.a) == CheckState::on);
            }
            break;
        case Fact::Kind::text_selected:
            if (Cell* sel = face_field(face, FACE_SELECTED)) {
                // A first index below 1 means nothing is selected; text_selected sends 0 for that
                // case.
                if (f.a < 1) set_none(sel);
                else pair_make_cell(sel, int32_t(f.a), int32_t(f.b));
            }
            break;
        case Fact::Kind::scrolled:
            if (Cell* d = face_field(face, FACE_DATA)) set_float(d, f.a);
            // The position goes into data as a float and the page into selected as a percent.
            if (Cell* sel = face_field(face, FACE_SELECTED)) set_float(sel, f.b, T_PERCENT);
            break;
        case Fact::Kind::placed:
            // The offset is written as an exact point, while the size goes through
            // write_face_point like resized.
            if (Cell* offset = face_field(face, FACE_OFFSET)) point2d_make_cell(offset, f.a, f.b);
            write_face_point(face, FACE_SIZE, f.c, f.d, false);
            break;
        case Fact::Kind::date:
            if (Cell* data = face_field(face, FACE_DATA))
                date_make_cell(data, int32_t(f.a), int32_t(f.b), int32_t(f.c), 0, 0, 0, false);
            break;
        case Fact::Kind::remade: {
            Cell state;
            // The first item of the face's state becomes a window handle for the new window. A
            // state that is missing or empty changes nothing.
            if (face_state(face, &state) && block_length(&state) >= 1)
                handle_make_cell(block_at(&state, 0), uint32_t(f.a), HANDLE_WINDOW);
            break;
        }
        case Fact::Kind::focused: {
            // The control's face is copied into the window face's selected. A control id that
            // finds no face leaves selected as it was.
            Cell* control = stack_push();
            if (face_of_id(uint32_t(f.a), control))
                if (Cell* sel = face_field(face, FACE_SELECTED)) *sel = *control;
            break;
        }
        }
    }
}

void report(Fact f) {
    // Facts are held only when the innermost scope is a ReportsHeld. With no scope open, or with a
    // ReportsAtOnce innermost, they are written at once, even inside a held scope.
    if (!held_now().empty() && held_now().back()) held().push_back(std::move(f));
    else write(f);
}

}  // namespace

// from_ marks where this scope's facts start in the shared vector, and its mode becomes the
// innermost one.
ReportsHeld::ReportsHeld() : from_(held().size()) { held_now().push_back(true); }

ReportsHeld::~ReportsHeld() {
    // This drops whatever is still held past from_. After write() that tail is empty unless facts
    // were reported later. Inner scopes end first, so no other scope's facts are touched here.
    held().resize(from_);
    held_now().pop_back();
}

void ReportsHeld::write() {
    // Taken out first: writing may run no script, but nothing written twice either way.
    std::vector<Fact> mine(held().begin() + std::ptrdiff_t(from_), held().end());
    held().resize(from_);
    // This is the file's write(const Fact&), not this member. Facts reported after this call are
    // held again and need another write().
    for (const Fact& f : mine) view::write(f);
}

// Inside this scope facts are written immediately, even when an outer ReportsHeld is open.
ReportsAtOnce::ReportsAtOnce() { held_now().push_back(false); }
ReportsAtOnce::~ReportsAtOnce() { held_now().pop_back(); }

void face_moved(uint32_t face_id, double x, double y) { report({Fact::Kind::moved, face_id, x, y, 0, 0, {}}); }

void face_resized(uint32_t face_id, double width, double height) {
    report({Fact::Kind::resized, face_id, width, height, 0, 0, {}});
}

void size_needed(uint32_t face_id, double width, double height) {
    report({Fact::Kind::needs_size, face_id, width, height, 0, 0, {}});
}

void text_typed(uint32_t face_id, std::u32string_view text) {
    report({Fact::Kind::typed, face_id, 0, 0, 0, 0, std::u32string(text)});
}

void item_selected(uint32_t face_id, int32_t selected) { report({Fact::Kind::selected, face_id, double(selected), 0, 0, 0, {}}); }

void face_shown(uint32_t face_id, bool visible) { report({Fact::Kind::shown, face_id, visible ? 1.0 : 0.0, 0, 0, 0, {}}); }

void check_set(uint32_t face_id, CheckState state) { report({Fact::Kind::check, face_id, double(state), 0, 0, 0, {}}); }

// The next state is reported, so it may be held, and is also returned so the back end can show it
// at once. A face that is not found yields off, which is still reported.
CheckState check_stepped(uint32_t face_id) {
    StackScope scope;
    Cell* face = stack_push();
    CheckState next = CheckState::off;
    if (face_of_id(face_id, face)) {
        const Cell* d = face_field(face, FACE_DATA);
        // What `data` stands for in a three-state box: none the mixed state,
        // a logic its own, any other value on.
        CheckState held = !d || cell_is(d, T_NONE) ? CheckState::mixed
                          : cell_is(d, T_LOGIC)    ? (get_logic(d) ? CheckState::on : CheckState::off)
                                                   : CheckState::on;
        // The cycle is off → on → mixed → off. For example, data of none reads as mixed, so the
        // next state is off.
        next = held == CheckState::off ? CheckState::on : held == CheckState::on ? CheckState::mixed : CheckState::off;
    }
    check_set(face_id, next);
    return next;
}

// The fact is written to the window's face; the focused control travels by id in a.
void control_focused(uint32_t window_id, uint32_t face_id) {
    report({Fact::Kind::focused, window_id, double(face_id), 0, 0, 0, {}});
}

// selected is 1-based and index 0-based. A selected that is not an integer counts as 0. For
// example, index 2 with selected 3 is not news, and with selected none any index from 0 up is news
// while index -1 is not.
bool pick_is_news(uint32_t face_id, int32_t index) {
    StackScope scope;
    Cell* face = stack_push();
    bool news = false;
    if (face_of_id(face_id, face)) {
        const Cell* s = face_field(face, FACE_SELECTED);
        news = index + 1 != (s && cell_is(s, T_INTEGER) ? get_integer(s) : 0);
    }
    return news;
}

// The face's current text and selection are read directly, not through facts. has_pair stays false
// unless selected holds a pair.
TextSelection text_selection_of(uint32_t face_id) {
    TextSelection out;
    StackScope scope;
    Cell* face = stack_push();
    if (face_of_id(face_id, face)) {
        if (const Cell* t = face_field(face, FACE_TEXT); t && cell_is(t, T_STRING)) {
            uint32_t n = string_rest_length(t);
            out.text.reserve(n);
            for (uint32_t i = 0; i < n; ++i) out.text.push_back(string_char_at(t, i));
        }
        if (const Cell* sel = face_field(face, FACE_SELECTED); sel && cell_is(sel, T_PAIR)) {
            out.has_pair = true;
            out.first = pair_x(sel);
            out.last = pair_y(sel);
        }
    }
    return out;
}

// A first character of 0 (none is ever before 1) stands for nothing selected.
void text_selected(uint32_t face_id, bool some, int32_t first, int32_t last) {
    // When some is false the first index is sent as 0, which write turns into none.
    report({Fact::Kind::text_selected, face_id, some ? double(first) : 0.0, double(last), 0, 0, {}});
}

// Written directly rather than reported. The face counts as vertical when it is taller than wide,
// and the ratio is measured from the bottom then. For example, a height of 200, a width of 20 and
// a position of 50 give (200−50)/200 = 0.75. A width of 100 and a position of 25 give 0.25. A zero
// length gives 0.
bool slider_moved(uint32_t face_id, double position) {
    StackScope scope;
    Cell* face = stack_push();
    bool changed = false;
    if (face_of_id(face_id, face)) {
        double width = 0, height = 0;
        facet_xy(face_field(face, FACE_SIZE), &width, &height);
        bool vertical = height > width;
        double length = vertical ? height : width;
        double ratio = length <= 0 ? 0.0 : vertical ? (length - position) / length : position / length;
        Cell* data = face_field(face, FACE_DATA);
        double before;
        // Unchanged only when data exists, is a number that is not an integer, and equals the
        // ratio. Integer data always counts as changed.
        changed = !(data && facet_number(data, &before) && !cell_is(data, T_INTEGER) && before == ratio);
        // A float stays a float; anything else becomes a percent. A face without data reports a
        // change but has nothing written.
        if (changed && data) set_float(data, ratio, cell_is(data, T_FLOAT) ? T_FLOAT : T_PERCENT);
    }
    return changed;
}

// The line step is read from the face's first extra field and the page step from selected. Fields
// that are not numbers leave the defaults of ScrollerSteps.
ScrollerSteps scroller_steps(uint32_t face_id) {
    ScrollerSteps out;
    StackScope scope;
    Cell* face = stack_push();
    if (face_of_id(face_id, face)) {
        double v;
        if (facet_number(face_extra_field(face, 0), &v)) out.line = v;
        if (facet_number(face_field(face, FACE_SELECTED), &v)) out.page = v;
    }
    return out;
}

void scroller_moved(uint32_t face_id, double data, double page) {
    report({Fact::Kind::scrolled, face_id, data, page, 0, 0, {}});
}

// Visibility is set on each page object directly. The returned handles list the hidden pages first
// and the shown one last. For example, index 1 with three pages returns pages 0 and 2 as hidden,
// then page 1 as shown, and sets selected to 2. An index of −1 hides every page and leaves
// selected as it was.
std::vector<PageShown> tab_chosen(uint32_t face_id, int32_t index) {
    std::vector<PageShown> pages;
    StackScope scope;
    Cell* face = stack_push();
    Cell* page = stack_push();
    if (face_of_id(face_id, face)) {
        const Cell* pane = face_field(face, FACE_PANE);
        uint32_t n = pane && cell_is(pane, T_BLOCK) ? block_length(pane) : 0;
        PageShown chosen;
        for (uint32_t i = 0; i < n; ++i) {
            *page = *block_at(face_field(face, FACE_PANE), i);
            if (!cell_is(page, T_OBJECT)) continue;
            bool shown = int32_t(i) == index;
            if (Cell* v = face_field(page, FACE_VISIBLE_Q)) set_logic(v, shown);
            uint32_t handle;
            // A page without a window handle still has its visibility set but is not returned.
            if (!face_window_handle(page, &handle)) continue;
            if (shown) chosen = {handle, true};
            else pages.push_back({handle, false});
        }
        // A chosen page whose handle is 0 is not returned.
        if (chosen.window) pages.push_back(chosen);
        if (index >= 0)
            if (Cell* sel = face_field(face, FACE_SELECTED)) set_integer(sel, index + 1);
    }
    return pages;
}

void page_placed(uint32_t face_id, double x, double y, double width, double height) {
    report({Fact::Kind::placed, face_id, x, y, width, height, {}});
}

void date_chosen(uint32_t face_id, int32_t year, int32_t month, int32_t day) {
    report({Fact::Kind::date, face_id, double(year), double(month), double(day), 0, {}});
}

// A uint32 window id fits exactly in the double.
void view_remade(uint32_t face_id, uint32_t window) { report({Fact::Kind::remade, face_id, double(window), 0, 0, 0, {}}); }

// The id is released at once rather than reported, so it takes effect even while facts are held.
void view_gone(uint32_t face_id) { face_id_release(face_id); }

// Written at once, not reported. When the face already holds a string, that string's series is
// reset and refilled; otherwise a new string sized to the text is made.
void text_read_back(const Cell* face, std::u32string_view text) {
    Cell* s = stack_push();
    const Cell* old = face_field(face, FACE_TEXT);
    if (old && cell_is(old, T_STRING)) {
        *s = *old;
        string_reset(s);
    } else {
        string_make(s, uint32_t(text.size()));
    }
    for (char32_t c : text) string_append_codepoint(s, uint32_t(c));
    if (Cell* f = face_field(face, FACE_TEXT)) *f = *s;
    // The stack top is set back to s, so the string's cell stays pushed after the return.
    vstack.top = s;
}

}  // namespace tev::view
