// The File Editor with the real value dialogs, driven as a user drives them: a number its VR
// cannot hold is refused with its range, every AT value is edited, a URI is edited, UN and OB
// values are listed as hex bytes; what is saved, pydicom reads back.
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "dicom/dicomfile.h"
#include "support/qtapptest.h"
#include "tagedit/dlgdicomedit.h"
#include "tagedit/tagdialogfactory.h"
#include "tagedit/tagdispatch.h"
#include "tagedit/tagedittest.h"
#include "tagedit/taglist.h"
#include "tagedit/taglistcontrol.h"
#include "ui/uishell.h"
#include "valueedit/dlgtagnumber.h"

#include <functional>

namespace {

constexpr const char* kValueEditorsFixture = R"PY(
ds.add_new(0x00280106, "SS", -1)
ds.add_new(0x00720082, "SV", [5, -6])
ds.add_new(0x00280009, "AT", [0x00181063, 0x00181065])
ds.add_new(0x00081190, "UR", "http://old.example/wado")
ds.add_new(0x00091001, "UN", b"\x01\x02\xff\x80")
ds.add_new(0x00420011, "OB", b"%PDF")
)PY";

// pydicom's reading: tag "GGGGEEEE" -> value as text (several values as a list).
constexpr const char* kReadBack = R"PY(
import json, sys, pydicom
from pydicom.multival import MultiValue
ds = pydicom.dcmread(sys.argv[1])
out = {}
for e in ds:
    v = e.value
    out["%08X" % e.tag] = [str(x) for x in v] if isinstance(v, (list, MultiValue)) else str(v)
print(json.dumps(out))
)PY";

// The messages of the dialogs' checks, kept instead of shown.
struct RecordingShell : MCUiShell {
    RecordingShell() { SetUiShell(this); }
    ~RecordingShell() override { SetUiShell(nullptr); }
    void ShowWarning(QWidget*, const QString& text) override { messages << text; }
    void ShowError(QWidget*, const QString& text) override { messages << text; }
    void ShowInformation(QWidget*, const QString& text) override { messages << text; }
    QStringList messages;
};

// The real dialogs; Save writes to one path.
struct SavingFactory : MCQtTagDialogFactory {
    QString target;
    bool RunFileDialog(QWidget*, const TagFileDialogRequest&, QString* path) override
    {
        *path = target;
        return true;
    }
};

// act runs on the modal dialog that the next call opens; one that act left open (another
// dialog than it expected) is cancelled, so that a failure cannot hang the test.
void OnNextModal(std::function<void(QWidget*)> act)
{
    QTimer::singleShot(0, [act] {
        QPointer<QWidget> w = QApplication::activeModalWidget();
        ASSERT_TRUE(w);
        act(w);
        if (auto* dialog = qobject_cast<QDialog*>(w.data()); dialog && dialog->isVisible())
            dialog->reject();
    });
}

void Click(QWidget* dialog, const char* id)
{
    auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(id));
    ASSERT_TRUE(button) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

void Retype(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

class ValueEditors : public testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_PYDICOM();
        m_source = m_dir.file("values.dcm");
        ASSERT_TRUE(vltagtest::MakePydicomFixture(kValueEditorsFixture, m_source));
        m_factory.target = m_dir.file("saved.dcm");
        m_dialog = std::make_unique<MCDlgDicomEdit>(nullptr, &m_factory);
        m_dialog->show();
        ASSERT_EQ(m_dialog->Editor().Load(m_source, m_dialog.get()), DicomEditLoad::Loaded);
    }
    QString Cell(uint16_t group, uint16_t element)
    {
        const MCTagListModel& model = m_dialog->List()->Model();
        return model.RowTexts(model.FindRow(group, element)).value(kTagColValue);
    }
    // Edit Tag on the row; act answers the dialog it opens.
    void Edit(uint16_t group, uint16_t element, std::function<void(QWidget*)> act)
    {
        MCTagListControl* list = m_dialog->List();
        list->clearSelection();
        list->topLevelItem(list->Model().FindRow(group, element))->setSelected(true);
        OnNextModal(std::move(act));
        m_dialog->OnEditTag();
    }
    QJsonObject SaveAndReadBack()
    {
        m_dialog->OnSave();
        const vltest::ToolResult r = vltest::RunPython(QString::fromLatin1(kReadBack), {m_factory.target});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out).object();
    }

    vltest::ScratchDir m_dir;
    QString m_source;
    SavingFactory m_factory;
    std::unique_ptr<MCDlgDicomEdit> m_dialog;
};

// The value list of the element, its first value edited in the single-value dialog: typed text
// refused with the range, then accepted text.
void EditFirstNumber(QWidget* w, const QString& refused, const QString& accepted, RecordingShell& shell,
                     QStringList* messages, bool* stayedOpen)
{
    auto* list = qobject_cast<MCDlgTagNumber*>(w);
    ASSERT_TRUE(list);
    list->m_list->setCurrentRow(0);
    OnNextModal([&, refused, accepted](QWidget* single) {
        auto* edit = single->findChild<QLineEdit*>(QStringLiteral("33003"));
        ASSERT_TRUE(edit);
        Retype(edit, refused);
        Click(single, "1");
        *messages = shell.messages;
        *stayedOpen = single->isVisible() && edit->text() == refused;
        Retype(edit, accepted);
        Click(single, "1");
    });
    Click(list, "33072");
    Click(list, "1");
}

}  // namespace

TEST_F(ValueEditors, NumbersBeyondTheirVRAreRefusedWithTheRangeAndNothingIsStored)
{
    RecordingShell shell;
    QStringList ssMessages, svMessages;
    bool ssOpen = false, svOpen = false;
    Edit(0x0028, 0x0106, [&](QWidget* w) {
        EditFirstNumber(w, QStringLiteral("40000"), QStringLiteral("32767"), shell, &ssMessages, &ssOpen);
    });
    shell.messages.clear();
    Edit(0x0072, 0x0082, [&](QWidget* w) {
        EditFirstNumber(w, QStringLiteral("-9223372036854775809"), QStringLiteral("-9223372036854775808"), shell,
                        &svMessages, &svOpen);
    });
    EXPECT_EQ(ssMessages, QStringList{QStringLiteral("Enter an integer between -32768 and 32767.")});
    EXPECT_TRUE(ssOpen);
    EXPECT_EQ(svMessages,
              QStringList{QStringLiteral("Enter an integer between -9223372036854775808 and 9223372036854775807.")});
    EXPECT_TRUE(svOpen);
    EXPECT_EQ(Cell(0x0028, 0x0106), QStringLiteral("32767 "));
    EXPECT_EQ(Cell(0x0072, 0x0082), QStringLiteral("-9223372036854775808 \\-6 "));

    const QJsonObject read = SaveAndReadBack();
    EXPECT_EQ(read.value("00280106").toString(), QStringLiteral("32767"));
    EXPECT_EQ(read.value("00720082").toArray(), (QJsonArray{"-9223372036854775808", "-6"}));
}

TEST_F(ValueEditors, EveryATValueAndTheURIAreEditedAndSaved)
{
    RecordingShell shell;
    QStringList listed;
    Edit(0x0028, 0x0009, [&](QWidget* w) {
        auto* list = qobject_cast<MCDlgTagNumber*>(w);
        ASSERT_TRUE(list);
        for (int i = 0; i < list->m_list->count(); ++i)
            listed << list->m_list->item(i)->text();
        list->m_list->setCurrentRow(1);
        OnNextModal([](QWidget* at) {
            Retype(at->findChild<QLineEdit*>(QStringLiteral("33004")), QStringLiteral("20"));
            Retype(at->findChild<QLineEdit*>(QStringLiteral("33005")), QStringLiteral("13"));
            Click(at, "1");
        });
        Click(list, "33072");
        Click(list, "1");
    });
    EXPECT_EQ(listed, (QStringList{"0018, 1063", "0018, 1065"}));

    QString shown;
    Edit(0x0008, 0x1190, [&](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>(QStringLiteral("33003"));
        ASSERT_TRUE(edit);
        shown = edit->text();
        Retype(edit, QStringLiteral("https://new.example/studies/1.2.3"));
        Click(w, "1");
    });
    EXPECT_EQ(shown, QStringLiteral("http://old.example/wado "));
    EXPECT_EQ(shell.messages, QStringList());

    const QJsonObject read = SaveAndReadBack();
    EXPECT_EQ(read.value("00280009").toArray(), (QJsonArray{"(0018, 1063)", "(0020, 0013)"}));
    EXPECT_EQ(read.value("00081190").toString(), QStringLiteral("https://new.example/studies/1.2.3"));
}

TEST_F(ValueEditors, UNAndOBValuesAreListedAsHexBytes)
{
    EXPECT_EQ(Cell(0x0009, 0x1001), QStringLiteral("01 02 FF 80"));
    EXPECT_EQ(Cell(0x0042, 0x0011), QStringLiteral("25 50 44 46"));
    // What the list shows is what the column draws.
    MCTagListControl* list = m_dialog->List();
    QTreeWidgetItem* row = list->topLevelItem(list->Model().FindRow(0x0009, 0x1001));
    EXPECT_EQ(row->text(kTagColValue), QStringLiteral("01 02 FF 80"));
}

// The VRs that opened nothing: UR gets its text dialog, SV and UV the list of numbers.
TEST(TagDispatch, URSVAndUVOpenTheirEditors)
{
    const struct {
        const char* vr;
        TagValueDialog kind;
    } cases[] = {{"UR", TagValueDialog::UR}, {"SV", TagValueDialog::Number}, {"UV", TagValueDialog::Number},
                 {"AT", TagValueDialog::AT}};
    for (const auto& c : cases) {
        CDicomTag element(0x0009, 0x1002);
        element.SetVR(QString::fromLatin1(c.vr));
        const auto kind = ValueDialogForVR(element, QString(), TagEditRules::FileEditor);
        ASSERT_TRUE(kind.has_value()) << c.vr;
        EXPECT_EQ(*kind, c.kind) << c.vr;
    }
}
