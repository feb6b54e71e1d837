#pragma once
// The shell state a main frame test runs in: a profile and data folder of the test's own, the
// options record (never written back) and the application's tool commands.
#include <gtest/gtest.h>
#include <memory>

#include "app/base/commandregistry.h"
#include "app/base/profile.h"
#include "app/toolcommands.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "support/testsupport.h"
#include "support/testprofile.h"

namespace apptest {

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vltest::UseTestProfile(m_dir);
        VLRegisterToolCommands(VLAppCommands());
        theApp.m_nCurrentTool = 1;
        m_savedDataFolder = theApp.m_strDataFolder;
        theApp.m_strDataFolder = m_dir.path() + '/';
    }
    // Derived fixtures destroy their frames first.
    void TearDown() override
    {
        theApp.m_strDataFolder = m_savedDataFolder;
        vltest::DropTestProfile();
    }

    vltest::ScratchDir m_dir;

private:
    QString m_savedDataFolder;
};

}  // namespace apptest
