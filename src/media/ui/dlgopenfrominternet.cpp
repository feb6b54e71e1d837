/*
 * Downloads one address into a local file through the event loop, with fields for both and a
 * progress display. OnDownload settles the target path and asks before overwriting, StartDownload
 * opens the file and sends the request, and the reply's signals then drive the writing and the
 * progress. Every transfer that is not cut off by the destructor ends in OnFinished, which commits
 * or discards the file and decides whether the dialog closes. m_reply is set only while a transfer
 * runs, so it tells the other methods whether they may start or must abort one.
 */
#include "media/ui/dlgopenfrominternet.h"

#include "app/base/appmessages.h"
#include "media/downloadtext.h"
#include "platform/pathparts.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {

// Spelling out the hints gives the window a title, a system menu and a close button, but no
// minimise or maximise button.
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// The id becomes the object name, by which Button finds the control later. Switching autoDefault
// off keeps Enter with the default button, "Download".
QPushButton* MakeButton(QWidget* parent, const char* text, int id)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// Only creates and connects the controls; the recent addresses and the starting folder are filled
// in by OnInitDialog at the first exec.
MCDlgOpenFromInternet::MCDlgOpenFromInternet(QWidget* parent)
    : QDialog(parent, kDialogFlags),
      m_comboURL(new QComboBox(this)),
      m_editLocalFile(new QLineEdit(this)),
      m_progress(new QProgressBar(this)),
      m_staticStatus(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Open a file from Internet"));
    setObjectName(QString::number(kResource));
    m_comboURL->setObjectName(QStringLiteral("1238"));
    m_comboURL->setEditable(true);
    // Pressing Enter must not add the typed text to the list, which is meant to hold the
    // remembered addresses.
    m_comboURL->setInsertPolicy(QComboBox::NoInsert);
    m_comboURL->setMinimumContentsLength(48);
    // Keeps a long address in the list from widening the whole dialog.
    m_comboURL->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_editLocalFile->setObjectName(QStringLiteral("1001"));
    m_progress->setObjectName(QStringLiteral("1004"));
    m_progress->setTextVisible(false);
    m_staticStatus->setObjectName(QStringLiteral("1006"));
    m_staticStatus->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    QPushButton* browse = MakeButton(this, "...", 1372);
    QPushButton* download = MakeButton(this, "Download", 1002);
    download->setDefault(true);
    QPushButton* close = MakeButton(this, "Close", IDCANCEL);
    QPushButton* help = MakeButton(this, "Help...", 1367);
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("...")) * 2 + 24);

    auto* local = new QHBoxLayout;
    local->addWidget(m_editLocalFile, 1);
    local->addWidget(browse);

    auto* group = new QGroupBox(QStringLiteral("Download progress"), this);
    auto* groupLayout = new QGridLayout(group);
    groupLayout->addWidget(new QLabel(QStringLiteral("Download status:"), group), 0, 0);
    groupLayout->addWidget(m_staticStatus, 0, 1);
    groupLayout->addWidget(m_progress, 1, 0, 1, 2);
    groupLayout->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    int width = 0;
    // All three buttons get the width of the widest: hints of 75, 60 and 64 make each 75 wide.
    for (QPushButton* b : {download, close, help}) width = std::max(width, b->sizeHint().width());
    for (QPushButton* b : {download, close, help}) {
        b->setFixedWidth(width);
        buttons->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter URL of a file to download:"), this));
    layout->addWidget(m_comboURL);
    layout->addSpacing(4);
    layout->addWidget(new QLabel(QStringLiteral("Enter the filename to save the file as:"), this));
    layout->addLayout(local);
    layout->addSpacing(4);
    layout->addWidget(group);
    layout->addStretch();
    layout->addLayout(buttons);

    // activated comes only from a choice by the user, so filling the list in OnInitDialog does not
    // run the handler.
    connect(m_comboURL, &QComboBox::activated, this, &MCDlgOpenFromInternet::OnSelectURL);
    connect(browse, &QPushButton::clicked, this, &MCDlgOpenFromInternet::OnBrowse);
    connect(download, &QPushButton::clicked, this, &MCDlgOpenFromInternet::OnDownload);
    connect(close, &QPushButton::clicked, this, &MCDlgOpenFromInternet::reject);
    connect(help, &QPushButton::clicked, this, &MCDlgOpenFromInternet::OnHelp);
}

// abort() emits finished at once, so the reply is disconnected first; otherwise OnFinished would
// show messages and close a dialog that is being destroyed. Cancelling the file drops the
// temporary data and leaves an existing target as it was.
MCDlgOpenFromInternet::~MCDlgOpenFromInternet()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    if (m_file) m_file->cancelWriting();
}

// Gives null when no child button carries that id.
QPushButton* MCDlgOpenFromInternet::Button(int id) const
{
    return findChild<QPushButton*>(QString::number(id));
}

// The setup runs at the first call only, so a later exec does not add the addresses to the list a
// second time.
int MCDlgOpenFromInternet::exec()
{
    if (!m_bInitialised) {
        m_bInitialised = true;
        if (!OnInitDialog()) return -1;
    }
    return QDialog::exec();
}

int MCDlgOpenFromInternet::DoModal()
{
    const int result = exec();
    // The failed setup has to be sorted out first, as -1 would otherwise be reported as IDCANCEL.
    if (result < 0) return -1;
    return result == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool MCDlgOpenFromInternet::OnInitDialog()
{
    m_recentUrls.Load();
    m_comboURL->addItems(m_recentUrls.NewestFirst());
    m_progress->setRange(0, 100);
    // Only a folder so far; the file name comes from the chosen address or, at the latest, in
    // OnDownload.
    m_strLocalFile = GetCurrentFolderPath();
    // Adding items to an empty editable combo box puts the first one into its edit field. This
    // replaces it with m_strURL.
    UpdateData(false);
    m_comboURL->setFocus(Qt::OtherFocusReason);
    return true;
}

// True copies the controls into the members, false the members into the controls. Both fields are
// always copied together, so a method that changes one member reads the controls first or it would
// wipe out what was typed in the other.
void MCDlgOpenFromInternet::UpdateData(bool save)
{
    if (save) {
        m_strURL = m_comboURL->currentText();
        m_strLocalFile = m_editLocalFile->text();
    } else {
        m_comboURL->setEditText(m_strURL);
        m_editLocalFile->setText(m_strLocalFile);
    }
}

// With "/data/old.dcm" as the local path and "new.dcm" as the name the result is "/data/new.dcm".
QString MCDlgOpenFromInternet::PathInLocalFolder(const QString& name) const
{
    // A local path without a folder part names a file in the current folder.
    QString folder = GetFolderPart(m_strLocalFile);
    if (folder.isEmpty()) folder = GetCurrentFolderPath();
    return WithTrailingSlash(folder) + name;
}

// Takes the picked address and derives a new local name from it, keeping the folder the user had
// entered. An index outside the list leaves the address as it stands in the edit field.
void MCDlgOpenFromInternet::OnSelectURL(int index)
{
    UpdateData(true);
    if (index >= 0 && index < m_comboURL->count()) {
        m_strURL = m_comboURL->itemText(index);
        UpdateData(false);
    }
    m_comboURL->setFocus(Qt::OtherFocusReason);
    if (!m_strURL.isEmpty() && m_comboURL->lineEdit()) m_comboURL->lineEdit()->selectAll();
    m_strLocalFile = PathInLocalFolder(UrlFileName(m_strURL));
    UpdateData(false);
}

void MCDlgOpenFromInternet::OnBrowse()
{
    UpdateData(true);
    const QString start = GetFolderPart(m_strLocalFile);
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select folder"), start,
                                                             QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return;
    // The old file name is dropped on purpose of the trailing slash: it marks a path without a
    // name, which OnDownload then fills in from the address.
    m_strLocalFile = WithTrailingSlash(folder);
    UpdateData(false);
}

void MCDlgOpenFromInternet::OnDownload()
{
    // The button is disabled during a transfer, but a second start would replace m_file and
    // m_reply under the running one, so the state is checked here too.
    if (IsDownloading()) return;
    UpdateData(true);
    if (m_strURL.isEmpty()) {
        VLShowMessage(QStringLiteral("Please enter a URL    "), MCMessageIcon::None);
        return;
    }
    // The name part of the local path; a path ending in '/' has none, a bare name is one.
    const auto localName = [this] {
        // GetFileNamePart hands back its whole input in two cases, and the slash tells them apart:
        // "/data/" has no name and gives an empty string, while "a.dcm" is itself the name.
        const QString name = GetFileNamePart(m_strLocalFile);
        return name == m_strLocalFile && m_strLocalFile.contains(QLatin1Char('/')) ? QString() : name;
    };
    if (localName().isEmpty()) {
        m_strLocalFile = PathInLocalFolder(UrlFileName(m_strURL));
        UpdateData(false);
    }
    // Taken again because the path may just have been completed. An address that yields no name
    // leaves it unusable, and the check below then asks the user for one.
    const QString name = localName();
    // ".", ".." or a NUL would write somewhere other than the file the user sees named.
    if (!IsUsableLocalFileName(name)) {
        VLShowMessage(QStringLiteral("Please enter a local file name    "), MCMessageIcon::None);
        m_editLocalFile->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Gives a bare name its folder, so the question about overwriting and the download itself
    // refer to the same full path.
    m_strLocalFile = PathInLocalFolder(name);
    UpdateData(false);
    if (QFileInfo::exists(m_strLocalFile) &&
        !VLAskYesNo(QStringLiteral("Local file already exists.    \nOverwrite existing file?")))
        return;
    StartDownload();
}

// The file is opened before the request is sent, so a target that cannot be written fails without
// any network traffic.
void MCDlgOpenFromInternet::StartDownload()
{
    UpdateData(true);
    // An error left from an earlier attempt would make OnReadyRead ignore all data of this one.
    m_strWriteError.clear();
    // The transfer goes to a temporary file beside the target, renamed over it only when
    // complete: a failed or aborted download leaves no partial file and the old one intact.
    m_file = std::make_unique<QSaveFile>(m_strLocalFile);
    if (!m_file->open(QIODevice::WriteOnly)) {
        // Text and code are copied out first because reset() destroys the object that holds them.
        const QString text = m_file->errorString();
        const quint32 code = quint32(m_file->error());
        m_file.reset();
        VLShowMessage(DownloadFailureText(code, text), MCMessageIcon::None);
        return;
    }
    QNetworkRequest request(QUrl(AddressWithScheme(m_strURL)));
    // Redirects may not go from https to http; TLS errors are never ignored (no handler).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_staticStatus->clear();
    m_progress->setValue(0);
    // Address and path must not change while the transfer uses them. OnFinished enables the fields
    // again.
    EnableInput(false);
    m_reply = m_net.get(request);
    connect(m_reply, &QIODevice::readyRead, this, &MCDlgOpenFromInternet::OnReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &MCDlgOpenFromInternet::OnProgress);
    connect(m_reply, &QNetworkReply::finished, this, &MCDlgOpenFromInternet::OnFinished);
}

// Moves what has arrived into the temporary file. After a write error further data is ignored, as
// the transfer is already being aborted.
void MCDlgOpenFromInternet::OnReadyRead()
{
    if (!m_reply || !m_file || !m_strWriteError.isEmpty()) return;
    const QByteArray data = m_reply->readAll();
    // A short write is no error yet; writing the rest brings out the file's own error.
    qint64 done = 0;
    // For 65536 bytes of which the first call takes 40000, the second starts at offset 40000 with
    // the remaining 25536.
    while (done < data.size()) {
        const qint64 n = m_file->write(data.constData() + done, data.size() - done);
        if (n <= 0) break;
        done += n;
    }
    if (done != data.size()) {
        // The error must be saved before abort(), which runs OnFinished at once; that reads both
        // values and destroys m_file.
        m_nWriteError = quint32(m_file->error());
        m_strWriteError = m_file->errorString();
        m_reply->abort();
    }
}

// The total is -1 when the server does not announce a length, and both helpers are given it
// unchanged. Once the user has cancelled, the display stays as it is.
void MCDlgOpenFromInternet::OnProgress(qint64 received, qint64 total)
{
    if (m_bCancelled) return;
    m_staticStatus->setText(DownloadStatusText(received, total));
    m_progress->setValue(DownloadPercent(received, total));
}

// Common end of successful, failed and aborted transfers. m_reply is cleared first, so a nested
// call returns at once and closing the dialog from here on no longer tries to abort. The reply is
// released with deleteLater because its own signal is still being delivered.
void MCDlgOpenFromInternet::OnFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply) return;
    m_reply = nullptr;
    reply->deleteLater();
    const bool networkOk = reply->error() == QNetworkReply::NoError;
    if (networkOk && m_strWriteError.isEmpty()) OnReadyRead();   // what arrived with the end
    quint32 code = quint32(reply->error());
    QString text = reply->errorString();
    bool ok = networkOk && m_strWriteError.isEmpty();
    if (!m_strWriteError.isEmpty()) {
        // After a failed write the reply only reports that it was aborted, so the file's own error
        // takes its place in the message.
        code = m_nWriteError;
        text = m_strWriteError;
    }
    // The target is replaced only here. The commit can still fail after a complete transfer, and
    // that counts as a failed download.
    if (ok && !m_file->commit()) {
        ok = false;
        code = quint32(m_file->error());
        text = m_file->errorString();
    }
    if (!ok) m_file->cancelWriting();
    m_file.reset();
    EnableInput(true);
    if (ok) {
        VLShowMessage(QStringLiteral("Download completed successfully!"), MCMessageIcon::Information);
        OnOK();
        return;
    }
    VLShowMessage(DownloadFailureText(code, text), MCMessageIcon::None);
    // After a failure the dialog stays open for another try, unless the user had asked to close
    // it. The base version is called because the work of the own reject is already done.
    if (m_bCancelled) QDialog::reject();
}

// Reached only after a completed download, so failed addresses do not enter the recent list. An
// address for which RecentUrlEntry gives nothing is not remembered, but the dialog is still
// accepted.
void MCDlgOpenFromInternet::OnOK()
{
    UpdateData(true);
    // Only an address without a scheme gets "http://"; "https://x" stays as typed.
    m_strURL = AddressWithScheme(m_strURL);
    UpdateData(false);
    const QString entry = RecentUrlEntry(m_strURL);
    if (!entry.isEmpty()) m_recentUrls.Add(entry);
    QDialog::accept();
}

void MCDlgOpenFromInternet::reject()
{
    // Set before abort(), because OnFinished runs inside that call and reads the flag to decide
    // whether to close.
    m_bCancelled = 1;
    // A running transfer ends first; its end closes the dialog.
    if (m_reply) {
        m_reply->abort();
        return;
    }
    QDialog::reject();
}

// "Close" and "Help..." are left out, so a running transfer can still be aborted. The casts give
// the list one element type, and the null check covers a button that was not found.
void MCDlgOpenFromInternet::EnableInput(bool enable)
{
    for (QWidget* w : {static_cast<QWidget*>(m_comboURL), static_cast<QWidget*>(m_editLocalFile),
                       static_cast<QWidget*>(Button(1372)), static_cast<QWidget*>(Button(1002))})
        if (w) w->setEnabled(enable);
}

void MCDlgOpenFromInternet::OnHelp()
{
    // The help page is found through the dialog's resource id, the same number that serves as its
    // object name.
    UiShell().ShowHelp(HelpContextOfDialog(kResource));
}
