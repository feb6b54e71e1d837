#pragma once
// Filing of received objects into the transfer vault: <patient name> (<patient ID>)/<study UID>/
// <series UID>/nnnnn. Headless: every refusal is an error text and log lines, never a message box,
// and nothing is ever written outside the vault.
#include "net/netrecords.h"
#include "platform/foldernames.h"

#include <QString>
#include <cstdint>
#include <memory>

class CDicomHeader;

class MCTransferVault {
public:
    // root: the vault folder, with or without its trailing '/'.
    explicit MCTransferVault(const QString& root = QString());
    ~MCTransferVault();
    MCTransferVault(const MCTransferVault&) = delete;
    MCTransferVault& operator=(const MCTransferVault&) = delete;

    void SetRoot(const QString& root);
    // The vault folder with a trailing '/'.
    QString Root() const;
    // The folder inside the vault where objects arrive before they are filed (made on demand);
    // empty when it cannot be made.
    QString IncomingFolder();

    // Files the complete PS3.10 file at tempPath (in IncomingFolder()) for the data set parsed from
    // it: into its series folder under the next free five-digit number (created exclusively), or
    // in place of the file there that holds the same SOP Instance UID. On success the temporary
    // file has become filedPath and the transfer texts but the date are filled. On failure the
    // temporary file is left to its owner, errorText tells why and logLines holds the lines for
    // the connection log ("\r\n" line ends); refusalStatus, when given, gets the C-STORE status
    // of the refusal: 0xA900 when the data set lacks what filing needs, else 0xA700.
    bool FileObject(const CDicomHeader& dataSet, const QString& sopInstanceUid, const QString& tempPath,
                    QString& filedPath, MCNetTransfer& transfer, QString& errorText, QString& logLines,
                    uint16_t* refusalStatus = nullptr);

private:
    struct Index;
    QString m_root;
    std::unique_ptr<Index> m_index;
};
