#pragma once
// A test suite whose files one python script makes once, in a scratch folder, before its
// first test. The suite names its script: static const char* Script().
#include "support/testsupport.h"
#include <gtest/gtest.h>
#include <string>

namespace vltest {

template <typename Suite>
class PythonFixtureSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new ScratchDir;
        const ToolResult r = RunPython(Suite::Script(), {s_dir->path()});
        s_ready = r.exitCode == 0;
        s_error = r.err.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // Without the files a test fails, naming pydicom or numpy when one of them is what lacks.
    // A suite's own SetUp calls this first and returns on a failure.
    void SetUp() override
    {
        if (!s_ready) {
            VL_REQUIRE_PYDICOM();
            FAIL() << "the fixtures could not be made: " << s_error;
        }
    }
    bool FixturesMissing() const { return HasFatalFailure() || IsSkipped(); }

    static inline ScratchDir* s_dir = nullptr;
    static inline bool s_ready = false;
    static inline std::string s_error;
};

}  // namespace vltest
