#pragma once
// The files of make_series.py (a dcmmkdir series and its DICOMDIR in two encodings), made once
// per test program, and what a test needs of the tools that made and check them.
#include "support/testsupport.h"

namespace vltagtest {

inline const vltest::ScriptFixtures& SeriesFixtures()
{
    static vltest::ScriptFixtures f("tests/tagedit/make_series.py");
    return f;
}

inline QStringList SeriesNames()
{
    QStringList names;
    for (int n = 0; n < 10; ++n) names << QStringLiteral("IMG%1").arg(n);
    return names;
}

}  // namespace vltagtest

#define REQUIRE_SERIES_FIXTURES()                              \
    do {                                                       \
        VL_REQUIRE_PYDICOM();                                  \
        for (const char* tool : {"dcmconv", "dcmcjpeg", "dcmmkdir", "dcmdump", "dciodvfy", "dcdirdmp"}) \
            VL_REQUIRE_TOOL(tool);                             \
        ASSERT_TRUE(vltagtest::SeriesFixtures().made());       \
    } while (0)
