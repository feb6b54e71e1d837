#pragma once
// Whole files in and out of the hex tools. Sizes are 64-bit. A regular file is mapped
// copy-on-write, not read: only the pages shown or edited become resident, typing copies the
// page it touches, and the file itself is never written through the mapping. A file that does
// not fit in memory is refused before anything is made, never read in part. Writing goes
// through a temporary file renamed over the target.
#include <QString>

#include <cstdint>

enum class MCHexFileStatus { Loaded, Missing, CannotOpen, Empty, TooLarge, ReadFailed };

struct MCHexFileRead {
    MCHexFileStatus status = MCHexFileStatus::CannotOpen;
    uint8_t* data = nullptr;   // a hex block (below) the caller frees with HexFreeBlock; null unless Loaded
    uint64_t length = 0;
};

// The whole file, mapped (read into a VLAlloc block where the file cannot be mapped).
MCHexFileRead ReadFileForHexEditor(const QString& path);
// Whether a block of length bytes and its copy fit in the memory available now.
bool FitsInMemoryTwice(uint64_t length);

// The hex tools' blocks are VLAlloc blocks or files mapped by ReadFileForHexEditor.
void HexFreeBlock(uint8_t* block);
// As VLRealloc (null on failure, the block unchanged): a mapped block shrinks in place and
// grows into a VLAlloc block, copied a piece at a time so that it is never held twice.
uint8_t* HexReallocBlock(uint8_t* block, uint64_t length);
// The file a mapped block maps; empty for any other block.
QString HexMappedFile(const uint8_t* block);

// Replaces the file with the bytes and makes it writable for its owner; false with the old
// file as it was when any step fails. The bytes may be a mapping of that same file.
bool WriteFileFromHexEditor(const QString& path, const uint8_t* data, uint64_t length);
