#pragma once
// Shared setup of the anonymization tests: a fresh profile and a prompt that records every
// question and message instead of showing it.
#include <QString>
#include <QStringList>
#include <memory>

#include "app/base/appshell.h"
#include "app/base/profile.h"
#include "batch/anonprompt.h"
#include "batch/anonswitches.h"
#include "support/testsupport.h"

namespace anontest {

class RecordingPrompt : public MCAnonPrompt {
public:
    void Attention() override { shown << QStringLiteral("Attention"); }
    void AttentionBurnedIn(const QString& fileName) override { shown << QStringLiteral("BurnedIn:") + fileName; }
    void Error(const QString& text) override { shown << QStringLiteral("Error:") + text; }
    void Information(const QString& text) override { shown << QStringLiteral("Information:") + text; }
    bool Question(const QString& text) override
    {
        shown << QStringLiteral("Question:") + text;
        return answer;
    }
    bool ChooseOutputFile(const QString& suggested, QString& chosen) override
    {
        shown << QStringLiteral("Choose:") + suggested;
        chosen = output;
        return !output.isEmpty();
    }
    QStringList shown;
    bool answer = true;
    QString output;   // the file chosen; empty: Cancel
};

// A fresh profile in a scratch folder and the recording prompt, for the object's life.
class Scope {
public:
    Scope()
    {
        AppShell().UseProfile(std::make_unique<MCProfile>(dir.file(QStringLiteral("profile.ini"))));
        SetAnonPrompt(&prompt);
    }
    ~Scope() { SetAnonPrompt(nullptr); }
    void Set(const char* key, int value)
    {
        AppShell().GetProfile().WriteProfileInt(QLatin1String(vlanon::kSection), QLatin1String(key), value);
    }
    int Get(const char* key, int missing = -1) const
    {
        return AppShell().GetProfile().GetProfileInt(QLatin1String(vlanon::kSection), QLatin1String(key), missing);
    }
    vltest::ScratchDir dir;
    RecordingPrompt prompt;
};

// One data set in every encoding the program writes (tests/data/make_anon_fixtures.py), made
// once per test program.
inline const vltest::ScriptFixtures& EncodingFixtures()
{
    static vltest::ScriptFixtures f("tests/data/make_anon_fixtures.py");
    return f;
}

#define REQUIRE_ANON_ENCODINGS()                     \
    do {                                             \
        VL_REQUIRE_PYDICOM();                        \
        VL_REQUIRE_TOOL("dcmconv");                  \
        VL_REQUIRE_TOOL("dcmcrle");                  \
        VL_REQUIRE_TOOL("dcmdump");                  \
        ASSERT_TRUE(anontest::EncodingFixtures().made()); \
    } while (0)

}  // namespace anontest
