// A test fixture for tests that put a recording back end of their own in the
// platform's place: the platform comes back as it was (the test runner gives
// the value stack back).
#pragma once
#include <gtest/gtest.h>
#include "tests/interpreter/reader.h"
#include "view/backend.h"

namespace tev {

class RecordingBackendTest : public ::testing::Test {
protected:
    void use_backend(const view::Backend& recording) {
        test_evaluator_start();
        before_ = &view::backend();
        view::select_backend(&recording);
    }
    void TearDown() override { view::select_backend(before_); }

private:
    const view::Backend* before_ = nullptr;
};

}  // namespace tev
