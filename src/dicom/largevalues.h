#pragma once
// A header-only read for callers that take short texts only (filing received objects, directory
// records): every value longer than bound stays on disk, its element holding no bytes but its
// value offset and file length. Such a header is never written back.
#include <QString>
#include <cstdint>

class CDicomHeader;

inline constexpr uint64_t kLargeValueBound = 1024 * 1024;

bool ReadHeaderLeavingLargeValues(CDicomHeader& header, const QString& path, uint64_t bound = kLargeValueBound);
