// The command-line parser: names, switches, shell commands.
#include "app/commandline.h"
#include "apptest.h"

namespace {

// One row of the parser table: args goes in, the fields below it say what must come out, and label
// names the row in a failure. names has four entries in each row, with "" for an unused slot,
// because the test compares it whole with a four-entry list.
struct ParseCase {
    const char* label;
    QStringList args;
    QStringList names;      // m_strFileName, 2, 3, 4
    // Switches are expected with their dash and in the case they were typed, so "-x", "f",
    // "-Embedding" gives "-x" and "-Embedding".
    QStringList switches;
    MCCommandLineInfo::ShellCommand command;
    // Expected answer of HasStopSwitch for the collected switches. The whole word has to match, in
    // any case: "-sToP" counts, "--stop" and "-stopnow" do not.
    bool stop;
};

}  // namespace

TEST(CommandLine, ParserTable)
{
    using C = MCCommandLineInfo;
    // Only the dash makes a switch here, so "/stop" is a file name. After "-pt" the first name is
    // the file, the next three are printer, driver and port, and a later "b.dcm" falls into the
    // second file slot.
    const ParseCase cases[] = {
        {"nothing", {}, {"", "", "", ""}, {}, C::FileNew, false},
        {"one file", {"a.dcm"}, {"a.dcm", "", "", ""}, {}, C::FileOpen, false},
        {"four names", {"a", "b", "c", "d"}, {"a", "b", "c", "d"}, {}, C::FileOpen, false},
        {"a fifth name is dropped", {"a", "b", "c", "d", "e"}, {"a", "b", "c", "d"}, {}, C::FileOpen, false},
        {"absolute paths are files", {"/data/x.dcm", "/stop"}, {"/data/x.dcm", "/stop", "", ""}, {}, C::FileOpen,
         false},
        {"-stop", {"-stop"}, {"", "", "", ""}, {"-stop"}, C::FileNew, true},
        {"-STOP", {"-STOP"}, {"", "", "", ""}, {"-STOP"}, C::FileNew, true},
        {"-sToP after a file", {"img.dcm", "-sToP"}, {"img.dcm", "", "", ""}, {"-sToP"}, C::FileOpen, true},
        {"--stop is not -stop", {"--stop"}, {"", "", "", ""}, {"--stop"}, C::FileNew, false},
        {"-stopnow is not -stop", {"-stopnow"}, {"", "", "", ""}, {"-stopnow"}, C::FileNew, false},
        {"switches kept in order", {"-x", "f", "-Embedding"}, {"f", "", "", ""}, {"-x", "-Embedding"},
         C::FileOpen, false},
        {"a folder", {"/data/study/"}, {"/data/study/", "", "", ""}, {}, C::FileOpen, false},
        {"a DICOMDIR second", {"a.dcm", "/cd/DICOMDIR"}, {"a.dcm", "/cd/DICOMDIR", "", ""}, {}, C::FileOpen,
         false},
        {"print", {"-p", "a.dcm"}, {"a.dcm", "", "", ""}, {"-p"}, C::FilePrint, false},
        {"print-to fills the printer fields first", {"-pt", "a.dcm", "lp0", "drv", "port", "b.dcm"},
         {"a.dcm", "b.dcm", "", ""}, {"-pt"}, C::FilePrintTo, false},
    };
    for (const ParseCase& c : cases) {
        // The rows share the same EXPECT lines, so the label is what tells which row failed.
        SCOPED_TRACE(c.label);
        // A new info and switch list for each row keep one row's names and command out of the
        // next.
        MCCommandLineInfo info;
        QStringList switches;
        ParseCommandLine(c.args, info, switches);
        EXPECT_EQ(QStringList({info.m_strFileName, info.m_strFileName2, info.m_strFileName3, info.m_strFileName4}),
                  c.names);
        EXPECT_EQ(switches, c.switches);
        EXPECT_EQ(info.m_nShellCommand, c.command);
        EXPECT_EQ(HasStopSwitch(switches), c.stop);
    }
}

TEST(CommandLine, PrintToAndRunModes)
{
    MCCommandLineInfo info;
    QStringList switches;
    ParseCommandLine({"-pt", "a.dcm", "lp0", "drv", "port"}, info, switches);
    EXPECT_EQ(info.m_strPrinterName, "lp0");
    EXPECT_EQ(info.m_strDriverName, "drv");
    EXPECT_EQ(info.m_strPortName, "port");

    // The switch list is passed on from the call above and not checked; each info is new, so its
    // flag can only come from its own call.
    MCCommandLineInfo embedded;
    ParseCommandLine({"-embedding"}, embedded, switches);
    EXPECT_TRUE(embedded.m_bRunEmbedded);
    MCCommandLineInfo automated;
    ParseCommandLine({"-Automation"}, automated, switches);
    EXPECT_TRUE(automated.m_bRunAutomated);
}

// The last part of the path decides, in any case. A folder of that name with something below it, a
// trailing slash, an added suffix and an empty path all answer false.
TEST(CommandLine, DicomDirNames)
{
    const struct {
        const char* path;
        bool dicomdir;
    } cases[] = {{"DICOMDIR", true}, {"/media/cd/dicomdir", true}, {"/media/cd/DicomDir", true},
                 {"/media/DICOMDIR/img", false}, {"DICOMDIR.old", false}, {"", false}, {"/x/DICOMDIR/", false}};
    for (const auto& c : cases) EXPECT_EQ(NamesDicomDir(c.path), c.dicomdir) << c.path;
}
