#pragma once
// Putting a staged CD folder on a disc or into an ISO image with xorriso (Rock Ridge and
// Joliet), run as a program with an argument list. The drives are scanned once per run of the
// program; without a writer the staged folder becomes an image file instead.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct MCCdrWriter {
    QString device;        // as xorriso names it: "/dev/sr0"
    QString description;   // vendor and model as listed
};

// The program run: "xorriso" on the PATH unless a test names another; empty restores it.
QString CdrBurnProgram();
void SetCdrBurnProgram(const QString& program);

// The writers "xorriso -devices" lists (none when it cannot run or finds none).
std::vector<MCCdrWriter> ScanCdrWriters();
// ScanCdrWriters of the first call, kept for the rest of the run.
const std::vector<MCCdrWriter>& CdrWriters();
// Forgets the kept scan so that the next CdrWriters scans again (tests).
void ForgetCdrWriterScan();

// The arguments that write the folder's contents as the root of a new image on outdev (a
// drive, or "stdio:" and a file). ejecting: a disc leaves the drive when written.
QStringList CdrWriteArguments(const QString& stagingFolder, const QString& outdev, bool ejecting);

// Called while xorriso runs (the caller's event pump); may be empty.
using CdrPump = std::function<void()>;

// Burns the folder to the drive; false with xorriso's last messages in error.
bool BurnCdrFolder(const QString& stagingFolder, const QString& device, QString* error = nullptr,
                   const CdrPump& pump = {});
// Writes the folder as an ISO image file at imagePath. The image is made under a fresh name
// beside it and renamed over imagePath when complete: a failure leaves an existing file as it was.
bool WriteCdrImage(const QString& stagingFolder, const QString& imagePath, QString* error = nullptr,
                   const CdrPump& pump = {});
