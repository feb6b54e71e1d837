// "custwin.dat" against an independent writer and reader (python3 struct): the header checks,
// the misspelt preset, damaged and hostile counts, and a save that cannot replace the file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "app/windowpresets.h"
#include "support/testsupport.h"

using namespace vltest;

namespace {

// argv: path kind. Writes a presets file of the kind named.
const char* kWriter = R"PY(
import struct, sys
path, kind = sys.argv[1], sys.argv[2]
def rec(name, c, w):
    return name.ljust(256, b'\0')[:256] + struct.pack('<ii', c, w)
def head(n, version=2):
    return b'HALVENRUD' + b'CUSTWIN' + struct.pack('<ii', version, n)
two = rec(b'One', 10, 20) + rec(b'Two', -30, 40)
data = {
  'version1': head(2, 1) + two,
  'lang': head(3) + rec(b'CT - Lang', 1, 2) + rec(b'CT - Language', 3, 4) + rec(b'CT - Lang\0junk', 5, 6),
  'negative': head(-1) + two,
  'zero': head(0) + two,
  'truncated': head(3) + two + rec(b'Three', 1, 1)[:100],
  'huge': head(2**31 - 1) + two,
  'foreign': b'HALVENRUD' + b'CUSTOMS' + struct.pack('<ii', 2, 2) + two,
  'short': b'HALVENRUDCUST',
  'longname': head(1) + (b'x' * 256) + struct.pack('<ii', 7, 8),
  'ansi': head(1) + rec(b'Gr\xfc\xdfe \x80', 1, 2),
}[kind]
open(path, 'wb').write(data)
)PY";

// argv: path. Prints "name|centre|width" per record after "count".
const char* kReader = R"PY(
import struct, sys
b = open(sys.argv[1], 'rb').read()
assert b[:16] == b'HALVENRUDCUSTWIN', b[:16]
version, n = struct.unpack_from('<ii', b, 16)
assert version == 2 and len(b) == 24 + 264 * n, (version, n, len(b))
print(n)
for i in range(n):
    o = 24 + 264 * i
    name = b[o:o + 256]
    assert name[255] == 0 and set(name[name.index(b'\0'):]) == {0}
    c, w = struct.unpack_from('<ii', b, o + 256)
    print('%s|%d|%d' % (name[:name.index(b'\0')].decode('cp1252'), c, w))
)PY";

// Plain copy of the three values a test expects, so that the tables below can be written as brace
// lists.
struct Expected {
    QString name;
    int32_t centre, width;
};

// Compares in order, field by field. The size check comes first and returns from this helper on a
// mismatch, so the loop cannot index past the end of got. The caller goes on after such a failure,
// and kind tells which case it was.
void ExpectPresets(const std::vector<MCWindowPreset>& got, const std::vector<Expected>& want, const char* kind)
{
    ASSERT_EQ(got.size(), want.size()) << kind;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].m_strName, want[i].name) << kind << " #" << i;
        EXPECT_EQ(got[i].m_nCenter, want[i].centre) << kind << " #" << i;
        EXPECT_EQ(got[i].m_nWidth, want[i].width) << kind << " #" << i;
    }
}

// Drops root's right to ignore file permissions for the calling thread while it lives.
class NoPermissionOverride {
public:
    // Saves the thread's capability sets, then clears three bits in a copy. Only the effective set
    // is changed; the permitted set keeps the bits, which is what lets the destructor raise them
    // again. ok() is true only when both system calls succeeded.
    NoPermissionOverride()
    {
        // Version 3 of the interface describes 64 capabilities in two 32-bit halves, hence the
        // arrays of two. A pid of 0 means the calling thread.
        __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
        m_ok = syscall(SYS_capget, &head, m_saved) == 0;
        __user_cap_data_struct data[2] = {m_saved[0], m_saved[1]};
        // All three capability numbers are below 32, so their bits lie in the first half. Without
        // this step a test run as root could write into a folder of mode 0555.
        data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_ok = m_ok && syscall(SYS_capset, &head, data) == 0;
    }
    // Puts the saved sets back at the end of the enclosing block, also when an assertion leaves
    // that block early.
    ~NoPermissionOverride()
    {
        __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
        syscall(SYS_capset, &head, m_saved);
    }
    bool ok() const { return m_ok; }

private:
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};

}  // namespace

TEST(WindowPresetsFile, ReadsFixturesOfAnIndependentWriter)
{
    VL_REQUIRE_PYTHON("struct");
    ScratchDir dir;
    // The built-in presets are taken from the program itself and serve as the expected result
    // wherever a file is turned down as a whole.
    const std::vector<Expected> builtins = [] {
        std::vector<Expected> v;
        for (const MCWindowPreset& p : BuiltinWindowPresets()) v.push_back({p.m_strName, p.m_nCenter, p.m_nWidth});
        return v;
    }();
    ASSERT_EQ(builtins.size(), 9u);
    const std::vector<Expected> two{{"One", 10, 20}, {"Two", -30, 40}};
    struct Case {
        const char* kind;
        std::vector<Expected> want;
    };
    // A wrong version, a foreign signature, a 13-byte file and a count of 0 all give the
    // built-ins, but a negative count gives an empty list. The count is only an upper bound:
    // "truncated" claims 3 records with 100 of the third's 264 bytes present, and "huge" claims
    // 2147483647, yet both yield the two whole records. "CT - Lang" is corrected only as a whole
    // name up to its first zero byte, so "CT - Language" stays. A name filling all 256 bytes is
    // cut to 255 characters.
    const Case cases[] = {
        {"version1", builtins},
        {"lang", {{"CT - Lung", 1, 2}, {"CT - Language", 3, 4}, {"CT - Lung", 5, 6}}},
        {"negative", {}},
        {"zero", builtins},
        {"truncated", two},
        {"huge", two},
        {"foreign", builtins},
        {"short", builtins},
        {"longname", {{QString(255, 'x'), 7, 8}}},
        {"ansi", {{QString::fromUtf8("Grüße €"), 1, 2}}},
    };
    for (const Case& c : cases) {
        const QString path = dir.file(QString::fromLatin1(c.kind) + ".dat");
        const ToolResult r = RunPython(kWriter, {path, c.kind});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        ExpectPresets(LoadWindowPresetsFile(path), c.want, c.kind);
    }
    // No file of this name was written, so this is the path of a first start: the built-ins again.
    ExpectPresets(LoadWindowPresetsFile(dir.file("missing.dat")), builtins, "missing");
}

TEST(WindowPresetsFile, IndependentReaderReadsWhatWeWrite)
{
    VL_REQUIRE_PYTHON("struct");
    ScratchDir dir;
    const QString path = dir.file("custwin.dat");
    // Each preset strains one limit: a negative centre with a width beyond a signed 16-bit number,
    // two characters outside code page 1252, and a name longer than its 256-byte field.
    const std::vector<MCWindowPreset> presets{{"Wide", -1000, 40000},
                                              {QString::fromUtf8("Grüße 日本"), 1, 2},
                                              {QString(300, 'y'), 3, 4}};
    ASSERT_TRUE(SaveWindowPresetsFile(path, presets));
    const ToolResult r = RunPython(kReader, {path});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // The two characters without a code become one question mark each. Of the 300 characters 255
    // remain, because the last byte of the field is kept for the terminating zero. The script
    // itself also asserts the header, the file length and the zero fill behind each name.
    EXPECT_EQ(QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts),
              (QStringList{"3", "Wide|-1000|40000", QString::fromUtf8("Grüße ??|1|2"), QString(255, 'y') + "|3|4"}));
    // What we write reads back as kept (the long name as cut).
    ExpectPresets(LoadWindowPresetsFile(path),
                  {{"Wide", -1000, 40000}, {QString::fromUtf8("Grüße ??"), 1, 2}, {QString(255, 'y'), 3, 4}}, "ours");

    // No rows: count 0, so the next start gets the built-in presets again.
    ASSERT_TRUE(SaveWindowPresetsFile(path, {}));
    // Just the header: 9 + 7 bytes of signature and two 4-byte integers, with no record after it.
    EXPECT_EQ(QFile(path).size(), 24);
    EXPECT_EQ(LoadWindowPresetsFile(path).size(), 9u);
}

TEST(WindowPresetsFile, SaveIntoAReadOnlyFolderKeepsTheOldFile)
{
    ScratchDir dir;
    const QString folder = dir.file("data");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/custwin.dat";
    ASSERT_TRUE(SaveWindowPresetsFile(path, {{"Old", 1, 2}}));
    const QByteArray before = ReadFileBytes(path);
    // Mode 0555 takes away the right to create, rename or delete entries in the folder. The old
    // file's own mode is left as it was, so the save has to fail on the folder.
    ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // Declared outside the block so that the result can be checked once the capabilities are back.
    // It starts as true, the value that would fail the check.
    bool saved = true;
    {
        NoPermissionOverride guard;
        ASSERT_TRUE(guard.ok());
        saved = SaveWindowPresetsFile(path, {{"New", 3, 4}, {"Newer", 5, 6}});
    }
    // The folder is made writable again before the checks, so that its contents can be deleted
    // whatever they report.
    chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFileBytes(path), before);
    // Hidden files are listed too, so a temporary file left under a dot name would show up here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"custwin.dat"});
}
