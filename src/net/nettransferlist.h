#pragma once
// "NetTransfer.dat": 32-bit version 1, then records until the end of the file, each nine fields
// of a 32-bit byte length and that many bytes of UTF-16LE text. Little-endian, field by field.
#include "net/netrecords.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

// At most this many entries are written (the newest), each field cut to kNetTransferFieldUnits.
constexpr int kNetTransferListMax = 100;
constexpr int kNetTransferFieldUnits = 4094;

// The file's bytes for the newest kNetTransferListMax entries of the list, oldest first.
QByteArray EncodeNetTransferList(const std::vector<MCNetTransfer>& list);
// Every whole record of the bytes, in file order; a bad version gives none, a short field ends
// the list.
std::vector<MCNetTransfer> DecodeNetTransferList(QByteArrayView bytes);

// Replaces the file whole (a failed write keeps the old one); false when nothing was written.
bool SaveNetTransferList(const QString& path, const std::vector<MCNetTransfer>& list);
// Appends the file's records whose series folder still holds a DICOMDIR, each first removing
// the entries equal to it. A missing or unreadable file adds nothing.
void LoadNetTransferList(const QString& path, std::vector<MCNetTransfer>& list);
