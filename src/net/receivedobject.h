#pragma once
// A C-STORE object while it arrives: its data set bytes stream straight into a PS3.10 file (meta
// group from the command and the presentation context, then the bytes as received) in the vault's
// incoming folder, so an object of any size never sits in memory whole. The file is removed when
// the object dies unless it was filed (moved away) before.
#include <QString>
#include <cstdint>
#include <cstdio>

class MCNetReceivedObject {
public:
    MCNetReceivedObject() = default;
    ~MCNetReceivedObject();
    MCNetReceivedObject(const MCNetReceivedObject&) = delete;
    MCNetReceivedObject& operator=(const MCNetReceivedObject&) = delete;

    // Creates the file exclusively in folder and writes the preamble and meta group. maxBytes
    // bounds the data set, reserveBytes is the free space the disk must keep; false with error.
    bool Begin(const QString& folder, const QString& sopClassUid, const QString& sopInstanceUid,
               const QString& transferSyntax, const QString& sourceAETitle, uint64_t maxBytes,
               uint64_t reserveBytes, QString& error);
    // False (and the file is dropped) on a write error, past maxBytes or below the reserve.
    bool Append(const uint8_t* bytes, uint64_t count);
    // Flushes and closes; false on a write error.
    bool Finish();
    // After Finish: empty when every element of the data set lies within it, else why not
    // (a deflated data set is not looked into).
    QString StructureError() const;
    // Deletes the file now.
    void Discard();
    // The filer took the file (renamed it): nothing left to delete.
    void Filed() { m_strPath.clear(); }

    const QString& Path() const { return m_strPath; }
    uint64_t DataSetBytes() const { return m_nDataSetBytes; }
    bool Failed() const { return m_bFailed; }
    const QString& Error() const { return m_strError; }

    QString m_strSopClassUID;
    QString m_strSopInstanceUID;
    QString m_strTransferSyntax;
    // The C-STORE status when the object is not filed: out of resources unless the one who
    // refused it says its content was the cause.
    uint16_t m_nRefusalStatus = 0xA700;

private:
    QString m_strPath;
    std::FILE* m_pFile = nullptr;
    uint64_t m_nDataSetBytes = 0;
    uint64_t m_nHeaderBytes = 0;     // preamble and meta group before the data set
    uint64_t m_nMaxBytes = 0;
    uint64_t m_nReserveBytes = 0;
    uint64_t m_nSinceSpaceCheck = 0;
    bool m_bFailed = false;
    QString m_strError;
};
