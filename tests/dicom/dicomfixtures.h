#pragma once
// Fixtures made at test time with pydicom and dcmtk, and the element lists of
// dcmdump and of our parser in one comparable form.
#include "dicom/dicomheader.h"
#include "support/testsupport.h"
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <string>
#include <vector>

namespace vlfix {

struct Row {
    int depth = 0;
    uint16_t group = 0;
    uint16_t element = 0;
    QString vr;       // empty where it is not compared
    QString length;   // decimal, or "u/l" for undefined
    bool operator==(const Row& o) const
    {
        return depth == o.depth && group == o.group && element == o.element && vr == o.vr && length == o.length;
    }
};

inline std::string ToString(const std::vector<Row>& rows)
{
    std::string s;
    for (const Row& r : rows)
        s += std::string(size_t(r.depth) * 2, ' ')
           + QString::asprintf("(%04x,%04x) %s %s\n", r.group, r.element, qPrintable(r.vr.isEmpty() ? "--" : r.vr),
                               qPrintable(r.length))
                 .toStdString();
    return s;
}

inline QString FixtureScript() { return vltest::SourceDir() + "/tests/data/make_dicom_fixture.py"; }

// pydicom fixture; false when the script fails.
inline bool MakeFixture(const QString& out, const QStringList& args = {})
{
    const vltest::ToolResult r = vltest::RunTool("/usr/bin/python3", QStringList{FixtureScript(), out} + args);
    if (r.exitCode != 0)
        ADD_FAILURE() << "fixture script failed: " << r.err.toStdString();
    return r.exitCode == 0;
}

inline bool RunOk(const QString& program, const QStringList& args)
{
    const vltest::ToolResult r = vltest::RunTool(program, args);
    if (r.exitCode != 0)
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString() << ": " << r.err.toStdString();
    return r.exitCode == 0;
}

// dcmdump's element list; delimitation items are left out, VRs only kept when
// keepVR is set (items never have a comparable VR). extra: further dcmdump
// options (-td to detect the data set's encoding, +E for a damaged file).
inline std::vector<Row> DcmdumpRows(const QString& path, bool keepVR, bool* ok = nullptr,
                                    const QStringList& extra = {})
{
    const vltest::ToolResult r = vltest::RunTool("dcmdump", QStringList{"-q", "+L", "-M"} + extra + QStringList{path});
    if (ok)
        *ok = r.exitCode == 0;
    std::vector<Row> rows;
    static const QRegularExpression line(
        R"(^( *)\(([0-9a-fA-F]{4}),([0-9a-fA-F]{4})\) (\S\S) .*#\s*(u/l|\d+),)");
    for (const QByteArray& raw : r.out.split('\n')) {
        const QString text = QString::fromLatin1(raw);
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            continue;
        Row row;
        row.depth = int(m.captured(1).size() / 2);
        row.group = uint16_t(m.captured(2).toUShort(nullptr, 16));
        row.element = uint16_t(m.captured(3).toUShort(nullptr, 16));
        if (row.group == 0xFFFE && (row.element == 0xE00D || row.element == 0xE0DD))
            continue;
        if (keepVR && row.group != 0xFFFE)
            row.vr = m.captured(4) == QLatin1String("up") ? QStringLiteral("UL") : m.captured(4);   // dcmtk's offsets
        row.length = m.captured(5);
        rows.push_back(row);
    }
    return rows;
}

inline void AddRows(std::vector<Row>& rows, const CDicomTag* t, int depth, bool keepVR)
{
    if (!t)
        return;
    Row row;
    row.depth = depth;
    row.group = t->m_nGroup;
    row.element = t->m_nElement;
    if (keepVR && t->m_nGroup != 0xFFFE)
        row.vr = t->GetVR();
    const uint32_t length = t->GetFileValueLength();
    row.length = length == CTagData::kUndefinedLength ? QStringLiteral("u/l") : QString::number(length);
    rows.push_back(row);
    for (const CDicomTag* child : t->m_Items)
        AddRows(rows, child, depth + 1, keepVR);
}

inline std::vector<Row> OurRows(const CDicomHeader& h, bool keepVR)
{
    std::vector<Row> rows;
    for (const CDicomTag* t : h)
        AddRows(rows, t, 0, keepVR);
    return rows;
}

// Rows before the first top-level (7FE0,0010).
inline std::vector<Row> BeforePixelData(const std::vector<Row>& rows)
{
    std::vector<Row> out;
    for (const Row& r : rows) {
        if (r.depth == 0 && r.group == 0x7FE0 && r.element == 0x0010)
            break;
        out.push_back(r);
    }
    return out;
}

}  // namespace vlfix
