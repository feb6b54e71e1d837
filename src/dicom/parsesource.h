#pragma once
// The byte source of a read, shared by the parser and the reader: the read
// buffer when there is one, else the open file, read at the cursor's offset.
#include <cstddef>
#include <cstdint>
#include <cstdio>

class CDicomHeader;
class CDicomTag;

namespace vlparse {

// A file is read through a window of up to this many bytes. The first read
// takes fewer, each later one four times more: most headers fit the first,
// and a header-only read then copies little of the pixel data behind.
inline constexpr uint64_t kReadAheadBytes = 64 * 1024;
inline constexpr uint64_t kFirstReadBytes = 4 * 1024;

// The read-ahead window of a full kReadAheadBytes is kept for the thread's next
// read: a new one for every header cost an allocation large enough to make the
// allocator sweep its free lists each time. Release hands a header's window back
// (or frees it) and then frees its read buffer as FreeReadBuffer does.
uint8_t* TakeReadAheadBlock(uint64_t capacity);
void ReleaseReadBuffer(CDicomHeader& h);

// Room for a typical header's elements at once, not after eight regrowths.
inline constexpr size_t kElementsAtOnce = 128;

// A new element of the data set being read. Its VR comes from the file in
// explicit VR, so the dictionary is asked only in implicit VR; a group length
// gets its value from the file, not a placeholder.
CDicomTag* NewElement(const CDicomHeader& h, uint16_t group, uint16_t element);
// count bytes of the descriptor at offset (positioned reads).
bool ReadFileAt(int fd, uint64_t offset, void* target, uint64_t count);
// count bytes of the read's open file at offset: its descriptor, else its stream.
bool ReadFileAt(const CDicomHeader& h, uint64_t offset, void* target, uint64_t count);
// Whether the read has an open file to read from.
bool HasReadFile(const CDicomHeader& h);
// count bytes at offset; the cursor does not move.
bool ReadAt(CDicomHeader& h, uint64_t offset, void* target, uint64_t count);
// count bytes at the cursor, which then moves past them.
bool Take(CDicomHeader& h, void* target, uint64_t count);
// As Take, without moving the cursor.
bool Peek(CDicomHeader& h, void* target, uint64_t count);
bool SeekCursor(CDicomHeader& h, uint64_t offset);
// Moves the cursor forward; false past the end of the data.
bool Advance(CDicomHeader& h, uint64_t count);
// The rest of the data from the cursor becomes the trailing bytes.
bool TakeTrailingBytes(CDicomHeader& h);

// The common elements from the cursor on (explicit VR little endian, tag, VR, length and value
// all in the buffer, no sequence), made and appended in one go until one is not: that one is
// left to the general path, unread. Taken when at least one was made, Failed on an allocation
// failure (the elements are gone, as ReadValue leaves them) or past the element bound. None
// reaches past end.
enum class Plain { Taken, Other, Failed };
Plain TakePlainElements(CDicomHeader& h, bool metaGroup, uint64_t end = UINT64_MAX);
// The same for the elements of an item, up to the item's end (UINT64_MAX: its delimiter).
Plain TakePlainItemElements(CDicomHeader& h, CDicomTag* item, uint64_t end);

// At most this many elements (items and fragments included, at every level)
// are made by one parse: a deflated data set of a few kilobytes can hold
// millions of empty elements, each costing far more memory than its 8 bytes.
inline constexpr uint64_t kMaxElementsRead = 1000000;
// Counts one more element of the parse; false once the bound is passed.
bool CountElement(CDicomHeader& h);
// Whether ParseDataset from the cursor would pass the bound, told from the element headers
// alone before anything is made (a million elements were made, and deleted, first). False when
// the walk cannot tell: the parse's own count decides then. The cursor stays where it was.
bool ExceedsElementBound(CDicomHeader& h);

}  // namespace vlparse
