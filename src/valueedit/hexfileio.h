#pragma once
// Whole files in and out of the hex tools. Sizes are 64-bit; a file that does not fit in
// memory twice (the edited bytes and the copy kept for Reload) is refused before anything is
// allocated, never read in part. Writing goes through a temporary file renamed over the target.
#include <QString>

#include <cstdint>

enum class MCHexFileStatus { Loaded, Missing, CannotOpen, Empty, TooLarge, ReadFailed };

struct MCHexFileRead {
    MCHexFileStatus status = MCHexFileStatus::CannotOpen;
    uint8_t* data = nullptr;   // a VLAlloc block the caller frees; null unless Loaded
    uint64_t length = 0;
};

// Reads the whole file.
MCHexFileRead ReadFileForHexEditor(const QString& path);
// Whether a block of length bytes and its copy fit in the memory available now.
bool FitsInMemoryTwice(uint64_t length);

// Replaces the file with the bytes and makes it writable for its owner; false with the old
// file as it was when any step fails.
bool WriteFileFromHexEditor(const QString& path, const uint8_t* data, uint64_t length);
