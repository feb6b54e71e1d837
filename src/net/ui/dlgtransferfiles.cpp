/*
 * Builds a progress window of fixed size and keeps the user's wish to cancel as a flag. Create
 * shows it over its parent, UpdateData(false) copies the two texts into the labels, and
 * DestroyWindow merely hides it, so m_bCancel can still be read afterwards. Cancel, Escape and the
 * close box all lead to OnCancel, which leaves the window open.
 */
#include "net/ui/dlgtransferfiles.h"

#include "ui/uishell.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
// Dialog units of the template to pixels of the 8-point dialog font.
int DluX(int x) { return x * 3 / 2; }
// Multiplying before dividing loses less to rounding: a height of 105 units gives 1365 / 8, cut to
// 170 pixels.
int DluY(int y) { return y * 13 / 8; }
}  // namespace

MCDlgTransferFiles::MCDlgTransferFiles(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Transfer Files"));
    setObjectName(QString::number(kResource));
    setFixedSize(DluX(177), DluY(105));
    const auto place = [this](QWidget* w, int x, int y, int cx, int cy, int id) {
        w->setParent(this);
        w->setGeometry(DluX(x), DluY(y), DluX(cx), DluY(cy));
        w->setObjectName(QString::number(id));
    };
    m_lblSeries = new QLabel;
    place(m_lblSeries, 7, 13, 163, 9, kSeriesText);
    auto* seriesBar = new QProgressBar;
    seriesBar->setTextVisible(false);
    place(seriesBar, 7, 26, 163, 12, kSeriesBar);
    m_lblFile = new QLabel;
    place(m_lblFile, 7, 45, 163, 9, kFileText);
    auto* fileBar = new QProgressBar;
    fileBar->setTextVisible(false);
    place(fileBar, 7, 59, 163, 12, kFileBar);
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"));
    place(m_btnCancel, 59, 84, 50, 14, 2);
    m_progressSeries.Attach(seriesBar);
    m_progressFile.Attach(fileBar);
    connect(m_btnCancel, &QPushButton::clicked, this, &MCDlgTransferFiles::OnCancel);
}

bool MCDlgTransferFiles::Create(QWidget* parent)
{
    if (!parent) parent = UiShell().MainWindow();
    // setParent replaces the window flags and hides the widget, so Qt::Dialog is passed again to
    // keep this a window of its own, and show has to come later.
    if (parent) setParent(parent, windowFlags() | Qt::Dialog);
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    UpdateData(false);
    show();
    return true;
}

void MCDlgTransferFiles::DestroyWindow()
{
    hide();
}

void MCDlgTransferFiles::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) return;
    m_lblSeries->setText(m_strSeriesText);
    m_lblFile->setText(m_strFileText);
}

void MCDlgTransferFiles::OnCancel()
{
    m_bCancel = 1;
    m_btnCancel->setText(QStringLiteral("Please Wait..."));
    m_btnCancel->setEnabled(false);
}

// A disabled button means that the cancel was already requested, so further tries change nothing.
void MCDlgTransferFiles::reject()
{
    // Escape cancels the transfer; only the transfer's loop ends the window.
    if (m_btnCancel->isEnabled()) OnCancel();
}

void MCDlgTransferFiles::closeEvent(QCloseEvent* event)
{
    event->ignore();
    reject();
}
