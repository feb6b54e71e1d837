#pragma once
// The byte source of a read, shared by the parser and the reader: the read
// buffer when there is one, else the open file, read at the cursor's offset.
#include <cstdint>

class CDicomHeader;

namespace vlparse {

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

// At most this many elements (items and fragments included, at every level)
// are made by one parse: a deflated data set of a few kilobytes can hold
// millions of empty elements, each costing far more memory than its 8 bytes.
inline constexpr uint64_t kMaxElementsRead = 1000000;
// Counts one more element of the parse; false once the bound is passed.
bool CountElement(CDicomHeader& h);

}  // namespace vlparse
