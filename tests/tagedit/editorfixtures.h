#pragma once
// What the File Editor and sequence editor tests share: the files of make_fixtures.py (made
// once per test program) and the scripted answers of the fake factory.
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

#include "support/testsupport.h"
#include "tagedit/fakefactory.h"

namespace vltagtest {

inline const vltest::ScriptFixtures& EditorFixtures()
{
    static vltest::ScriptFixtures f("tests/tagedit/make_fixtures.py");
    return f;
}

// A value dialog that is accepted with text.
inline std::function<TagValueAnswer(TagValueDialog, CDicomTag*, const QString&)> Answer(const QString& text)
{
    return [text](TagValueDialog, CDicomTag*, const QString&) {
        TagValueAnswer a;
        a.accepted = true;
        a.text = text;
        return a;
    };
}

// Insert Tag answered with that tag and VR.
inline std::function<bool(uint16_t*, uint16_t*, QString*)> InsertAnswer(uint16_t group, uint16_t element,
                                                                        const char* vr)
{
    return [=](uint16_t* g, uint16_t* e, QString* v) {
        *g = group;
        *e = element;
        *v = QString::fromLatin1(vr);
        return true;
    };
}

// The widget as it is drawn, saved under VL_SCREENSHOT_DIR when that is set.
inline void SaveScreenshot(QWidget* w, const char* name)
{
    const QImage shot = w->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    const QByteArray dir = qgetenv("VL_SCREENSHOT_DIR");
    if (!dir.isEmpty()) shot.save(QString::fromLocal8Bit(dir) + '/' + QString::fromLatin1(name));
}

inline std::function<bool(const QString&)> Yes()
{
    return [](const QString&) { return true; };
}

}  // namespace vltagtest

#define REQUIRE_EDITOR_FIXTURES()                          \
    do {                                                   \
        VL_REQUIRE_PYDICOM();                              \
        VL_REQUIRE_TOOL("dcmconv");                        \
        VL_REQUIRE_TOOL("dcmcjpeg");                       \
        ASSERT_TRUE(vltagtest::EditorFixtures().made());   \
    } while (0)
