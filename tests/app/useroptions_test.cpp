// The "UserOptions" section: defaults of an empty profile, load rules, write-back.
#include <QSettings>

#include "app/base/profile.h"
#include "app/base/useroptions.h"
#include "apptest.h"

namespace {

// Checks the options object against ini files in scratch folders: what it holds after loading, and
// what it writes back. Constructing MCUserOptions loads from the given MCProfile, KeyValues shows
// the current state as text, and destruction stores every key unless DiscardOnDestruction was
// called. The profile is declared before the options so that it is destroyed after them and can
// still take the write. The table of defaults serves both the check in memory and the check of the
// written file.
struct KeyDefault {
    const char* key;
    const char* value;
};

// Every key of the section in its order, with its default as written to the profile.
const KeyDefault kDefaults[] = {
    {"AutoClose", "0"}, {"AnonExports", "1"}, {"DAnnoColor", "65535"}, {"DDistColor", "65535"},
    {"DAngleColor", "65535"}, {"DROIColor", "65535"}, {"Style", "blue"}, {"DocBgColor2", "5263440"},
    {"DefAnnotations", "0"}, {"RulersOn", "0"},
    {"AnnoHeight", "12"}, {"AnnoWeight", "400"}, {"AnnoItalic", "0"}, {"AnnoUnderline", "0"},
    {"AnnoStrikeOut", "0"}, {"AnnoCharSet1", "0"}, {"AnnoCharFont", "Verdana"},
    {"MeasHeight", "12"}, {"MeasWeight", "400"}, {"MeasItalic", "0"}, {"MeasUnderline", "0"},
    {"MeasStrikeOut", "0"}, {"MeasCharSet1", "0"}, {"MeasCharFont", "Verdana"},
    {"LineWidth", "1"}, {"UseVfw", "0"}, {"VideoSource", "0"}, {"FontSizeType", "1"},
    {"FontSizeFactor", "40"}, {"OpenStudyDlg", "0"}, {"UpsideDown", "0"}, {"MiddleScroll", "2"},
    {"RightTool1", "4"}, {"MiddleTool1", "1"}, {"MiddleScroll1", "2"},
    {"RightTool2", "4"}, {"MiddleTool2", "0"}, {"MiddleScroll2", "2"},
    {"RightTool3", "0"}, {"MiddleTool3", "1"}, {"MiddleScroll3", "2"},
    {"SingleInstance", "1"}, {"CloseOldFiles", "0"}, {"UseSeriesTemplate", "0"}, {"SeriesTemplateFile", ""},
    {"UseDefaultWindow", "0"}, {"DefaultLevel", "0"}, {"DefaultWindow", "0"}, {"DefaultFitPolicy", "0"},
    {"DefaultRotation", "0"}, {"ShowDefaultAnnotations", "0"}, {"DefaultFlipping", "0"},
    {"ExtraWin1 Type", "1"}, {"Show ExtraWindow1", "0"}, {"ExtraWin2 Type", "1"}, {"Show ExtraWindow2", "0"},
    {"ExtraWin3 Type", "2"}, {"Show ExtraWindow3", "0"}, {"ExtraWin4 Type", "0"}, {"Show ExtraWindow4", "0"},
    {"Apply Processing To All", "0"}, {"Apply Selection To All", "0"}, {"Apply Window To All", "1"},
    {"Apply Annotations To All", "0"}, {"Apply Zoom To All", "1"}, {"Apply Palettes To All", "1"},
    {"Show Annotations In US", "0"}, {"UseExtDictionary", "0"}, {"ExtDictionaryFile", ""},
    {"Zoom Policy", "2"}, {"Paraxial Distance", "4"}, {"Paraxial Length", "100"},
    {"Print Header", "0"}, {"Header", ""}, {"Print Footer", "0"}, {"Footer", ""},
    {"Print Header Date", "0"}, {"Print Header PageNum", "0"}, {"Print Footer Date", "0"},
    {"Print Footer PageNum", "0"}, {"Use Asynchronous CStore", "1"}, {"Use Asynchronous CMove", "1"},
    {"Mouse Sensitivity", "50"}, {"Video Driver", "0"}, {"DB Folder", ""}, {"Net Folder", ""},
    {"Use Sizes In DICOMDIR", "1"},
};

// Writes raw INI text, as another program or an older version might have left it.
void WriteIni(const QString& path, const QByteArray& body)
{
    // The body is raw ini text, so spaces in key names have to be written as %20. A failed write
    // ends only this helper, not the test that called it.
    ASSERT_TRUE(vltest::WriteFileBytes(path, "[UserOptions]\n" + body));
}

}  // namespace

TEST(UserOptions, EmptyProfileGivesEveryDefaultInOrder)
{
    vltest::ScratchDir dir;
    // No file is created first, so every value has to come from the built-in defaults.
    MCProfile profile(dir.file("p.ini"));
    MCUserOptions options(profile);
    const auto values = options.KeyValues();
    // Must stop the test on a mismatch, because the loop uses the same index for kDefaults and a
    // longer list would read past its end.
    ASSERT_EQ(values.size(), static_cast<qsizetype>(std::size(kDefaults)));
    for (qsizetype i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].key, QString(kDefaults[i].key)) << "position " << i;
        EXPECT_EQ(values[i].value, QString(kDefaults[i].value)) << kDefaults[i].key;
    }
    // The same default as 5263440 in the table: 80 * 65536 + 80 * 256 + 80, with 80 being 0x50.
    EXPECT_EQ(options.m_crDocBgColor, 0x505050u);
    EXPECT_TRUE(options.m_bSingleInstance);
    // Without this the destructor would write the whole section at the end of the test.
    options.DiscardOnDestruction();
}

TEST(UserOptions, DestructionWritesEveryKeyReadableByQSettings)
{
    vltest::ScratchDir dir;
    const QString ini = dir.file("p.ini");
    {
        // The block makes both objects end, options first, so that the file is complete before
        // QSettings opens it.
        MCProfile profile(ini);
        MCUserOptions options(profile);
    }
    QSettings check(ini, QSettings::IniFormat);
    check.beginGroup("UserOptions");
    // The count catches extra keys, which the loop over the known ones would not notice.
    EXPECT_EQ(check.childKeys().size(), static_cast<qsizetype>(std::size(kDefaults)));
    for (const KeyDefault& k : kDefaults) {
        ASSERT_TRUE(check.contains(k.key)) << k.key;
        EXPECT_EQ(check.value(k.key).toString(), QString(k.value)) << k.key;
    }
}

// A font size factor outside 12 to 48 falls back to the default 40 and is not moved to the nearest
// limit: 49 gives 40, not 48. A font name of 40 letters is cut to 31, and a number that cannot be
// read gives the default. The colour 4278190335 comes back as that value minus 2^32, which is
// -16776961. For the byte field, 257 is 0x101, and its low byte is 1.
TEST(UserOptions, LoadRules)
{
    struct Case {
        const char* stored;      // INI line
        const char* key;
        const char* expected;    // value after loading
    } const cases[] = {
        {"FontSizeFactor=60", "FontSizeFactor", "40"},
        {"FontSizeFactor=49", "FontSizeFactor", "40"},
        {"FontSizeFactor=80", "FontSizeFactor", "40"},
        {"FontSizeFactor=11", "FontSizeFactor", "40"},
        {"FontSizeFactor=12", "FontSizeFactor", "12"},
        {"FontSizeFactor=48", "FontSizeFactor", "48"},
        {"FontSizeType=2", "FontSizeType", "1"},
        {"FontSizeType=-1", "FontSizeType", "1"},
        {"FontSizeType=0", "FontSizeType", "0"},
        {"AnnoCharFont=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", "AnnoCharFont", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"},
        {"MeasCharFont=Courier New", "MeasCharFont", "Courier New"},
        {"SingleInstance=0", "SingleInstance", "0"},
        {"Apply%20Zoom%20To%20All=7", "Apply Zoom To All", "1"},   // bools load as (value != 0)
        {"Zoom%20Policy=4", "Zoom Policy", "4"},
        {"Mouse%20Sensitivity=not a number", "Mouse Sensitivity", "50"},
        {"DAnnoColor=4278190335", "DAnnoColor", "-16776961"},   // a 32-bit pattern 0xFF0000FF
        {"Header=\"Ward 3, bed 7\"", "Header", "Ward 3, bed 7"},
        {"AnnoItalic=257", "AnnoItalic", "1"},                 // byte fields keep the low byte
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, so no stored line can affect the next one.
        vltest::ScratchDir dir;
        const QString ini = dir.file("p.ini");
        WriteIni(ini, QByteArray(c.stored) + "\n");
        MCProfile profile(ini);
        MCUserOptions options(profile);
        options.DiscardOnDestruction();
        // Without this flag a misspelt key would match nothing, compare nothing and still pass.
        bool found = false;
        for (const auto& kv : options.KeyValues()) {
            if (kv.key != c.key) continue;
            found = true;
            EXPECT_EQ(kv.value, QString::fromUtf8(c.expected)) << c.stored;
        }
        EXPECT_TRUE(found) << c.key;
    }
}

TEST(UserOptions, ValuesRoundTripThroughTheProfile)
{
    vltest::ScratchDir dir;
    const QString ini = dir.file("p.ini");
    {
        MCProfile profile(ini);
        MCUserOptions options(profile);
        // The comma, quotes, semicolon and equals sign all have a meaning in ini files, and the
        // umlauts are outside ASCII. The text returns unchanged only if writing and reading agree
        // on the escaping.
        options.m_strHeader = QString::fromUtf8("Röntgen, \"Ärzte\" @home; a=b");
        // The space and the closing slash both have to survive.
        options.m_strDbFolder = "/data/store dir/";
        options.m_crAnnoColor = 0x00FF00FF;
        options.m_bCloseOldFiles = true;
        options.m_nFontSizeFactor = 70;   // accepted during a run, not at the next load
        options.m_measFont.m_strFaceName = "DejaVu Sans";
        options.m_nExtraWinType[3] = 3;
    }
    // A second profile object on the same path, so the values can only come from the file and not
    // from memory.
    MCProfile profile(ini);
    MCUserOptions options(profile);
    options.DiscardOnDestruction();
    EXPECT_EQ(options.m_strHeader, QString::fromUtf8("Röntgen, \"Ärzte\" @home; a=b"));
    EXPECT_EQ(options.GetDbFolder(), "/data/store dir/");
    EXPECT_EQ(options.m_crAnnoColor, 0x00FF00FFu);
    EXPECT_TRUE(options.m_bCloseOldFiles);
    // The 70 set above was stored but lies over the limit of 48, so loading replaces it with the
    // default.
    EXPECT_EQ(options.m_nFontSizeFactor, 40);
    EXPECT_EQ(options.m_measFont.m_strFaceName, "DejaVu Sans");
    EXPECT_EQ(options.m_nExtraWinType[3], 3);
}

TEST(UserOptions, ProfileKeepsOtherSectionsAndBinaryValues)
{
    vltest::ScratchDir dir;
    const QString ini = dir.file("p.ini");
    {
        MCProfile profile(ini);
        // The length is explicit because the data starts with a zero byte. 0xFF and the comma 0x2C
        // check that the stored form handles more than plain text.
        profile.WriteProfileBinary("Settings", "MainWindow", QByteArray("\x00\x01\xFF\x2C", 4));
        profile.WriteProfileString("Settings", "Current Working Directory", "/home/u/images/");
        // Created only for its destructor, which writes the whole UserOptions section into the
        // same profile. The two Settings values written before it must survive that.
        MCUserOptions options(profile);
    }
    MCProfile profile(ini);
    QByteArray bin;
    ASSERT_TRUE(profile.GetProfileBinary("Settings", "MainWindow", bin));
    EXPECT_EQ(bin, QByteArray("\x00\x01\xFF\x2C", 4));
    // A missing key is reported through the return value, so callers have to test it before they
    // use the bytes.
    EXPECT_FALSE(profile.GetProfileBinary("Settings", "Missing", bin));
    EXPECT_EQ(profile.GetProfileString("Settings", "Current Working Directory"), "/home/u/images/");
    // The section exists by now but the key does not, so the caller's own default comes back,
    // negative sign included.
    EXPECT_EQ(profile.GetProfileInt("UserOptions", "Missing", -5), -5);
}
