// Unit-test entry: starts the runtime as the program does (runtime_init on the
// big-stack thread, under the top-level catch), then runs every test.
#include <gtest/gtest.h>
#include <string>
#include "os/os.h"
#include "runtime/value_stack.h"
#include "startup/boot_image.h"
#include "startup/startup.h"

namespace {

// Every test gets back the value stack the test before it found. test_eval
// leaves each answer on it: a suite's leftovers would leave later tests less
// stack to recurse in, and keep values alive that a test counting what is in
// use expects to be collected, so results would depend on which tests ran
// before. Only lowered, never raised: the cells above the top are not values.
class ValueStackRestorer : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { mark_ = tev::vstack.top; }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (mark_ && tev::vstack.top > mark_) tev::vstack.top = mark_;
    }
    tev::Cell* mark_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests re-run this program: safe with the interpreter's own thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A death test's run checks how a fault ends the process, not the
    // collector: under the torture mode its start-up alone (the library's,
    // collected at every allocation) would cost as much as a test shard.
#if GTEST_HAS_DEATH_TEST
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) tev::os::set_env("TEV_GC_TORTURE", "0");
#endif
#ifdef _WIN32
    // The Windows tests keep the screenshots they take for review under
    // screens/ beside this program, in the build tree, wherever it was
    // started from: never as stray files in a source tree.
    std::string self = argv[0];
    if (size_t cut = self.find_last_of("\\/"); cut != std::string::npos) tev::os::set_current_dir(self.substr(0, cut));
#endif
    // A fatal report must never wait for a click on a message box.
    tev::os::set_env("TEV_REPORT_TO_STDERR", "1");
    // Tests run with the collector on, as scripts do after boot, so that
    // TEV_GC_TORTURE=1 collects at every allocation they make.
    // The GUI engine is made first, on the platform start-up chose, as a
    // script's first use of it would: tests that switch platforms for their
    // duration must not be the ones that start it.
    return tev::startup_for_tests(argc, argv, [] {
        tev::boot_gui_make();
        ::testing::UnitTest::GetInstance()->listeners().Append(new ValueStackRestorer);
        return RUN_ALL_TESTS();
    });
}
