// The coded-value pickers, Insert Tag and the UID Generator, and a screenshot of
// every value dialog for review.
#include "valueedit/dlgpickers.h"

#include "dicom/dicomtag.h"
#include "dicom/modality.h"
#include "dicom/predicates.h"
#include "support/testsupport.h"
#include "ui/dialogids.h"
#include "valueedit/dlgtagnumber.h"
#include "valueedit/dlguidgenerator.h"
#include "valueedit/editvalue.h"
#include "valuetest.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

using vlvaluetest::ClickOK;
using vlvaluetest::Drive;
using vlvaluetest::RecordingShell;

namespace {

// Copies the texts in row order, so a position in the result can be used as an index into the
// combo box.
QStringList Entries(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// setCurrentIndex does not emit activated, which QComboBox keeps for a user's choice. Emitting it
// by hand runs whatever the dialog has connected to that signal.
void Choose(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

}  // namespace

// Checks that the pixel controls follow each other: choosing another bit depth must change the
// stored bits, the high bit and which controls can be used, and OK must write the result back to
// the members.
TEST(MCDlgPixelModule, OffersTheConsistentCombinations)
{
    struct State {
        QString allocated, stored, highBit, samples, photometric, planar;
        bool samplesEnabled, planarEnabled;
    };
    // Copies texts and flags out of the controls, so the states can be compared after the dialog
    // has closed.
    auto read = [](MCDlgPixelModule& d) {
        return State{d.m_cbBitsAllocated->currentText(), d.m_cbBitsStored->currentText(), d.m_edHighBit->text(),
                     d.m_cbSamples->currentText(),       d.m_cbPhotometric->currentText(), d.m_cbPlanar->currentText(),
                     d.m_cbSamples->isEnabled(),         d.m_cbPlanar->isEnabled()};
    };
    MCDlgPixelModule mono;
    mono.m_nBitsAllocated = 16;
    mono.m_nBitsStored = 12;
    mono.m_nHighBit = 11;
    mono.m_nSamplesPerPixel = 1;
    mono.m_strPhotometric = QStringLiteral("MONOCHROME1");
    State before, after;
    ASSERT_EQ(Drive(mono, [&] { return mono.DoModal(); }, [&] {
                  before = read(mono);
                  // Row 2 is the 8-bit choice. The 12 stored bits no longer fit, so stored becomes
                  // 8 and the high bit 7, one less than the stored bits, as 11 was for 12.
                  Choose(mono.m_cbBitsAllocated, 2);
                  after = read(mono);
                  ClickOK(mono);
              }),
              IDOK);
    EXPECT_EQ(before.allocated, "16");
    EXPECT_EQ(before.stored, "12");
    EXPECT_EQ(before.highBit, "11");
    EXPECT_EQ(before.samples, "1");
    EXPECT_FALSE(before.samplesEnabled);
    // The photometric text has an even length, as DICOM values must: "MONOCHROME1" has 11
    // characters and gets a space, and "RGB" becomes "RGB ". OK writes the padded text back, so
    // code comparing m_strPhotometric has to expect the space.
    EXPECT_EQ(before.photometric, "MONOCHROME1 ");
    EXPECT_EQ(before.planar, "Not applicable");
    EXPECT_FALSE(before.planarEnabled);
    EXPECT_EQ(after.stored, "8");
    EXPECT_EQ(after.highBit, "7");
    EXPECT_TRUE(after.samplesEnabled);
    EXPECT_EQ(mono.m_nBitsAllocated, 8);
    EXPECT_EQ(mono.m_nHighBit, 7);
    EXPECT_EQ(mono.m_strPhotometric, "MONOCHROME1 ");

    MCDlgPixelModule rgb;
    rgb.m_nBitsAllocated = 8;
    rgb.m_nBitsStored = 8;
    rgb.m_nHighBit = 7;
    rgb.m_nSamplesPerPixel = 3;
    // Planar configuration applies to colour images with several samples per pixel. Here 1 shows
    // as "Color by plane", while the one-sample image above showed "Not applicable" in a disabled
    // control.
    rgb.m_nPlanarConfiguration = 1;
    rgb.m_strPhotometric = QStringLiteral("RGB");
    State shown;
    ASSERT_EQ(Drive(rgb, [&] { return rgb.DoModal(); }, [&] {
                  shown = read(rgb);
                  ClickOK(rgb);
              }),
              IDOK);
    EXPECT_EQ(shown.samples, "3");
    EXPECT_EQ(shown.photometric, "RGB ");
    EXPECT_EQ(shown.planar, "Color by plane");
    EXPECT_EQ(rgb.m_nPlanarConfiguration, 1);
}

TEST(MCDlgTagTransferSyntax, LeavesOutTheLosslessJpegRowsForTwelveBits)
{
    MCDlgTagTransferSyntax picker;
    picker.m_bAllowJPEGLossless = false;
    QStringList uids;
    QString description;
    ASSERT_EQ(Drive(picker, [&] { return picker.DoModal(); }, [&] {
                  uids = Entries(picker.m_combo);
                  // Looked up by UID and not by table row: with five rows left out, a later row's
                  // place in the combo box is smaller than its place in g_TransferSyntaxTable.
                  Choose(picker.m_combo, int(uids.indexOf(QStringLiteral("1.2.840.10008.1.2.4.90"))));
                  description = picker.m_strDescription;
                  ClickOK(picker);
              }),
              IDOK);
    EXPECT_EQ(uids.size(), kTransferSyntaxCount - 5);
    // These are rows of the full table. Together with the count above they show that exactly these
    // five are gone.
    for (int row : {11, 12, 19, 20, 21})
        EXPECT_FALSE(uids.contains(QString::fromLatin1(g_TransferSyntaxTable[row].szUID))) << row;
    EXPECT_EQ(picker.m_strUID, QStringLiteral("1.2.840.10008.1.2.4.90"));
    EXPECT_EQ(description, QStringLiteral("JPEG 2000 Image Compression (Lossless Only)"));

    // OK without a chosen syntax must not count as a result: the dialog ends with IDCANCEL.
    MCDlgTagTransferSyntax none;
    EXPECT_EQ(Drive(none, [&] { return none.DoModal(); }, [&] { ClickOK(none); }), IDCANCEL);
}

TEST(MCDlgTagSexAndModality, OpenOnThePresetValue)
{
    MCDlgTagSex sex;
    sex.m_nSex = 2;
    QString shown;
    Drive(sex, [&] { return sex.DoModal(); }, [&] {
        // Joins the combo text "2" and the description "(Female)", so one comparison covers both.
        shown = sex.m_combo->currentText() + sex.m_strDescription;
        ClickOK(sex);
    });
    EXPECT_EQ(shown, QStringLiteral("2(Female)"));

    MCDlgTagModality modality;
    // The number is asked of CDicomModality by code, so the test does not depend on where CT
    // stands in the table.
    modality.m_nModality = CDicomModality::FindNumber("CT");
    ASSERT_EQ(Drive(modality, [&] { return modality.DoModal(); }, [&] {
                  shown = modality.m_combo->currentText();
                  ClickOK(modality);
              }),
              IDOK);
    EXPECT_EQ(shown, QStringLiteral("CT"));
    EXPECT_EQ(modality.m_nModality, CDicomModality::FindNumber("CT"));
    EXPECT_EQ(modality.m_strDescription, QString::fromLatin1(CDicomModality::FindRow("CT")->name));
}

// Each case types a tag, reads the dialog, types a VR if the case has one and presses OK. A tag
// with a known VR shows it in a locked field; for an unknown tag the field is open and OK stays
// disabled until a VR is typed.
TEST(MCDlgTagInsert, LooksUpTheDictionaryAndChecksTheVR)
{
    const struct {
        const char* group;
        const char* element;
        const char* vr;          // typed into the VR edit, or null
        // Read after the tag is typed and before vr is, as are the two flags below.
        const char* shownVR;
        bool vrEnabled, okEnabled;
        int result;
        // Null when no message may appear.
        const char* message;
    } cases[] = {
        {"0010", "0010", nullptr, "PN", false, true, IDOK, nullptr},
        {"6789", "0000", nullptr, "UL", false, true, IDOK, nullptr},
        {"0009", "1234", "ZZ", "", true, false, IDCANCEL, "I:Please insert a valid VR    "},
        {"0009", "1234", "pn", "", true, false, IDOK, nullptr},
    };
    for (const auto& c : cases) {
        // A new recorder per case, so a message from one case cannot show up in the next.
        RecordingShell shell;
        MCDlgTagInsert dialog;
        QString shownVR;
        bool vrEnabled = false, okEnabled = false, okAfterTyping = false;
        const int result = Drive(dialog, [&] { return dialog.DoModal(); }, [&] {
            dialog.m_edGroup->setText(QString::fromLatin1(c.group));
            dialog.m_edElement->setText(QString::fromLatin1(c.element));
            shownVR = dialog.m_edVR->text();
            vrEnabled = dialog.m_edVR->isEnabled();
            okEnabled = dialog.m_btnOK->isEnabled();
            if (c.vr)
                dialog.m_edVR->setText(QString::fromLatin1(c.vr));
            // Two letters are enough to enable OK, even "ZZ". Whether the VR exists is checked
            // when OK is pressed, which is why that case ends in a message and not in a disabled
            // button.
            okAfterTyping = dialog.m_btnOK->isEnabled();
            ClickOK(dialog);
        });
        EXPECT_EQ(shownVR, QString::fromLatin1(c.shownVR)) << c.group << c.element;
        EXPECT_EQ(vrEnabled, c.vrEnabled) << c.group << c.element;
        EXPECT_EQ(okEnabled, c.okEnabled) << c.group << c.element;
        EXPECT_TRUE(okAfterTyping);
        EXPECT_EQ(result, c.result) << c.group << c.element;
        EXPECT_EQ(shell.messages, c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList());
        if (result == IDOK) {
            EXPECT_EQ(dialog.m_wGroup, ParseTagNumber(QString::fromLatin1(c.group)));
            EXPECT_EQ(dialog.m_wElement, ParseTagNumber(QString::fromLatin1(c.element)));
            EXPECT_EQ(dialog.m_strVR.size(), 2);
            // "pn" is accepted in lower case and stored as "PN".
            EXPECT_EQ(dialog.m_strVR, dialog.m_strVR.toUpper());
        }
    }
}

TEST(MCDlgUIDGenerator, EveryPressGivesANewValidUIDUnderTheTypesRoot)
{
    VL_REQUIRE_PYDICOM();
    MCDlgUIDGenerator dialog;
    QStringList uids;
    QString selectedAtOpen, clipboard;
    // Both start with the opposite of what is expected, so the checks fail if the steps inside the
    // dialog never run.
    bool copyWhenEmpty = true, copyAfterTyping = false;
    Drive(dialog, [&] { return dialog.DoModal(); }, [&] {
        selectedAtOpen = dialog.m_edit->selectedText();
        uids << dialog.m_edit->text();
        // The names are control ids. "1" makes another UID of the current type and leaves the
        // dialog open; the other three switch the type, and each click must also give a new UID.
        // With the one shown at opening that makes six.
        for (const char* id : {"1", "1", "33164", "33163", "33162"}) {
            dialog.findChild<QAbstractButton*>(QString::fromLatin1(id))->click();
            uids << dialog.m_edit->text();
        }
        dialog.m_btnCopy->click();
        clipboard = QApplication::clipboard()->text();
        dialog.m_edit->clear();
        copyWhenEmpty = dialog.m_btnCopy->isEnabled();
        dialog.m_edit->setText(QStringLiteral("1"));
        copyAfterTyping = dialog.m_btnCopy->isEnabled();
    });
    // Must hold before the loop below, which indexes the six roots by the UID's number.
    ASSERT_EQ(uids.size(), 6);
    EXPECT_EQ(selectedAtOpen, uids.first());
    EXPECT_EQ(clipboard, uids.last());
    EXPECT_FALSE(copyWhenEmpty);
    EXPECT_TRUE(copyAfterTyping);
    // In step with uids: the UID at opening and the two presses of "1" share the root ending in 4,
    // "33164" leads to 2, "33163" to 3, and "33162" back to 4.
    const char* roots[] = {"1.2.276.0.7230010.3.1.4.", "1.2.276.0.7230010.3.1.4.", "1.2.276.0.7230010.3.1.4.",
                           "1.2.276.0.7230010.3.1.2.", "1.2.276.0.7230010.3.1.3.", "1.2.276.0.7230010.3.1.4."};
    for (int i = 0; i < uids.size(); ++i) {
        EXPECT_TRUE(uids.at(i).startsWith(QString::fromLatin1(roots[i]))) << uids.at(i).toStdString();
        EXPECT_EQ(uids.count(uids.at(i)), 1) << "every press gives a new UID";
    }
    // The UIDs are passed as arguments, and pydicom judges their form independently of the
    // generator. One bad UID among them turns the output to False.
    const vltest::ToolResult check = vltest::RunPython(
        QStringLiteral("import sys\nfrom pydicom.uid import UID\n"
                       "print(all(UID(u).is_valid and len(u) <= 64 and not u.endswith('.') for u in sys.argv[1:]))"),
        uids);
    EXPECT_EQ(check.out.trimmed(), QByteArray("True")) << check.err.constData();
}

TEST(ValueDialogScreenshots, EveryDialogAndEveryHelpText)
{
    // Shows the dialog through its own DoModal, fits it to its contents, saves the picture and
    // rejects it, so nothing is applied to the tag. The run function is passed in because QDialog
    // itself has no DoModal.
    auto grab = [](QDialog& dialog, const QString& name, const std::function<int()>& run) {
        Drive(dialog, run, [&] {
            dialog.adjustSize();
            vluitest::SaveScreenshot(&dialog, name);
            dialog.reject();
        });
    };
    const char* vrs[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "IS", "LO", "LT", "PN", "SH", "ST", "TM", "UI",
                         "UT", "FD", "FL", "SL", "SS", "UL", "US"};
    for (const char* vr : vrs) {
        CDicomTag tag(0x0010, 0x0010);
        tag.SetVR(QString::fromLatin1(vr));
        std::unique_ptr<QDialog> dialog;
        // The numeric VRs have a width in bytes and share one kind of dialog; the text VRs get
        // theirs by name below. A VR added to the list needs one of the two, since a dialog left
        // null is dereferenced further down.
        if (NumberWidth(tag.GetVR()))
            dialog = CreateNumberDialog(&tag, nullptr);
        const QString v = QString::fromLatin1(vr);
        if (v == "AE") dialog = std::make_unique<MCDlgTagAE>(&tag);
        if (v == "AS") dialog = std::make_unique<MCDlgTagAS>(&tag);
        if (v == "AT") dialog = std::make_unique<MCDlgTagAT>(&tag);
        if (v == "CS") dialog = std::make_unique<MCDlgTagCS>(&tag);
        if (v == "DA") dialog = std::make_unique<MCDlgTagDA>(&tag);
        if (v == "DS") dialog = std::make_unique<MCDlgTagDS>(&tag);
        if (v == "DT") dialog = std::make_unique<MCDlgTagDT>(&tag);
        if (v == "IS") dialog = std::make_unique<MCDlgTagIS>(&tag);
        if (v == "LO") dialog = std::make_unique<MCDlgTagLO>(&tag, QString());
        if (v == "LT") dialog = std::make_unique<MCDlgTagLT>(&tag, QString());
        if (v == "PN") dialog = std::make_unique<MCDlgTagPN>(&tag, QString());
        if (v == "SH") dialog = std::make_unique<MCDlgTagSH>(&tag, QString());
        if (v == "ST") dialog = std::make_unique<MCDlgTagST>(&tag, QString());
        if (v == "TM") dialog = std::make_unique<MCDlgTagTM>(&tag);
        if (v == "UI") dialog = std::make_unique<MCDlgTagUI>(&tag);
        if (v == "UT") dialog = std::make_unique<MCDlgTagUT>(&tag, QString());
        // The cast is unchecked, so whatever is created above has to derive from MCDlgTagBase.
        auto* base = static_cast<MCDlgTagBase*>(dialog.get());
        grab(*dialog, QStringLiteral("valueedit_") + v, [base] { return base->DoModal(); });
        MCDlgHelp help;
        help.m_strText = VRHelpText(v);
        grab(help, QStringLiteral("valueedit_help_") + v, [&help] { return help.DoModal(); });
    }
    CDicomTag pn(0x0010, 0x0010);
    pn.SetVR(QStringLiteral("PN"));
    MCDlgTagPNSmall pnSmall(&pn, QString());
    grab(pnSmall, QStringLiteral("valueedit_PNSmall"), [&] { return pnSmall.DoModal(); });
    CDicomTag us(0x0028, 0x0010);
    us.SetVR(QStringLiteral("US"));
    // The length is given because the bytes contain a zero. Four bytes are two US values of 2
    // bytes each, so the number dialogs have more than one value to show.
    us.SetValue(4, "\x01\x00\x40\x9C");
    MCDlgTagNumber number(&us);
    grab(number, QStringLiteral("valueedit_Number"), [&] { return number.DoModal(); });
    MCDlgTagNumberSmall small(&us);
    grab(small, QStringLiteral("valueedit_NumberSmall"), [&] { return small.DoModal(); });
    MCDlgTagSex sex;
    grab(sex, QStringLiteral("valueedit_Sex"), [&] { return sex.DoModal(); });
    MCDlgTagModality modality;
    grab(modality, QStringLiteral("valueedit_Modality"), [&] { return modality.DoModal(); });
    MCDlgTagTransferSyntax syntax;
    syntax.m_nSyntax = 0;
    grab(syntax, QStringLiteral("valueedit_TransferSyntax"), [&] { return syntax.DoModal(); });
    MCDlgPixelModule pixel;
    pixel.m_nBitsAllocated = 16;
    pixel.m_nBitsStored = 12;
    pixel.m_nSamplesPerPixel = 1;
    grab(pixel, QStringLiteral("valueedit_PixelModule"), [&] { return pixel.DoModal(); });
    MCDlgTagInsert insert;
    grab(insert, QStringLiteral("valueedit_Insert"), [&] { return insert.DoModal(); });
    MCDlgSQSize sq;
    grab(sq, QStringLiteral("valueedit_SQSize"), [&] { return sq.DoModal(); });
    MCDlgUIDGenerator uid;
    grab(uid, QStringLiteral("valueedit_UIDGenerator"), [&] { return uid.DoModal(); });
}
