// A camera face as its view reads it (`selected`) and what the view reports
// back into it: the devices found, the stream's ratio, a frame as `image`.
// A collection forced before each read shows the face is held while the
// reports allocate.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/image.h"
#include "datatypes/string.h"
#include "interpreter/interpreter.h"
#include "runtime/context_table.h"
#include "runtime/memory.h"
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"
#include "view/camera_facts.h"
#include "view/face_ids.h"
#include "view/face_model.h"

namespace tev {
namespace {

using namespace view;

Cell* camera_face(const char* extra = "") {
    std::string spec = std::string("make face! [type: 'camera ratio: 0.0 ") + extra + "]";
    return stack_push_copy(test_eval(spec.c_str()));
}

TEST(CameraFacts, SelectedIsADeviceNoneOrLeftAlone) {
    test_evaluator_start();
    StackScope scope;
    using Kind = CameraSelection::Kind;
    struct Row {
        const char* selected;
        Kind kind;
        int64_t index;
    } rows[] = {
        {"1", Kind::device, 0},
        {"3", Kind::device, 2},
        {"0", Kind::device, -1},  // refused by the device check, not here
        {"-2147483648", Kind::device, int64_t(INT32_MIN) - 1},
        {"none", Kind::none, 0},
        {"1.0", Kind::other, 0},
        {"\"1\"", Kind::other, 0},
        {"[1]", Kind::other, 0},
    };
    for (const Row& r : rows) {
        std::string extra = std::string("selected: ") + r.selected;
        CameraSelection s = camera_selection_of(camera_face(extra.c_str()));
        EXPECT_EQ(int(s.kind), int(r.kind)) << r.selected;
        if (r.kind == Kind::device) {
            EXPECT_EQ(s.index, r.index) << r.selected;
        }
    }
    EXPECT_EQ(int(camera_selection_of(test_eval("12")).kind), int(Kind::other));
}

TEST(CameraFacts, DevicesFoundBecomeDataInOrder) {
    test_evaluator_start();
    StackScope scope;
    Cell* face = camera_face("data: [old]");
    std::vector<std::u32string> names;
    for (int i = 0; i < 12; ++i) names.push_back(U"cam " + std::u32string(1, char32_t(U'a' + i)));
    names.push_back(U"Kamera \u00fc \U0001F600");
    camera_devices_found(face, names);
    gc_collect();
    const Cell* data = face_field(face, FACE_DATA);
    ASSERT_TRUE(data && cell_is(data, T_BLOCK));
    ASSERT_EQ(block_length(data), 13u);
    EXPECT_EQ(string_to_utf8(block_at(data, 0)), "cam a");
    EXPECT_EQ(string_to_utf8(block_at(data, 11)), "cam l");
    EXPECT_EQ(string_to_utf8(block_at(data, 12)), "Kamera \xc3\xbc \xf0\x9f\x98\x80");
    camera_devices_found(face, {});
    data = face_field(face, FACE_DATA);
    ASSERT_TRUE(data && cell_is(data, T_BLOCK));
    EXPECT_EQ(block_length(data), 0u);
}

TEST(CameraFacts, RatioGoesOnlyIntoAFloat) {
    test_evaluator_start();
    StackScope scope;
    Cell* face = camera_face();
    camera_ratio_found(face, 4.0 / 3.0);
    Cell* ratio = face_extra_named(face, "ratio");
    ASSERT_TRUE(ratio && cell_is(ratio, T_FLOAT));
    EXPECT_DOUBLE_EQ(get_float(ratio), 4.0 / 3.0);
    set_none(ratio);  // a script that set it otherwise keeps its value
    camera_ratio_found(face, 2.0);
    EXPECT_TRUE(cell_is(face_extra_named(face, "ratio"), T_NONE));
    Cell* plain = stack_push_copy(test_eval("make face! [type: 'camera]"));
    camera_ratio_found(plain, 2.0);  // no `ratio` at all: nothing to write
    EXPECT_EQ(face_extra_named(plain, "ratio"), nullptr);
}

// A back end names the camera by its view's id: the reports reach that
// face, and nothing once the id has gone.
TEST(CameraFacts, ReportsByIdReachTheFaceOfThatIdOnly) {
    test_evaluator_start();
    StackScope scope;
    Cell* face = camera_face("data: [old]");
    uint32_t id = face_id_bind(face);
    camera_devices_found(id, {U"cam"});
    camera_ratio_found(id, 2.0);
    gc_collect();
    const Cell* data = face_field(face, FACE_DATA);
    ASSERT_TRUE(data && cell_is(data, T_BLOCK));
    ASSERT_EQ(block_length(data), 1u);
    EXPECT_EQ(string_to_utf8(block_at(data, 0)), "cam");
    EXPECT_DOUBLE_EQ(get_float(face_extra_named(face, "ratio")), 2.0);
    face_id_release(id);
    camera_devices_found(id, {U"x", U"y"});
    camera_ratio_found(id, 3.0);
    EXPECT_EQ(block_length(face_field(face, FACE_DATA)), 1u);
    EXPECT_DOUBLE_EQ(get_float(face_extra_named(face, "ratio")), 2.0);
}

TEST(CameraFacts, AFrameBecomesTheImageOnlyWhenItIsNone) {
    test_evaluator_start();
    StackScope scope;
    CapturedImage frame;
    frame.width = 2;
    frame.height = 1;
    frame.opaque = true;
    frame.pixels = {0xFF030201u, 0xFF060504u};
    Cell* face = camera_face();
    ASSERT_TRUE(camera_frame_arrived(face, frame));
    gc_collect();
    const Cell* field = face_field(face, FACE_IMAGE);
    ASSERT_TRUE(field && cell_is(field, T_IMAGE));
    Cell* image = stack_push_copy(field);  // the face's fields move at the next allocation
    EXPECT_EQ(image_width(image), 2u);
    EXPECT_EQ(image_height(image), 1u);
    Cell word = word_from_cstring("cam-img*");
    word_set_value(&word, image);
    EXPECT_EQ(string_to_utf8(test_eval("mold/flat reduce [pick cam-img* 1 pick cam-img* 2]")), "[3.2.1.0 6.5.4.0]");
    // A frame not yet taken is not replaced, and an empty one is not taken.
    frame.pixels = {0xFF000000u, 0xFF000000u};
    EXPECT_FALSE(camera_frame_arrived(face, frame));
    EXPECT_EQ(string_to_utf8(test_eval("mold/flat reduce [pick cam-img* 1]")), "[3.2.1.0]");
    Cell* fresh = camera_face();
    EXPECT_FALSE(camera_frame_arrived(fresh, CapturedImage{}));
    EXPECT_TRUE(cell_is(face_field(fresh, FACE_IMAGE), T_NONE));
}

}  // namespace
}  // namespace tev
