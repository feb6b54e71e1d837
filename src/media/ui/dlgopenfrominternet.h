#pragma once
// Open a file from Internet: downloads one address into a local file with progress and keeps
// the eight last addresses. The download runs on the event loop: "Download" is disabled while
// it runs and "Close" aborts it, ending the dialog once the transfer has stopped.
#include "platform/recentlist.h"

#include <QDialog>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QSaveFile;

class MCDlgOpenFromInternet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 386;

    explicit MCDlgOpenFromInternet(QWidget* parent = nullptr);
    ~MCDlgOpenFromInternet() override;

    // IDOK after a successful download (the file is m_strLocalFile), IDCANCEL otherwise.
    int DoModal();
    int exec() override;

    // True while a transfer runs.
    bool IsDownloading() const { return !m_reply.isNull(); }

    QString m_strURL;
    QString m_strLocalFile;
    MCRecentList m_recentUrls{QStringLiteral("Recent URL List")};
    int m_bCancelled = 0;

    QComboBox* m_comboURL;        // 1238
    QLineEdit* m_editLocalFile;   // 1001
    QProgressBar* m_progress;     // 1004
    QLabel* m_staticStatus;       // 1006

    void OnSelectURL(int index);
    void OnBrowse();
    void OnDownload();
    void OnHelp();

public slots:
    void reject() override;

private:
    bool OnInitDialog();
    void UpdateData(bool save);
    // The local path made of the current folder part and name.
    QString PathInLocalFolder(const QString& name) const;
    void StartDownload();
    void OnReadyRead();
    void OnProgress(qint64 received, qint64 total);
    void OnFinished();
    void OnOK();
    void EnableInput(bool enable);
    QPushButton* Button(int id) const;

    QNetworkAccessManager m_net;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QSaveFile> m_file;
    QString m_strWriteError;   // set when the local file could not take the data
    quint32 m_nWriteError = 0;
    bool m_bInitialised = false;
};
