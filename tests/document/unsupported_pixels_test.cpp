// DICOM files whose frames cannot be built (32-bit and 1-bit grey, 16-bit RGB,
// JPEG-LS by gdcmconv, HTJ2K, a JPEG fragment of garbage; written by
// tests/data/make_unsupported_pixels.py) open no document: one message naming
// what is not supported, whole-decode and on-demand alike, single files and
// series. Their headers still read.
#include "dicom/dicomfile.h"
#include "document/imageset.h"
#include "document/messagehost.h"
#include "document/varlodicomdoc.h"
#include "imaging/mcimage.h"
#include "support/testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <iterator>

using namespace vltest;

namespace {

using Host = doctest::MessageHost;
using doctest::HostScope;

const char* const kUnsupported[] = {"grey32.dcm", "bit1.dcm", "rgb16.dcm", "jpegls.dcm", "jpegbad.dcm", "htj2k.dcm"};

class UnsupportedPixels : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new ScratchDir;
        if (RunPython("import pydicom, numpy").exitCode != 0 || !HaveTool("gdcmconv"))
            return;
        const ToolResult r =
            RunTool("/usr/bin/python3", {SourceDir() + "/tests/data/make_unsupported_pixels.py", s_dir->path()}, 120000);
        if (r.exitCode != 0) {
            ADD_FAILURE() << r.err.constData();
            return;
        }
        QFile cases(s_dir->file("cases.json"));
        if (!cases.open(QIODevice::ReadOnly))
            return;
        for (const QJsonValue& v : QJsonDocument::fromJson(cases.readAll()).array())
            s_reasons[v["file"].toString()] = v["reason"].toString();
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (s_reasons.size() != int(std::size(kUnsupported)))
            GTEST_SKIP() << "pydicom, numpy and gdcmconv are needed for the fixtures";
    }
    static QString File(const QString& name) { return s_dir->file(name); }
    static QString Message(const QString& name)
    {
        return QStringLiteral("The pixel data of this file cannot be shown: %1.    ").arg(s_reasons.value(name));
    }

    static ScratchDir* s_dir;
    static QMap<QString, QString> s_reasons;
};
ScratchDir* UnsupportedPixels::s_dir = nullptr;
QMap<QString, QString> UnsupportedPixels::s_reasons;

}  // namespace

TEST_F(UnsupportedPixels, EachFileGivesOneMessageAndNoDocument)
{
    for (const bool onDemand : {false, true}) {
        for (const char* name : kUnsupported) {
            SCOPED_TRACE(std::string(name) + (onDemand ? " on demand" : " whole"));
            Host host;
            host.memoryMB = onDemand ? 0.0 : 1.0e9;
            HostScope scope(&host);
            CVarloDICOMDoc doc;
            EXPECT_FALSE(doc.OnOpenDocument(File(name)));
            EXPECT_EQ(host.messages, QStringList{Message(name)});
            EXPECT_EQ(CVarloDICOMDoc::LastReportedOpenFailure(), File(name));
            EXPECT_EQ(doc.GetFrameCount(), 0);
            EXPECT_TRUE(doc.GetPathName().isEmpty());
            // File information and the header views read the header alone.
            CDicomHeader header;
            EXPECT_TRUE(header.ReadHeaderOnly(File(name)));
        }
    }
    // A file that opens leaves no refusal behind.
    Host host;
    HostScope scope(&host);
    CVarloDICOMDoc doc;
    EXPECT_TRUE(doc.OnOpenDocument(File("good.dcm")));
    EXPECT_TRUE(CVarloDICOMDoc::LastReportedOpenFailure().isEmpty());
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
}

TEST_F(UnsupportedPixels, SeriesOpensItsDecodableFilesOrRefusesWithTheFirstReason)
{
    QStringList all;
    for (const char* name : kUnsupported)
        all << File(name);
    for (const bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "on demand" : "whole");
        {
            Host host;
            host.memoryMB = onDemand ? 0.0 : 1.0e9;
            HostScope scope(&host);
            MCImageSet set;
            EXPECT_FALSE(set.LoadSeriesFiles(all));
            EXPECT_EQ(host.messages, QStringList{Message(kUnsupported[0])});
            EXPECT_EQ(set.GetFrameCount(), 0u);
            EXPECT_EQ(set.GetFileCount(), 0u);
        }
        {
            Host host;
            host.memoryMB = onDemand ? 0.0 : 1.0e9;
            HostScope scope(&host);
            MCImageSet set;
            ASSERT_TRUE(set.LoadSeriesFiles(QStringList(all) << File("good.dcm")));
            EXPECT_EQ(set.m_bLargeDataset, onDemand);
            EXPECT_EQ(set.GetFileCount(), 1u);
            ASSERT_EQ(set.GetFrameCount(), 1u);
            const MCImage* image = set.GetFrameImageAt(0);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->GetWidth(), 8u);
            // The files left out are counted as not read.
            EXPECT_EQ(host.messages,
                      QStringList{QStringLiteral("%1 file(s) not found    ").arg(std::size(kUnsupported))});
        }
    }
}
