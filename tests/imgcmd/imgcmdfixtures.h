/*
 * Supplies a suite with the text of its Python fixture script and with paths into the suite's
 * shared folder.
 */
#pragma once
// The suites over the files of tests/data/make_imgcmd_fixtures.py, made once per suite.
#include "support/pythonsuite.h"
#include "support/testsupport.h"

#include <QByteArray>
#include <QString>

template <typename Suite>
class ImgCmdFixtureSuite : public vltest::PythonFixtureSuite<Suite> {
public:
    static const char* Script()
    {
        // Static storage keeps the bytes alive, so the returned pointer stays valid after the
        // call.
        static const QByteArray script =
            vltest::ReadFileBytes(vltest::SourceDir() + "/tests/data/make_imgcmd_fixtures.py");
        return script.constData();
    }

protected:
    static QString File(const char* name) { return ImgCmdFixtureSuite::s_dir->file(QString::fromLatin1(name)); }
};
