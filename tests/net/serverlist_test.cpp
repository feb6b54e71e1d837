// The remote node list the setup page edits: what a node must be to come back from its
// "Server%d" value, packing on load, the eight-entry limit, delete and move.
#include <gtest/gtest.h>

#include "net/serverlist.h"

namespace {

// One input for a field check. accepted stands for an empty message from the check; any text it
// returns counts as a refusal.
struct FieldCase {
    const char* name;
    QString text;
    bool accepted;
};

// Joins the titles in list order, so one comparison covers content, order and count. An empty list
// gives an empty string.
QString Names(const MCServerList& list)
{
    QStringList names;
    for (int n = 0; n < list.Count(); ++n) names << list.At(n).m_strAETitle;
    return names.join(' ');
}

// Builds a list through Insert(), so the titles must fit the eight-entry limit; a refused one is
// reported as a failure here. Host and port are the same throughout because the callers compare
// titles.
MCServerList ListOf(const QStringList& titles)
{
    MCServerList list;
    for (const QString& title : titles) EXPECT_TRUE(list.Insert({title, QStringLiteral("127.0.0.1"), 104}));
    return list;
}

}  // namespace

TEST(ServerFields, AcceptedNodesComeBackFromTheirValueAndRefusedOnesWouldNot)
{
    // The lengths 16 and 17 stand on either side of the limit. The character 0x7F lies just past
    // the printable ASCII range, and the two escaped bytes form one letter outside ASCII.
    const FieldCase titles[] = {
        {"one character", "A", true},
        {"sixteen characters", "ABCDEFGHIJKLMNOP", true},
        {"punctuation", "!#$%&'()*+,-./:;", true},
        {"seventeen characters", "ABCDEFGHIJKLMNOPQ", false},
        {"empty", "", false},
        {"inner blank", "MY AE", false},
        {"tab", "MY\tAE", false},
        {"backslash", "MY\\AE", false},
        {"not ASCII", QString::fromUtf8("R\xC3\x96NTGEN"), false},
        {"control character", QString("AE") + QChar(0x7F), false},
    };
    const FieldCase hosts[] = {
        {"address", "127.0.0.1", true},
        {"name", "pacs.example.org", true},
        {"longest", QString(kServerFieldMax, 'h'), true},
        {"too long", QString(kServerFieldMax + 1, 'h'), false},
        {"empty", "", false},
        {"blank", "pacs host", false},
        {"line feed", "pacs\nhost", false},
        {"no-break space", QString("pacs") + QChar(0xA0) + "host", false},
    };
    // Whatever a check lets through, the profile gives back unchanged.
    for (const FieldCase& c : titles) {
        EXPECT_EQ(CheckAETitle(c.text).isEmpty(), c.accepted) << c.name;
        MCRemoteServer back;
        // Parsing may succeed and still give a different title, so the value that comes back is
        // compared as well.
        const bool same = ParseServerValue(FormatServerValue({c.text, "host", 104}), back) && back.m_strAETitle == c.text;
        // This is a one-way rule: an accepted text must survive the round trip, while a refused
        // one may or may not. The host loop below applies the same rule.
        EXPECT_TRUE(same || !c.accepted) << c.name;
    }
    for (const FieldCase& c : hosts) {
        EXPECT_EQ(CheckHost(c.text).isEmpty(), c.accepted) << c.name;
        MCRemoteServer back;
        const bool same = ParseServerValue(FormatServerValue({"AE", c.text, 104}), back) && back.m_strHost == c.text;
        EXPECT_TRUE(same || !c.accepted) << c.name;
    }
    // The blank that the old editors let through drops the node when it is read back.
    MCRemoteServer back;
    EXPECT_FALSE(ParseServerValue(FormatServerValue({"MY AE", "host", 104}), back) && back.m_strAETitle == "MY AE");
}

TEST(ServerFields, PortsFromOneTo65535AndAWarningBelow1024)
{
    const struct {
        const char* text;
        int port;   // 0: refused
    } cases[] = {{"1", 1}, {"104", 104}, {" 11112 ", 11112}, {"65535", 65535}, {"0", 0},   {"65536", 0},
                 {"-104", 0}, {"", 0},   {"abc", 0},         {"10x", 0},       {"1e3", 0}, {"99999999999", 0}};
    for (const auto& c : cases) {
        // -7 is no valid port, so it shows whether CheckPort() wrote to its output. On refusal the
        // caller's value must stay untouched. Blanks around the number are accepted, but "10x" and
        // "1e3" are refused as a whole instead of being read up to the first letter.
        int port = -7;
        const bool accepted = CheckPort(c.text, port).isEmpty();
        EXPECT_EQ(accepted, c.port != 0) << c.text;
        EXPECT_EQ(port, accepted ? c.port : -7) << c.text;
    }
    // The warning covers ports up to 1023 and names the port; 1024 is the first one without a
    // warning.
    EXPECT_TRUE(PrivilegedPortWarning(1023).contains("1023"));
    EXPECT_TRUE(PrivilegedPortWarning(104).contains("privileges"));
    EXPECT_TRUE(PrivilegedPortWarning(1024).isEmpty());
    EXPECT_TRUE(PrivilegedPortWarning(11112).isEmpty());
}

TEST(ServerList, LoadPacksTheValuesThatParseAndAddsNoDefault)
{
    MCServerList list;
    // "/B /h2" has no port part and is dropped like the empty value, and C and D move up. "/D /h4
    // /abc" has three parts and stays, with port 0, so it is written back as "/D /h4 /0". Values()
    // fills the remaining places with empty strings up to eight.
    list.Load({"/A /h1 /1", "/B /h2", "", "/C /h3 /3", "/D /h4 /abc"});
    EXPECT_EQ(Names(list), "A C D");
    EXPECT_EQ(list.At(2).m_nPort, 0);
    EXPECT_EQ(list.Values(), QStringList({"/A /h1 /1", "/C /h3 /3", "/D /h4 /0", "", "", "", "", ""}));

    // A second Load() replaces the earlier entries instead of adding to them. Nothing parses here,
    // and the list stays empty without a default node.
    list.Load({"", "/ONLY /two"});
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Values(), QStringList(8, QString()));
}

TEST(ServerList, EightNodesAtMostAndTheSameNodeTwice)
{
    MCServerList list = ListOf({"S1", "S2", "S3", "S4", "S5", "S6", "S7"});
    EXPECT_FALSE(list.IsFull());
    // The same node may be entered twice, and the duplicate takes the eighth place. The ninth
    // Insert() returns false and leaves the list as it was.
    EXPECT_TRUE(list.Insert({"S7", "127.0.0.1", 104}));
    EXPECT_TRUE(list.IsFull());
    EXPECT_FALSE(list.Insert({"S9", "127.0.0.1", 104}));
    EXPECT_EQ(Names(list), "S1 S2 S3 S4 S5 S6 S7 S7");
    EXPECT_EQ(list.Values().back(), "/S7 /127.0.0.1 /104");
}

TEST(ServerList, DeleteSelectsTheRowThatTakesItsPlace)
{
    // The row returned is the one to select next. Deleting row 1 of three gives 1, where C now
    // stands; deleting the last row, 2, gives 1, the new last one. An emptied list or a row
    // outside the list gives kNoRow, and in the latter case nothing is removed.
    const struct {
        QStringList titles;
        int row;
        const char* after;
        int selected;
    } cases[] = {
        {{"A", "B", "C"}, 0, "B C", 0},
        {{"A", "B", "C"}, 1, "A C", 1},
        {{"A", "B", "C"}, 2, "A B", 1},
        {{"A"}, 0, "", MCServerList::kNoRow},
        {{"A", "B"}, 2, "A B", MCServerList::kNoRow},
        {{"A", "B"}, -1, "A B", MCServerList::kNoRow},
    };
    for (const auto& c : cases) {
        MCServerList list = ListOf(c.titles);
        EXPECT_EQ(list.Delete(c.row), c.selected) << c.titles.join(' ').toStdString() << " row " << c.row;
        EXPECT_EQ(Names(list), c.after);
        EXPECT_TRUE(list.Values().back().isEmpty());
    }
}

TEST(ServerList, MoveTakesTheEntryOutAndPutsItBackAtTheTarget)
{
    // The target is the index after the entry has been taken out: moving row 1 to 3 turns A B C D
    // into A C D and then A C D B. Moving a row onto itself, or using an index outside 0 to 3,
    // returns false and keeps the order.
    const struct {
        int row;
        int target;
        bool moved;
        const char* after;
    } cases[] = {
        {1, 3, true, "A C D B"},  {3, 0, true, "D A B C"}, {2, 1, true, "A C B D"}, {0, 1, true, "B A C D"},
        {0, 0, false, "A B C D"}, {0, -1, false, "A B C D"}, {3, 4, false, "A B C D"}, {-1, 0, false, "A B C D"},
        {4, 0, false, "A B C D"},
    };
    for (const auto& c : cases) {
        MCServerList list = ListOf({"A", "B", "C", "D"});
        EXPECT_EQ(list.Move(c.row, c.target), c.moved) << c.row << " -> " << c.target;
        EXPECT_EQ(Names(list), c.after) << c.row << " -> " << c.target;
    }
}
