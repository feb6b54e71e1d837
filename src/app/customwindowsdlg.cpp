/*
 * Shows the window presets as rows of title, level and window, and edits them as plain text. The
 * dialog copies theApp.WindowPresets into the list on construction and works on the rows alone;
 * accept turns them back into presets, replaces the application's list and then saves it, while
 * Cancel drops the edits. OnApplyWindow reaches further: it sets the values of a selected row on
 * the active document straight away. Handlers that change the rows close an open cell editor
 * first, as does accept before it reads them.
 */
#include "app/customwindowsdlg.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QToolBar>
#include <cstdlib>
#include <limits>

#include "app/base/appmessages.h"
#include "app/mainframe.h"
#include "app/base/mdidocument.h"
#include "app/base/movetoolbar.h"
#include "app/opendocuments.h"
#include "app/varlodicomapp.h"
#include "app/windowpresets.h"
#include "platform/codepage.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"
#include "valueedit/dragdroplist.h"
#include "valueedit/editvalue.h"

int32_t PresetCellValue(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    // Parsing stops at the first character that is not part of a number: "40 HU" gives 40, while
    // an empty cell or plain words give 0. A number too big for long long comes back at that
    // type's limit, so the checks below still hold: "3000000000" gives 2147483647.
    const long long v = std::strtoll(bytes.constData(), nullptr, 10);
    // Out-of-range numbers are held at the limits rather than wrapped.
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

MCDlgCustomWindows::MCDlgCustomWindows(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("254"));
    setWindowTitle(QStringLiteral("Window Presets"));
    m_activeDocument = [] { return ActiveViewDocument(); };

    auto* outer = new QGridLayout(this);
    auto* box = new QGroupBox(this);
    outer->addWidget(box, 0, 0);
    auto* grid = new QGridLayout(box);
    m_list = new MCDragDropListCtrl(box);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->InsertColumn(0, QStringLiteral("Title"), 120);
    m_list->InsertColumn(1, QStringLiteral("Level"), 80);
    m_list->InsertColumn(2, QStringLiteral("Window"), 80);
    auto* frame = new QFrame(box);
    frame->setFixedWidth(30);
    m_toolbar = VLCreateMoveToolbar(frame, [this](int id) { OnMove(id); });
    m_btnInsert = new QPushButton(QStringLiteral("Insert Row"), box);
    m_btnDelete = new QPushButton(QStringLiteral("Delete Row(s)"), box);
    m_btnApply = new QPushButton(QStringLiteral("Apply Window"), box);
    m_btnOK = new QPushButton(QStringLiteral("OK"), box);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), box);
    auto* help = new QPushButton(QStringLiteral("Help..."), box);
    m_btnOK->setDefault(true);
    const std::pair<QWidget*, int> ids[] = {{m_list, IDC_LIST},       {frame, IDC_TOOLBAR_FRAME}, {m_btnInsert, IDC_INSERT},
                                            {m_btnDelete, IDC_DELETE}, {m_btnApply, IDC_APPLY},    {m_btnOK, IDOK},
                                            {cancel, IDCANCEL},        {help, 1367}};
    for (const auto& [w, id] : ids) w->setObjectName(QString::number(id));
    grid->addWidget(m_list, 0, 0, 7, 1);
    grid->addWidget(frame, 0, 1, 7, 1);
    int row = 0;
    for (QPushButton* b : {m_btnOK, cancel, m_btnInsert, m_btnDelete, m_btnApply, help}) grid->addWidget(b, row++, 2);
    grid->setRowStretch(6, 1);
    resize(470, 330);

    connect(m_btnInsert, &QPushButton::clicked, this, &MCDlgCustomWindows::OnInsertRow);
    connect(m_btnDelete, &QPushButton::clicked, this, &MCDlgCustomWindows::OnDeleteRows);
    connect(m_btnApply, &QPushButton::clicked, this, &MCDlgCustomWindows::OnApplyWindow);
    connect(m_btnOK, &QPushButton::clicked, this, &MCDlgCustomWindows::accept);
    connect(cancel, &QPushButton::clicked, this, &MCDlgCustomWindows::reject);
    connect(help, &QPushButton::clicked, this, [] { UiShell().ShowHelp(HelpContextOfDialog(254)); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &MCDlgCustomWindows::UpdateButtons);
    connect(m_list, &QTreeWidget::itemDoubleClicked, m_list, [this] { m_list->EditCellAtCursor(); });

    // OnInitDialog.
    for (const MCWindowPreset& p : theApp.WindowPresets) {
        // InsertItem at the item count appends, so the rows keep the order of the presets.
        const int r = m_list->InsertItem(m_list->GetItemCount(), p.m_strName);
        m_list->SetItemText(r, 1, QString::number(p.m_nCenter));
        m_list->SetItemText(r, 2, QString::number(p.m_nWidth));
    }
    UpdateButtons();
}

int MCDlgCustomWindows::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void MCDlgCustomWindows::UpdateButtons()
{
    const qsizetype selected = m_list->selectedItems().size();
    // Applying needs exactly one row, as the source of the values, and an active document;
    // deleting takes one row or more.
    m_btnApply->setEnabled(selected == 1 && m_activeDocument && m_activeDocument());
    m_btnDelete->setEnabled(selected > 0);
}

void MCDlgCustomWindows::OnInsertRow()
{
    m_list->CloseCellEdit();
    const int r = m_list->InsertItem(m_list->GetItemCount(), QString());
    m_list->SetItemText(r, 1, QStringLiteral("0"));
    m_list->SetItemText(r, 2, QStringLiteral("0"));
    m_list->setFocus();
    // The old selection is cleared so that the new row alone is selected, since the list allows
    // several.
    m_list->clearSelection();
    m_list->setCurrentItem(m_list->topLevelItem(r));
    // BeginCellEdit takes no cell, so the title cell has to be set first.
    m_list->SetEditCell(r, 0);
    m_list->BeginCellEdit();
    UpdateButtons();
}

void MCDlgCustomWindows::OnDeleteRows()
{
    m_list->CloseCellEdit();
    // Deleting a tree item takes it out of the tree. selectedItems returns a list of its own, so
    // the loop is not disturbed.
    for (QTreeWidgetItem* item : m_list->selectedItems()) delete item;
    UpdateButtons();
}

void MCDlgCustomWindows::OnMove(int command)
{
    m_list->CloseCellEdit();
    VLMoveSelectedRow(m_list, command);
    UpdateButtons();
}

void MCDlgCustomWindows::OnApplyWindow()
{
    m_list->CloseCellEdit();
    const QList<QTreeWidgetItem*> items = m_list->selectedItems();
    if (items.isEmpty()) return;
    const int r = m_list->indexOfTopLevelItem(items.first());
    // Read from the cells, so a changed row can be tried on the image before OK stores it.
    const int32_t centre = PresetCellValue(m_list->GetItemText(r, 1));
    const int32_t width = PresetCellValue(m_list->GetItemText(r, 2));
    MCDocument* doc = m_activeDocument ? m_activeDocument() : nullptr;
    if (!doc) return;
    doc->SetWindowLevel(centre, width);
    if (auto* frame = dynamic_cast<CMainFrame*>(theApp.GetMainFrame())) frame->ShowWindowLevel(centre, width);
}

std::vector<MCWindowPreset> MCDlgCustomWindows::RowsAsPresets() const
{
    std::vector<MCWindowPreset> presets;
    for (int r = 0; r < m_list->GetItemCount(); ++r) {
        // The name as the file will hold it: Windows-1252, cut to 255 bytes.
        QByteArray name;
        // The name goes to bytes and back, so the list in memory holds the name in the form the
        // file can keep. After the cut it also ends at the first zero byte: "AB", zero, "CD"
        // becomes "AB".
        TextToBytes(kAnsiCodePage, m_list->GetItemText(r, 0), name, nullptr, TextToBytesOptions{true});
        name.truncate(kWindowPresetNameBytes - 1);
        if (const qsizetype nul = name.indexOf('\0'); nul >= 0) name.truncate(nul);
        presets.push_back({BytesToText(kAnsiCodePage, name), PresetCellValue(m_list->GetItemText(r, 1)),
                           PresetCellValue(m_list->GetItemText(r, 2))});
    }
    return presets;
}

void MCDlgCustomWindows::accept()
{
    m_list->CloseCellEdit();
    // SaveWindowPresets takes no argument, so the new list is put in place before the call.
    theApp.WindowPresets = RowsAsPresets();
    // The new list stays in use for this run even when the file keeps the old one.
    if (!SaveWindowPresets()) VLShowMessage(QStringLiteral("I can't create the file!    "));
    QDialog::accept();
}
