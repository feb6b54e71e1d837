#pragma once
// A suite of the program's document tests: files the suite makes once in a folder of its own,
// and for each test a profile and options record of its own (never written back) and a loaded
// main frame. Suite derives from MainFrameSuite<Suite> and gives
//   static bool MakeFiles(const vltest::ScratchDir& dir, std::string& error);  // false: failed
//   static void RequireTools();   // the tools the files need, asked for when they were not made
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "app/base/profile.h"
#include "app/base/useroptions.h"
#include "app/mainframe.h"
#include "app/varlodicomapp.h"
#include "support/testprofile.h"
#include "support/testsupport.h"

namespace vltest {

template <class Suite>
class MainFrameSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new ScratchDir;
        s_error.clear();
        s_ready = Suite::MakeFiles(*s_dir, s_error);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!s_ready) {
            Suite::RequireTools();
            if (IsSkipped() || HasFatalFailure())
                return;
            FAIL() << "the fixtures could not be made: " << s_error;
        }
        vltest::UseTestProfile(m_dir);
        m_main = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_main->LoadFrame());
    }
    // Derived suites release what they made over the frame first.
    void TearDown() override
    {
        m_main.reset();
        vltest::DropTestProfile();
    }

    static inline ScratchDir* s_dir = nullptr;
    static inline bool s_ready = false;
    static inline std::string s_error;
    ScratchDir m_dir;
    std::unique_ptr<CMainFrame> m_main;
};

}  // namespace vltest
