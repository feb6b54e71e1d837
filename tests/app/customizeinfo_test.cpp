// "Customize Information": the per-modality lines through the dialog, the profile and the view.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "app/base/appmessages.h"
#include "app/base/commandregistry.h"
#include "app/customizeinfodlg.h"
#include "app/frameoptionsbridge.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "frame/cornertext.h"
#include "frame/frameoptions.h"
#include "support/shellfixture.h"
#include "support/testsupport.h"
#include "valueedit/detailslist.h"
#include "valueedit/editvalue.h"

namespace {

// Runs the dialog against a profile file in the scratch folder. Questions to the user are answered
// by a handler that notes the text and returns m_answer, so a test can choose yes or no beforehand
// and count what was asked.
class CustomizeInfo : public apptest::ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        VLSyncFrameOptions();   // the view's reader of the same profile
        // The handler holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture is destroyed.
        VLSetQuestionHandler([this](const QString& text) {
            m_questions << text;
            return m_answer;
        });
    }
    void TearDown() override
    {
        VLSetQuestionHandler(nullptr);
        SetFrameProfileReader(nullptr);
        ShellFixture::TearDown();
    }
    // The profile file as an independent QSettings reads it.
    QString Stored(const QString& section, int key)
    {
        // Written values may still be in memory. Without the flush, the separate QSettings object
        // would read an older file.
        theApp.GetProfile().Flush();
        QSettings s(m_dir.file("profile.ini"), QSettings::IniFormat);
        // A missing key and an empty value both give "" here; StoredKeys tells them apart by
        // counting.
        return s.value(section + '/' + QString::number(key)).toString();
    }
    int StoredKeys(const QString& section)
    {
        theApp.GetProfile().Flush();
        QSettings s(m_dir.file("profile.ini"), QSettings::IniFormat);
        s.beginGroup(section);
        return int(s.childKeys().size());
    }
    // Puts a raw line into the profile, to be called before the dialog reads that section. Its
    // form is prefix|group|element|suffix, with both numbers in decimal.
    void Store(const QString& section, int key, const QString& value)
    {
        theApp.GetProfile().WriteProfileString(section, QString::number(key), value);
    }
    // The five cells are number, prefix, group, element and suffix.
    static QStringList Row(const MCDlgCustomizeInfo& dlg, int row)
    {
        QStringList cells;
        for (int c = 0; c < 5; ++c) cells << dlg.m_list->GetItemText(row, c);
        return cells;
    }
    static void Select(MCDlgCustomizeInfo& dlg, int row)
    {
        dlg.m_list->setCurrentItem(dlg.m_list->topLevelItem(row));
        // Setting the current item from code sends no click, so the click handler is called by
        // hand to update the buttons.
        dlg.OnClickList();
    }
    static int FilledRows(const MCDlgCustomizeInfo& dlg)
    {
        int n = 0;
        // The group cell decides, and "0000" counts as filled. That is why a line with fixed text
        // only is counted.
        for (int r = 0; r < dlg.m_list->GetItemCount(); ++r) n += !dlg.m_list->GetItemText(r, 2).isEmpty();
        return n;
    }

    QStringList m_questions;
    // True stands for yes, so changes are saved unless a test says otherwise.
    bool m_answer = true;
};

}  // namespace

// Checks which lines a section shows: stored ones if at least one is usable, else the defaults of
// the modality.
TEST_F(CustomizeInfo, DefaultsAndStoredSections)
{
    Store("NMDetails", 1, "x|0|16|");    // group 0: counts as missing
    Store("NMDetails", 2, "no bars");
    Store("CRDetails", 3, "|0|0|fixed text");
    MCDlgCustomizeInfo dlg;
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.m_list->GetItemCount(), 13);
    EXPECT_EQ(Row(dlg, 0), (QStringList{"1", "", "0008", "0080", ""}));
    EXPECT_EQ(Row(dlg, 4), (QStringList{"5", "kV: ", "0018", "0060", ""}));
    EXPECT_EQ(Row(dlg, 9), (QStringList{"10", "DFOV: ", "0018", "1100", " mm"}));
    // The list has 13 rows, and the CT defaults fill ten of them; the other three stay blank.
    EXPECT_EQ(FilledRows(dlg), 10);
    EXPECT_FALSE(dlg.m_btnTagList->isEnabled());
    EXPECT_FALSE(dlg.m_btnClear->isEnabled());

    struct Case {
        const char* modality;
        int filled;
    };
    // NM was given two stored strings, but neither makes a line, so its four defaults appear as if
    // nothing were stored.
    for (const Case c : {Case{"US", 4}, Case{"MR", 10}, Case{"NM", 4}, Case{"XA", 4}}) {
        dlg.m_comboModality->setCurrentText(c.modality);
        EXPECT_EQ(FilledRows(dlg), c.filled) << c.modality;
    }
    dlg.m_comboModality->setCurrentText("CR");   // a fixed text is a line: no defaults
    EXPECT_EQ(Row(dlg, 2), (QStringList{"3", "", "0000", "0000", "fixed text"}));
    EXPECT_EQ(FilledRows(dlg), 1);
    EXPECT_TRUE(m_questions.isEmpty());
    EXPECT_EQ(StoredKeys("USDetails"), 0);   // defaults are not written until a save
}

// Edits three rows, saves with OK and reads the result in three ways: as raw profile text, in a
// fresh dialog, and through the lines shown for a real CT file.
TEST_F(CustomizeInfo, OkWritesAll13KeysAsTheViewReadsThem)
{
    MCDlgCustomizeInfo dlg;
    dlg.OnInitDialog();
    dlg.m_list->SetItemText(0, 1, "p ");
    // The group is stored as a signed 16-bit number, so 8000 hex becomes -32768 in the file and
    // has to come back as "8000".
    dlg.m_list->SetItemText(0, 2, "8000");
    dlg.m_list->SetItemText(0, 3, "0010");
    dlg.m_list->SetItemText(0, 4, " a|b");
    dlg.m_list->SetItemText(1, 1, "Dose: ");
    dlg.m_list->SetItemText(1, 2, "0018");
    dlg.m_list->SetItemText(1, 3, "1151");
    dlg.m_list->SetItemText(1, 4, " mA");
    dlg.m_list->SetItemText(2, 2, "");   // no group: an empty line
    dlg.accept();
    EXPECT_EQ(StoredKeys("CTDetails"), 13);
    // The suffix is the last field, so a bar inside it does no harm: what follows the third bar
    // belongs to it.
    EXPECT_EQ(Stored("CTDetails", 1), "p |-32768|16| a|b");
    // 0018 hex is 24 and 1151 hex is 4433.
    EXPECT_EQ(Stored("CTDetails", 2), "Dose: |24|4433| mA");
    EXPECT_EQ(Stored("CTDetails", 3), "|0|0|");
    EXPECT_EQ(Stored("CTDetails", 5), "kV: |24|96|");
    EXPECT_EQ(Stored("CTDetails", 13), "|0|0|");

    // A fresh dialog shows them again, 0x8000 and the "|" of the suffix included.
    MCDlgCustomizeInfo again;
    again.OnInitDialog();
    EXPECT_EQ(Row(again, 0), (QStringList{"1", "p ", "8000", "0010", " a|b"}));

    // And a CT image made by pydicom shows the saved lines (the view's reader, the same profile).
    VL_REQUIRE_PYDICOM();
    const QString path = m_dir.file("ct.dcm");
    const auto made = vltest::RunPython(R"PY(
import sys, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, CTImageStorage, generate_uid
ds = Dataset()
ds.file_meta = FileMetaDataset()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.file_meta.MediaStorageSOPClassUID = CTImageStorage
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.SOPClassUID, ds.SOPInstanceUID = CTImageStorage, ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality, ds.XRayTubeCurrent, ds.KVP = 'CT', 250, '120'
ds.Rows = ds.Columns = 4
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 0
ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, 'MONOCHROME2'
ds.PixelData = np.arange(16, dtype='<u2').tobytes()
ds.is_little_endian, ds.is_implicit_VR = True, False
ds.save_as(sys.argv[1], write_like_original=False)
)PY", {path});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    CDicomFile ct;
    ASSERT_TRUE(ct.Read(path));
    MCDetailLines lines;
    GetModalityDetailLines(&ct, lines);
    // Row 2 of the dialog is index 1 here. The file's tube current of 250 stands between the saved
    // prefix and suffix.
    EXPECT_EQ(DetailLineText(&ct, lines[1]), "Dose: 250 mA");
    EXPECT_TRUE(lines[2].IsEmpty());
}

// Changing the modality leaves the current section, so unsaved changes bring up the question. The
// test goes through no change, a change refused, and a change saved.
TEST_F(CustomizeInfo, MoveThenModalityChangeSavesThePreviousSection)
{
    MCDlgCustomizeInfo dlg;
    dlg.OnInitDialog();
    dlg.OnMove(vlshell::kCmdMoveDown);   // no selected row: nothing, nothing to ask
    dlg.m_comboModality->setCurrentText("MR");
    EXPECT_TRUE(m_questions.isEmpty());
    dlg.m_comboModality->setCurrentText("CT");

    Select(dlg, 0);
    EXPECT_TRUE(dlg.m_btnClear->isEnabled());
    dlg.OnMove(vlshell::kCmdMoveUp);     // the first row: no move, no change
    dlg.OnMove(vlshell::kCmdMoveDown);
    EXPECT_EQ(Row(dlg, 1)[0], "1");      // the moved row keeps its number
    m_answer = false;
    dlg.m_comboModality->setCurrentText("MR");
    EXPECT_EQ(m_questions, QStringList{"Do you wish to save the changes?   "});
    // After the answer no, nothing may be written, not even the defaults.
    EXPECT_EQ(StoredKeys("CTDetails"), 0);

    dlg.m_comboModality->setCurrentText("CT");   // not saved: the defaults again
    EXPECT_EQ(Row(dlg, 0)[3], "0080");
    Select(dlg, 0);
    dlg.OnMove(vlshell::kCmdMoveLast);
    m_answer = true;
    dlg.m_comboModality->setCurrentText("US");
    EXPECT_EQ(m_questions.size(), 2);
    // The first row went to the end, so the old second row, 0008 and 0090 hex, is now saved as 8
    // and 144 under key 1. The old first row, with 0080 hex or 128, is under key 13, although its
    // number cell still says 1.
    EXPECT_EQ(Stored("CTDetails", 1), "|8|144|");   // lines by row position
    EXPECT_EQ(Stored("CTDetails", 13), "|8|128|");
    EXPECT_EQ(StoredKeys("USDetails"), 0);

    Select(dlg, 2);
    dlg.OnClear();
    // Clearing empties the cells but keeps the row and its number.
    EXPECT_EQ(Row(dlg, 2), (QStringList{"3", "", "", "", ""}));
    dlg.reject();   // Cancel writes nothing
    EXPECT_EQ(StoredKeys("USDetails"), 0);
}

// Drives the cell editor directly: StartCellEdit opens it, OnCellEditDone takes the text over and
// closes it.
TEST_F(CustomizeInfo, CellsTakeTagNumbersAndPrefixesWithoutBars)
{
    MCDlgCustomizeInfo dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    MCDetailsList* list = dlg.m_list;
    struct Case {
        const char* typed;
        const char* cell;
    };
    // Accepted input is up to four hex digits, padded and put in upper case: "10" gives "0010". A
    // final H is dropped, and 0x needs four digits after it. Refused input empties the cell; "xyz"
    // doesn't leave the earlier "0010" standing.
    const Case cases[] = {{"10", "0010"}, {"0010H", "0010"}, {"0x0010", "0010"}, {"xyz", ""},
                          {"0x10", ""},   {"12345", ""},     {"fffe", "FFFE"}};
    for (const Case& c : cases) {
        list->StartCellEdit(0, MCDetailsList::kGroup);
        ASSERT_NE(list->Editor(), nullptr);
        list->Editor()->setText(c.typed);
        list->OnCellEditDone();
        EXPECT_EQ(list->Editor(), nullptr);
        EXPECT_EQ(list->GetItemText(0, MCDetailsList::kGroup), c.cell) << c.typed;
    }
    list->StartCellEdit(0, MCDetailsList::kNumber);   // the number opens no editor
    EXPECT_EQ(list->Editor(), nullptr);

    list->StartCellEdit(1, MCDetailsList::kPrefix);
    ASSERT_NE(list->Editor(), nullptr);
    list->Editor()->clear();
    // Real key presses are filtered as they arrive, so the bar never gets into the text. setText
    // below goes past that filter, and there the bar is removed when the edit ends.
    QTest::keyClicks(list->Editor(), "a|b");
    EXPECT_EQ(list->Editor()->text(), "ab");
    list->Editor()->setText("c|d");   // pasted
    list->OnCellEditDone();
    EXPECT_EQ(list->GetItemText(1, MCDetailsList::kPrefix), "cd");

    list->StartCellEdit(1, MCDetailsList::kSuffix);
    list->Editor()->setText("e|f 100%");
    list->OnCellEditDone();
    // The suffix may keep its bar because it is the last field of the stored line; in a prefix it
    // would shift the fields behind it.
    EXPECT_EQ(list->GetItemText(1, MCDetailsList::kSuffix), "e|f 100%");
}

// The tip is built from the group and element cells as they stand, so the test changes the cells
// and asks again.
TEST_F(CustomizeInfo, RowTipNamesTheElement)
{
    MCDlgCustomizeInfo dlg;
    dlg.OnInitDialog();
    dlg.m_list->SetItemText(0, 2, "0010");
    dlg.m_list->SetItemText(0, 3, "0010");
    EXPECT_EQ(dlg.m_list->RowTipText(0), "(0010, 0010), PN, Patient's Name");
    // A group of 0 names no element, so there is no tip although the row still has its element
    // cell.
    dlg.m_list->SetItemText(1, 2, "0000");
    EXPECT_EQ(dlg.m_list->RowTipText(1), "");
    EXPECT_EQ(dlg.m_list->RowTipText(10), "");   // an empty row
    // Rows count from 0 to 12, so 13 is one past the end and has to give an empty text.
    EXPECT_EQ(dlg.m_list->RowTipText(13), "");   // no row
}
