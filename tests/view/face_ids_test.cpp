// Face ids: what a back end names a face by. An id answers its face until
// the face's view goes, never another face after that (even once its entry
// holds one), and an event keeps the faces its ids named when it came.
#include <gtest/gtest.h>
#include "datatypes/event.h"
#include "interpreter/interpreter.h"
#include "runtime/memory.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"
#include "view/backend.h"
#include "view/face_ids.h"
#include "view/headless/headless.h"

namespace tev {
namespace {

bool same_object(const Cell* a, const Cell* b) {
    return cell_is(a, T_OBJECT) && cell_is(b, T_OBJECT) && object_context(a) == object_context(b);
}

TEST(FaceIds, AnIdNamesItsFaceUntilReleasedAndNeverAnotherAfter) {
    test_evaluator_start();
    Cell* a = stack_push_copy(test_eval("make object! [n: 1]"));
    Cell* b = stack_push_copy(test_eval("make object! [n: 2]"));
    uint32_t held = view::face_ids_held();
    uint32_t ia = view::face_id_bind(a);
    ASSERT_NE(ia, 0u);
    EXPECT_EQ(view::face_id_bind(a), ia);  // one id a face
    EXPECT_EQ(view::face_id_of(a), ia);
    EXPECT_EQ(view::face_id_of(b), 0u);
    EXPECT_EQ(view::face_ids_held(), held + 1);
    // The table is a root: its faces survive a collection, and their ids with them.
    // A collection may renumber the face's node: the face still finds its id.
    gc_collect();
    Cell out;
    ASSERT_TRUE(view::face_of_id(ia, &out));
    EXPECT_TRUE(same_object(&out, a));
    EXPECT_EQ(view::face_id_of(a), ia);
    view::face_id_release(ia);
    view::face_id_release(ia);  // twice: the second finds nothing
    EXPECT_EQ(view::face_ids_held(), held);
    EXPECT_FALSE(view::face_id_held(ia));
    EXPECT_EQ(view::face_id_of(a), 0u);
    // b takes the freed entry: the old id still answers nothing.
    uint32_t ib = view::face_id_bind(b);
    EXPECT_NE(ib, ia);
    Cell none{T_NONE, 0, 0, 0};
    out = none;
    EXPECT_FALSE(view::face_of_id(ia, &out));
    EXPECT_TRUE(cell_is(&out, T_NONE));
    EXPECT_FALSE(view::face_of_id(0, &out));
    // A report about a gone id writes nothing.
    test_eval("gone: make face! [offset: 1x2]");
    Cell* gone = stack_push_copy(test_eval("gone"));
    uint32_t ig = view::face_id_bind(gone);
    view::face_id_release(ig);
    view::face_moved(ig, 50, 60);
    EXPECT_TRUE(cell_is(test_eval("gone/offset = 1x2"), T_LOGIC) && get_logic(test_eval("gone/offset = 1x2")));
    view::face_id_release(ib);
    vstack.top = a;
}

// A window's events name it by id; a handler that unviews it still reads
// the face from the event, as from any event kept after its view went.
TEST(FaceIds, AnEventReadsItsFacesAfterTheirViewsWent) {
    test_evaluator_start();
    const view::Backend* before = &view::backend();
    view::select_backend(view::headless::backend_table());
    view::headless::reset();
    test_eval("win: make face! [type: 'window size: 100x100 offset: 0x0] "
              "win/state: reduce [system/view/platform/make-view win system/view/platform/make-null-handle 0 none false]");
    Cell* win = stack_push_copy(test_eval("win"));
    uint32_t id = view::face_id_of(win);
    ASSERT_NE(id, 0u);
    view::NativeEvent e;
    e.type = EVT_CLOSE;
    e.face = e.window = id;
    uint32_t record = view::record_event(e);
    test_eval("system/view/platform/destroy-view win false");
    EXPECT_FALSE(view::face_id_held(id));
    Cell ev, out;
    event_make_live(&ev, EVT_CLOSE, record, 0);
    event_field(&ev, EVFIELD_FACE, &out);
    EXPECT_TRUE(same_object(&out, win));
    event_field(&ev, EVFIELD_WINDOW, &out);
    EXPECT_TRUE(same_object(&out, win));
    // An event made after names nothing.
    event_make_live(&ev, EVT_CLOSE, view::record_event(e), 0);
    event_field(&ev, EVFIELD_FACE, &out);
    EXPECT_TRUE(cell_is(&out, T_NONE));
    view::headless::reset();
    view::select_backend(before);
    vstack.top = win;
}

}  // namespace
}  // namespace tev
