// Facts a back end reports while it makes or updates views, held until the
// view routine that called it writes them into the faces.
#include "view/view_reports.h"
#include <cmath>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/date.h"
#include "datatypes/handle.h"
#include "view/backend.h"
#include "view/face_model.h"

namespace tev::view {

namespace {

struct Fact {
    enum class Kind : uint8_t { selected, shown, size, date, remade } kind;
    uint32_t window;
    double a = 0, b = 0, c = 0;
};

// Rarely more than one fact an entry: a small vector kept between calls.
std::vector<Fact>& pending() {
    static std::vector<Fact> facts;
    return facts;
}

void write(const Cell* face, const Fact& f) {
    switch (f.kind) {
    case Fact::Kind::selected:
        if (Cell* sel = face_field(face, FACE_SELECTED)) set_integer(sel, int32_t(f.a));
        break;
    case Fact::Kind::shown:
        if (Cell* v = face_field(face, FACE_VISIBLE_Q)) set_logic(v, f.a != 0);
        break;
    case Fact::Kind::size: {
        // A pair! size takes the nearest whole units, a point the exact ones.
        const Cell* size = face_field(face, FACE_SIZE);
        bool pair = size && cell_is(size, T_PAIR);
        write_face_point(face, FACE_SIZE, pair ? std::floor(f.a + 0.5) : f.a, pair ? std::floor(f.b + 0.5) : f.b, false);
        break;
    }
    case Fact::Kind::remade: {
        Cell state;
        if (face_state(face, &state) && block_length(&state) >= 1)
            handle_make_cell(block_at(&state, 0), uint32_t(f.a), HANDLE_WINDOW);
        break;
    }
    case Fact::Kind::date:
        if (Cell* data = face_field(face, FACE_DATA))
            date_make_cell(data, int32_t(f.a), int32_t(f.b), int32_t(f.c), 0, 0, 0, false);
        break;
    }
}

}  // namespace

void selected_reported(uint32_t window, int32_t selected) {
    pending().push_back({Fact::Kind::selected, window, double(selected)});
}

void shown_reported(uint32_t window, bool visible) { pending().push_back({Fact::Kind::shown, window, visible ? 1.0 : 0.0}); }

void size_reported(uint32_t window, double width, double height) {
    pending().push_back({Fact::Kind::size, window, width, height});
}

void date_reported(uint32_t window, int32_t year, int32_t month, int32_t day) {
    pending().push_back({Fact::Kind::date, window, double(year), double(month), double(day)});
}

void remade_reported(uint32_t window, uint32_t fresh) { pending().push_back({Fact::Kind::remade, window, double(fresh)}); }

void write_reported(const Cell* face, uint32_t window) {
    for (const Fact& f : pending())
        if (f.window == window && window) write(face, f);
}

void drop_reported() { pending().clear(); }

}  // namespace tev::view
