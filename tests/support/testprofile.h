#pragma once
// A test's own settings: a profile in its scratch folder installed in the application shell and
// an options record read from it that is never written back, so that what one test sets reaches
// no other test and never the user's profile.
#include "support/testsupport.h"

namespace vltest {

// Installs folder/profile.ini as the shell's profile and a fresh options record over it.
void UseTestProfile(const ScratchDir& folder);
// Deletes the options record UseTestProfile made (the profile stays until the next one).
void DropTestProfile();

// The same for a scope.
class TestProfile {
public:
    explicit TestProfile(const ScratchDir& folder) { UseTestProfile(folder); }
    ~TestProfile() { DropTestProfile(); }
    TestProfile(const TestProfile&) = delete;
    TestProfile& operator=(const TestProfile&) = delete;
};

}  // namespace vltest
