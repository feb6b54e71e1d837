#pragma once
// New DICOM unique identifiers: root.host.process.seconds.counter.
#include <QString>
#include <cstdint>

// A UID holds at most 64 characters; buffers hold 65 bytes with the zero.
constexpr int kMaxUIDLength = 64;
constexpr int kUIDBufferSize = kMaxUIDLength + 1;
// The root used when the caller gives none.
inline constexpr char kDefaultUIDRoot[] = "1.2.276.0.7230010.3.1.4";

// Fills buffer (at least kUIDBufferSize bytes) with a new UID under root (the
// default root when null). Every call gets a new counter value, so UIDs of one
// process never repeat; the process id and the time keep processes apart.
void GenerateUID(char* buffer, const char* root = nullptr);
// The same as text.
QString GenerateUIDString(const char* root = nullptr);
// Appends as much of text as fits within 64 characters, then strips trailing
// dots. uid is a zero-terminated text in a buffer of kUIDBufferSize bytes.
void AppendUIDComponent(char* uid, const char* text);
// base, a dot and number (the "%s.%d" of numbered instances) within 64 characters: when a
// number up to largest would not fit behind base, base is cut to the room left (trailing
// dots stripped), so every number up to largest gets the same prefix and a whole number.
// uid is a buffer of kUIDBufferSize bytes.
void ComposeNumberedUID(char* uid, const char* base, uint32_t number, uint32_t largest);
// The host identifier: a CRC-32 over the machine's identity (its first
// non-loopback IPv4 address, /etc/machine-id and the processor description).
uint32_t ComputeHostId();

// The CRC-32 of the host identifier (reflected polynomial EDB88320, initial
// value 0, no final inversion); exposed for tests.
uint32_t HostIdCrc32(const unsigned char* data, std::size_t size);
