// A test fixture for tests that put a recording back end of their own in the
// platform's place: the platform and the value stack come back as they were.
#pragma once
#include <gtest/gtest.h>
#include "runtime/value_stack.h"
#include "tests/interpreter/reader.h"
#include "view/backend.h"

namespace tev {

class RecordingBackendTest : public ::testing::Test {
protected:
    void use_backend(const view::Backend& recording) {
        test_evaluator_start();
        mark_ = vstack.top;
        before_ = &view::backend();
        view::select_backend(&recording);
    }
    void TearDown() override {
        view::select_backend(before_);
        // test_eval leaves each answer on the value stack: a suite that kept
        // them all left later tests less of it to recurse in.
        vstack.top = mark_;
    }

private:
    const view::Backend* before_ = nullptr;
    Cell* mark_ = nullptr;
};

}  // namespace tev
