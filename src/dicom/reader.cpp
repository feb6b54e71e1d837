// Reading a DICOM file, a whole file in memory, a caller's block or a bare
// data set: format detection, the file meta group, the implicit-VR retry and
// what every read mode derives afterwards.
#include "dicom/dicomheader.h"
#include "dicom/encoding.h"
#include "dicom/parsesource.h"
#include "platform/memory.h"
#include <QFile>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace vlparse;

namespace {

enum class Source { File, WholeFile, RawBlock };

uint16_t Le16(const uint8_t* b) { return uint16_t(b[0] | (b[1] << 8)); }
uint16_t Be16(const uint8_t* b) { return uint16_t((b[0] << 8) | b[1]); }

// The VR codes a bare explicit-VR data set may start with.
bool IsKnownVRCode(char c0, char c1) { return CDicomVR::IsStandardCode(c0, c1); }

// Bounds of an inflated data set. Real deflated data sets inflate 2-10 fold
// (text somewhat more); a stream that grows further is a bomb, except that up
// to the floor anything inflates (an all-zero image deflates about 730 fold).
// The ratio holds for every prefix of the stream, so a bomb stops early.
// Nothing inflates past a quarter of the machine's memory or the absolute
// cap, whichever is smaller.
constexpr uint64_t kMaxInflateRatio = 200;
constexpr uint64_t kInflateFloor = uint64_t(64) << 20;
constexpr uint64_t kInflateCap = uint64_t(1) << 30;

struct InflateBound {
    uint64_t floor = 0;
    uint64_t ratio = 0;
    uint64_t cap = 0;
    uint64_t Allowed(uint64_t consumed) const { return std::min(cap, std::max(floor, consumed * ratio)); }
};

InflateBound BombBound()
{
    InflateBound bound{kInflateFloor, kMaxInflateRatio, kInflateCap};
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0)
        bound.cap = std::min(bound.cap, uint64_t(pages) / 4 * uint64_t(pageSize));
    bound.floor = std::min(bound.floor, bound.cap);
    return bound;
}

enum class Inflated { Whole, Damaged, TooLarge };

// Inflates a whole stream (windowBits as inflateInit2 takes them) into out,
// which has room for bound.cap + 1 bytes; without out the bytes only pass
// through a small scratch block, to measure the stream before anything is
// allocated.
Inflated InflateStream(const uint8_t* in, uint64_t inSize, int windowBits, uint8_t* out,
                       const InflateBound& bound, uint64_t& produced)
{
    z_stream zs{};
    if (inflateInit2(&zs, windowBits) != Z_OK)
        return Inflated::Damaged;
    uint8_t scratch[64 * 1024];
    uint64_t consumed = 0;
    produced = 0;
    Inflated result = Inflated::Damaged;
    for (;;) {
        uint8_t* target = out ? out + produced : scratch;
        const uint64_t room = out ? bound.cap + 1 - produced : sizeof scratch;
        const uint64_t inChunk = std::min<uint64_t>(inSize - consumed, 1u << 30);
        const uint64_t outChunk = std::min<uint64_t>(room, 1u << 30);
        zs.next_in = const_cast<uint8_t*>(in + consumed);
        zs.avail_in = static_cast<uInt>(inChunk);
        zs.next_out = target;
        zs.avail_out = static_cast<uInt>(outChunk);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        consumed += inChunk - zs.avail_in;
        produced += outChunk - zs.avail_out;
        if (produced > bound.Allowed(consumed)) {
            result = Inflated::TooLarge;
            break;
        }
        if (rc == Z_STREAM_END) {
            result = Inflated::Whole;
            break;
        }
        // Input used up before the stream ended, or damage.
        if ((rc == Z_BUF_ERROR && zs.avail_out != 0) || (rc != Z_OK && rc != Z_BUF_ERROR))
            break;
    }
    inflateEnd(&zs);
    return result;
}

// Inflates the deflated data set behind the meta group into a new read
// buffer that keeps the offsets: the meta bytes first, then the inflated data.
// The stream is measured first, so a bomb is refused without a large block.
bool InflateDataset(CDicomHeader& h)
{
    const uint64_t start = h.m_nReadCursor;
    const uint64_t compressed = h.m_nFileSize - start;
    if (compressed > SIZE_MAX || !h.EnsureBuffered(compressed))
        return false;
    const uint8_t* source = nullptr;
    uint8_t* input = nullptr;
    if (h.m_pReadBuffer && start >= h.m_nBufferStart && start <= h.m_nBufferFill
        && compressed <= h.m_nBufferFill - start) {
        source = h.m_pReadBuffer + (start - h.m_nBufferStart);
    } else {
        input = static_cast<uint8_t*>(VLAlloc(static_cast<size_t>(compressed)));
        if (!input || !ReadAt(h, start, input, compressed)) {
            VLFree(input);
            return false;
        }
        source = input;
    }
    const InflateBound bound = BombBound();
    // Raw deflate as the transfer syntax defines; a zlib or gzip wrapper is accepted too.
    int windowBits = -MAX_WBITS;
    uint64_t size = 0;
    Inflated measured = InflateStream(source, compressed, windowBits, nullptr, bound, size);
    if (measured == Inflated::Damaged) {
        windowBits = MAX_WBITS + 32;
        measured = InflateStream(source, compressed, windowBits, nullptr, bound, size);
    }
    uint8_t* output = nullptr;
    bool ok = measured == Inflated::Whole && start + size + 1 <= SIZE_MAX;
    if (ok) {
        output = static_cast<uint8_t*>(VLAlloc(static_cast<size_t>(start + size + 1)));
        ok = output && ReadAt(h, 0, output, start);
    }
    uint64_t produced = 0;
    const InflateBound exact{size, 0, size};
    ok = ok && InflateStream(source, compressed, windowBits, output + start, exact, produced) == Inflated::Whole
      && produced == size;
    VLFree(input);
    if (!ok) {
        VLFree(output);
        return false;
    }
    h.FreeReadBuffer();
    h.m_pReadBuffer = output;
    h.m_bOwnsReadBuffer = true;
    h.m_nFileSize = start + size;
    h.m_nBufferStart = 0;
    h.m_nBufferFill = start + size;
    h.m_nReadFd = -1;   // the rest is read from the inflated block
    h.m_pReadFile = nullptr;
    h.m_nReadCursor = start;
    return true;
}

bool TestOrder(CDicomHeader& h, bool little)
{
    uint8_t b[4];
    if (!Peek(h, b, 4))
        return false;
    const uint16_t group = little ? Le16(b) : Be16(b);
    const uint16_t element = little ? Le16(b + 2) : Be16(b + 2);
    return group <= 0x0028 && element <= 0x0028;
}

struct Encoding {
    bool explicitVR = true;
    bool little = true;
    bool operator==(const Encoding& o) const { return explicitVR == o.explicitVR && little == o.little; }
};

// The encoding the first data-set element at the cursor shows: explicit VR
// when bytes 4-5 are a known VR code whose length fits the data, the byte
// order from the tag (the fallback's when the tag does not tell). False when
// too few bytes remain to tell.
bool ShownEncoding(CDicomHeader& h, const Encoding& fallback, Encoding& shown)
{
    uint8_t b[12] = {};
    const uint64_t remaining = h.m_nFileSize - std::min(h.m_nReadCursor, h.m_nFileSize);
    if (remaining < 8 || !Peek(h, b, std::min<uint64_t>(remaining, 12)))
        return false;
    shown.little = TestOrder(h, true) ? true : TestOrder(h, false) ? false : fallback.little;
    const char c0 = char(b[4]), c1 = char(b[5]);
    shown.explicitVR = false;
    if (!IsKnownVRCode(c0, c1) && QByteArray(reinterpret_cast<const char*>(b + 4), 2) != "AE")
        return true;
    const uint16_t shortLength = shown.little ? Le16(b + 6) : Be16(b + 6);
    if (CDicomVR::HasLongLength(c0, c1) && shortLength == 0) {
        if (remaining < 12)
            return true;
        const uint32_t longLength = shown.little ? uint32_t(Le16(b + 8)) | (uint32_t(Le16(b + 10)) << 16)
                                                 : (uint32_t(Be16(b + 8)) << 16) | uint32_t(Be16(b + 10));
        shown.explicitVR = longLength == CTagData::kUndefinedLength || longLength <= remaining - 12;
    } else {
        shown.explicitVR = shortLength <= remaining - 8;
    }
    return true;
}

// Set while a meta group is read again on past its length (see DetectAndParse).
thread_local bool t_metaPastItsLength = false;

// ParseDataset, refused before any element is made when the elements ahead pass the bound.
bool ParseDatasetWithinBound(CDicomHeader& h) { return !ExceedsElementBound(h) && h.ParseDataset(); }

// Papyrus 3's implicit VR little endian, which ApplyTransferSyntax reads as implicit VR too.
constexpr std::string_view kPapyrusImplicitVRLittleEndian = "1.2.840.10008.1.20";

Encoding SyntaxEncoding(std::string_view uid)
{
    if (uid == kImplicitVRLittleEndian || uid == kPapyrusImplicitVRLittleEndian)
        return {false, true};
    if (uid == kExplicitVRBigEndian)
        return {true, false};
    return {true, true};
}

// (0002,0010) missing, empty or one of the uncompressed syntaxes: a label that can be made
// to name the encoding actually read. Papyrus 3's implicit label over explicit data was kept,
// and a save then wrote the data set in implicit VR, which lost its VRs.
bool IsRelabelable(std::string_view uid)
{
    return uid.empty() || uid == kImplicitVRLittleEndian || uid == kExplicitVRLittleEndian
        || uid == kExplicitVRBigEndian || uid == kPapyrusImplicitVRLittleEndian;
}

// Makes (0002,0010) name the encoding the data set was read in, so that a
// later save writes a file whose label matches its bytes.
void Relabel(CDicomHeader& h, const Encoding& read)
{
    const char* uid = UncompressedSyntax(read.explicitVR, read.little);
    if (!uid || TransferSyntaxView(h.FindTag(0x0002, 0x0010)) == uid)
        return;
    QByteArray value(uid);
    if (value.size() % 2)
        value += '\0';
    CDicomTag label(0x0002, 0x0010);
    label.SetVR(QStringLiteral("UI"));
    label.SetValue(static_cast<uint32_t>(value.size()), value.constData());
    h.InsertTagRaw(&label);
    // The meta group length counts the new label; the element stays the one read.
    if (CDicomTag* groupLength = h.FindTag(0x0002, 0x0000)) {
        uint64_t sum = 0;
        for (CDicomTag* tag : h)
            if (tag && tag->m_nGroup == 0x0002 && tag->m_nElement != 0x0000)
                sum += h.MeasureElement(tag);
        SetGroupLengthValue(groupLength, static_cast<uint32_t>(std::min<uint64_t>(sum, 0xFFFFFFFEull)));
    }
}

}  // namespace

bool CDicomHeader::TestLittleEndian() { return TestOrder(*this, true); }
bool CDicomHeader::TestBigEndian() { return TestOrder(*this, false); }

bool CDicomHeader::IsPapyrus()
{
    char bytes[7];
    // A block is tested at its start, a file right after the preamble and prefix.
    const uint64_t offset = m_pReadBuffer && !m_bReadAhead ? 0 : 132;
    if (!EnsureBuffered(0) || !ReadAt(*this, offset, bytes, 7)) {
        SeekCursor(*this, m_nReadCursor);
        return false;
    }
    SeekCursor(*this, m_nReadCursor);
    // Letters only: a byte matches its letter in either case.
    static constexpr char kPapyrus[] = "papyrus";
    for (int i = 0; i < 7; ++i)
        if ((bytes[i] | 0x20) != kPapyrus[i])
            return false;
    return true;
}

bool CDicomHeader::ParseFileMetaGroup()
{
    m_nElementsRead = size();
    reserve(kElementsAtOnce);
    // Where (0002,0000) ends the group. A big-endian data set whose first group is 0200 starts
    // with bytes that read as group 0002 in little endian: under a big-endian label the group
    // ends there. Elsewhere the elements of group 0002 are read on past it, since lengths in the
    // wild are sometimes wrong.
    uint64_t groupEnd = UINT64_MAX;
    uint8_t first[12];
    if (!t_metaPastItsLength && Peek(*this, first, sizeof first) && Le16(first) == 0x0002 && Le16(first + 2) == 0x0000
        && first[4] == 'U' && first[5] == 'L' && Le16(first + 6) == 4)
        groupEnd = m_nReadCursor + 12 + (uint32_t(Le16(first + 8)) | (uint32_t(Le16(first + 10)) << 16));
    for (;;) {
        if (TakePlainElements(*this, true, groupEnd) == Plain::Failed)
            return false;
        if (m_nReadCursor == groupEnd
            && TransferSyntaxView(FirstTransferSyntaxLabel(*this)) == kExplicitVRBigEndian)
            return true;
        if (m_nReadCursor >= groupEnd)
            groupEnd = UINT64_MAX;
        uint16_t group = 0, number = 0;
        if (!ReadTagNumber(group, number))
            return false;
        if (group != 0x0002)
            return SeekCursor(*this, m_nReadCursor - 4);
        if (!CountElement(*this))
            return false;
        CDicomTag* tag = NewElement(*this, group, number);
        bool ok = ReadVRAndLength(tag);
        // A sequence in group 0002 (this writer puts one a foreign data set held here).
        if (ok && InSequenceForm(tag, m_bExplicitVR)) {
            if (!ParseSequence(tag, 1) || !AppendTag(tag)) {
                delete tag;
                return false;
            }
            continue;
        }
        const uint32_t length = ok ? tag->GetLength() : 0;
        ok = ok && length != CTagData::kUndefinedLength && EnsureBuffered(length)
          && (length == 0 || ReadValue(tag, length));
        if (!ok || !AppendTag(tag)) {
            delete tag;
            return false;
        }
        if (!Advance(*this, length))
            return false;
    }
}

bool CDicomHeader::DetectAndParse()
{
    SeekCursor(*this, 0);
    const uint64_t size = m_nFileSize;
    if (size < 132) {
        m_bHasMeta = false;
        // A small data set without preamble is read like a larger one: explicit VR when bytes 4
        // and 5 are a VR code, implicit VR after that fails. Taken as implicit always, a short
        // explicit data set this reader wrote itself did not read back.
        char vr[2];
        m_bExplicitVR = size >= 6 && ReadAt(*this, 4, vr, 2) && SeekCursor(*this, 0)
                        && ((QByteArray(vr, 2).compare("AE", Qt::CaseInsensitive) == 0) || IsKnownVRCode(vr[0], vr[1]));
        if (!SeekCursor(*this, 0))
            return false;
        if (TestLittleEndian())
            m_bLittleEndian = true;
        else if (TestBigEndian())
            m_bLittleEndian = false;
        else
            return false;
    } else {
        if (!Take(*this, m_Preamble, 128) || !Take(*this, m_szPrefix, 4))
            return false;
        m_szPrefix[4] = 0;
        if (IsPapyrus())
            return false;
        // "DICM" starts a file meta group only where a tag of one can follow: the bytes of a bare
        // data set's value can spell it at 128 too (such a data set, one this writer wrote
        // among them, did not read at all).
        if (std::memcmp(m_szPrefix, "DICM", 4) == 0 && SeekCursor(*this, 132)
            && (TestLittleEndian() || TestBigEndian())) {
            m_bHasMeta = true;
            if (!ParseFileMetaGroup())
                return ReadAsBareDataset();
            // Ended at its length before bytes that read as group 0002 (a big-endian label).
            uint8_t next[2];
            const bool endedAtLength = Peek(*this, next, 2) && Le16(next) == 0x0002;
            ApplyTransferSyntax();
            if (TransferSyntaxView(FindTag(0x0002, 0x0010)) == kDeflatedExplicitVRLittleEndian)
                return InflateDataset(*this) && ParseMetaDataset();
            // Every read of a file needs its minimum of elements: fewer is no reading either.
            if (ParseMetaDataset() && GetTagCount() >= kMinFileElements)
                return true;
            if (endedAtLength) {
                // A length that leaves out elements of the group, as some writers give it: read
                // on past it, as under any other label.
                DeleteAllTags();
                FreeTrailingBytes();
                SeekCursor(*this, 132);
                m_bExplicitVR = true;
                m_bLittleEndian = true;
                t_metaPastItsLength = true;
                const bool meta = ParseFileMetaGroup();
                t_metaPastItsLength = false;
                if (meta) {
                    ApplyTransferSyntax();
                    if (ParseMetaDataset() && GetTagCount() >= kMinFileElements)
                        return true;
                }
            }
            return ReadAsBareDataset();
        }
        if (!StartBareDataset())
            return false;
    }
    return ParseBareDataset();
}

// "DICM" and a meta group's first tag after it can be bytes of a bare data set too (a value
// there, or bytes kept after its pixel data that a write moved to offset 128). When the file
// does not read as a meta group and data set (or gives fewer elements than a read takes), one
// that starts as a bare data set does (a tag of a group from 0001 to 0028: a zero preamble
// never does) is read as one.
bool CDicomHeader::ReadAsBareDataset()
{
    uint8_t group[2];
    if (!SeekCursor(*this, 0) || !Peek(*this, group, 2) || (group[0] | group[1]) == 0
        || !(TestLittleEndian() || TestBigEndian()))
        return false;
    DeleteAllTags();
    FreeTrailingBytes();
    return StartBareDataset() && ParseBareDataset();
}

// A data set without preamble: explicit VR when bytes 4 and 5 are a VR code, the byte order
// its first tag shows.
bool CDicomHeader::StartBareDataset()
{
    m_bHasMeta = false;
    std::memset(m_Preamble, 0, sizeof m_Preamble);
    std::memset(m_szPrefix, 0, sizeof m_szPrefix);
    char vr[2];
    if (!ReadAt(*this, 4, vr, 2) || !SeekCursor(*this, 0))
        return false;
    m_bExplicitVR = (QByteArray(vr, 2).compare("AE", Qt::CaseInsensitive) == 0) || IsKnownVRCode(vr[0], vr[1]);
    if (TestLittleEndian())
        m_bLittleEndian = true;
    else if (TestBigEndian() || m_bHeaderOnly)
        m_bLittleEndian = false;
    else
        return false;
    return true;
}

bool CDicomHeader::ParseBareDataset()
{
    if (!m_bExplicitVR)
        return ParseDatasetWithinBound(*this);
    if (ParseDatasetWithinBound(*this))
        return true;
    // Explicit VR was a guess from two bytes: try again as implicit VR.
    DeleteAllTags();
    FreeTrailingBytes();
    m_bExplicitVR = false;
    if (!SeekCursor(*this, 0))
        return false;
    if (TestLittleEndian())
        m_bLittleEndian = true;
    else if (TestBigEndian())
        m_bLittleEndian = false;
    else
        return false;
    return ParseDatasetWithinBound(*this);
}

// The data set after a meta group, in the encoding its first element shows
// when that differs from the label's or there is no label (then the label's
// encoding, or the other VR mode, is tried when that parse fails); the label
// is made to name what was read.
bool CDicomHeader::ParseMetaDataset()
{
    // Judged before the parse: the view is of the label's bytes.
    const std::string_view uid = TransferSyntaxView(FindTag(0x0002, 0x0010));
    const bool labelled = !uid.empty();
    // A label naming no DICOM transfer syntax says nothing of the bytes (the writer keeps the
    // encoding read under it): when the encoding it gives fails, the other VR mode is tried,
    // as without a label. A data set whose first element shows no VR otherwise did not read
    // back.
    const bool named = uid.find("1.2.840.10008") != std::string_view::npos;
    const bool relabelable = IsRelabelable(uid);
    const Encoding labelEncoding = SyntaxEncoding(uid);
    const Encoding label{m_bExplicitVR, m_bLittleEndian};
    const size_t metaCount = size();
    const uint64_t dataStart = m_nReadCursor;

    Encoding shown = label;
    const bool told = ShownEncoding(*this, label, shown);
    Encoding first = label;
    if (told && (!labelled || shown.explicitVR != label.explicitVR))
        first = shown;
    Encoding second = label;
    if (!labelled || !named) {
        second.explicitVR = !first.explicitVR;
        second.little = first.little;
    }
    auto parse = [&](const Encoding& e) {
        m_bExplicitVR = e.explicitVR;
        m_bLittleEndian = e.little;
        SeekCursor(*this, dataStart);
        return ParseDatasetWithinBound(*this);
    };
    bool ok = parse(first);
    Encoding used = first;
    // An allocation failure took the meta group too: nothing to try again on.
    if (!ok && !(second == first) && size() >= metaCount) {
        // Back to the meta group alone before the other encoding is tried.
        while (size() > metaCount) {
            delete back();
            pop_back();
        }
        ForgetTagOrder();
        FreeTrailingBytes();
        ok = parse(second);
        used = second;
    }
    if (ok && relabelable && (!labelled || !(used == labelEncoding)))
        Relabel(*this, used);
    return ok;
}

// ---- entry points ----------------------------------------------------------------

namespace {

// The open file of a read: a descriptor, or a stream without one (in memory).
struct OpenFile {
    int fd = -1;
    std::FILE* stream = nullptr;
};

// A caller's stream: bytes it wrote and the stream still holds reach the file first, since
// reads are positioned on the descriptor.
OpenFile OfStream(std::FILE* file)
{
    if (!file)
        return {};
    std::fflush(file);
    return OpenFile{fileno(file), file};
}

// Measures the file and starts the read; the file stays open. Read ahead, the file's first
// bytes are read at once into the window.
bool BeginStream(CDicomHeader& h, OpenFile file, bool headerOnly, bool firstFrameOnly, bool readAhead = true)
{
    h.Clear();
    h.m_bHeaderOnly = headerOnly;
    h.m_bFirstFrameOnly = firstFrameOnly;
    if (file.fd < 0 && !file.stream)
        return false;
    // A regular file is measured without moving the stream. Its status, not its end offset:
    // a folder's end offset can be the largest there is, which a whole read then asked for.
    struct stat info {};
    if (file.fd >= 0 && fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode)) {
        h.m_nFileSize = static_cast<uint64_t>(info.st_size);
    } else {
        std::FILE* stream = file.stream;
        if (!stream)
            return false;
        if (fseeko(stream, 0, SEEK_END) != 0)
            return false;
        const off_t end = ftello(stream);
        if (end < 0 || fseeko(stream, 0, SEEK_SET) != 0)
            return false;
        h.m_nFileSize = static_cast<uint64_t>(end);
    }
    h.m_nReadFd = file.fd;
    h.m_pReadFile = file.stream;
    return !readAhead || h.StartReadAhead();
}

// Whether the modality can read "US": decoding it as text (character set, case)
// costs more than the rest of the derivations, and no character set spells a
// letter u without the byte of 'U' or 'u'.
bool MayBeUltrasound(const CDicomHeader& h)
{
    const CDicomTag* modality = h.FindTag(0x0008, 0x0060);
    const uint8_t* data = modality ? modality->GetData() : nullptr;
    const uint32_t length = data ? modality->GetLength() : 0;
    if (length == CTagData::kUndefinedLength)
        return true;
    for (uint32_t i = 0; i < length; ++i)
        if (data[i] == 'U' || data[i] == 'u')
            return true;
    return false;
}

// The derivations after a successful read of an image data set.
bool FinishImageRead(CDicomHeader& h, bool fromMemory)
{
    if (h.GetTagCount() < kMinFileElements)
        return false;
    ReleaseReadBuffer(h);
    h.m_nReadFd = -1;
    h.m_pReadFile = nullptr;
    h.ReadPixelModule(h);
    // Nothing below changes (0028,0004).
    const MCPhotometric kind = h.PhotometricKind();
    if (h.IsPaletteColor(kind) && !h.ReadPalette(h))
        return false;
    if (MayBeUltrasound(h) && h.IsUltrasound())
        h.m_USRegions.Load(&h);
    if (fromMemory)
        h.m_nFileSize = 0;
    h.EstimateDecodedSize(kind);
    return true;
}

bool EndRead(CDicomHeader& h, bool ok)
{
    ReleaseReadBuffer(h);
    h.m_nReadFd = -1;
    h.m_pReadFile = nullptr;
    if (!ok)
        h.Clear();
    return ok;
}

// Opens the path for reading by position (no stream: a header read is a few system calls).
// The path's bytes as QFile::encodeName gives them: an ASCII path (no NUL) is its own bytes
// under every encoding, so it needs no conversion (once per header read).
int OpenForReading(const QString& path)
{
    if (path.isEmpty())
        return -1;
    char ascii[512];
    const qsizetype n = path.size();
    if (n < qsizetype(sizeof ascii)) {
        const char16_t* u = reinterpret_cast<const char16_t*>(path.constData());
        bool plain = true;
        for (qsizetype i = 0; i < n && plain; ++i) {
            plain = u[i] != 0 && u[i] < 0x80;
            ascii[i] = char(u[i]);
        }
        if (plain) {
            ascii[n] = '\0';
            return ::open(ascii, O_RDONLY | O_CLOEXEC);
        }
    }
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
}

template <typename Read>
bool ReadPath(CDicomHeader& h, const QString& path, Read read)
{
    const int fd = OpenForReading(path);
    if (fd < 0) {
        h.Clear();
        return false;
    }
    const bool ok = read(OpenFile{fd, nullptr});
    ::close(fd);
    h.m_nReadFd = -1;
    h.m_pReadFile = nullptr;
    h.SetFilePath(path);
    return ok;
}

// A read of an image data set: the header alone, or with the first frame or all frames.
enum class ImageRead { HeaderOnly, FirstFrame, Whole };

bool ReadImageFrom(CDicomHeader& h, OpenFile file, ImageRead what)
{
    if (!BeginStream(h, file, what == ImageRead::HeaderOnly, what == ImageRead::FirstFrame))
        return EndRead(h, false);
    return EndRead(h, h.DetectAndParse() && FinishImageRead(h, false));
}

bool ReadWholeFileFrom(CDicomHeader& h, OpenFile file)
{
    if (!BeginStream(h, file, true, false, false))
        return EndRead(h, false);
    // The whole file in one block; read ahead through the file when that cannot be had.
    bool whole = false;
    if (h.m_nFileSize <= SIZE_MAX) {
        auto* block = static_cast<uint8_t*>(VLAlloc(static_cast<size_t>(h.m_nFileSize)));
        if (block && ReadFileAt(h, 0, block, h.m_nFileSize)) {
            h.m_pReadBuffer = block;
            h.m_bOwnsReadBuffer = true;
            h.m_nBufferFill = h.m_nFileSize;
            whole = true;
        } else {
            VLFree(block);
        }
    }
    if (!whole && !h.StartReadAhead())
        return EndRead(h, false);
    bool ok = h.DetectAndParse() && h.GetTagCount() >= kMinFileElements;
    if (ok && h.FindTag(0x0004, 0x1200))
        h.m_nContentKind = kContentDicomDir;
    return EndRead(h, ok);
}

bool ReadRawDatasetFrom(CDicomHeader& h, OpenFile file)
{
    if (!BeginStream(h, file, true, false))
        return EndRead(h, false);
    h.m_bHasMeta = false;
    h.m_bExplicitVR = false;
    h.m_bLittleEndian = true;
    h.m_bKeepGroupLengths = false;
    const bool ok = ParseDatasetWithinBound(h);
    if (ok) {
        h.FreeReadBuffer();
        h.m_nReadFd = -1;
        h.m_pReadFile = nullptr;
        h.ReadPixelModule(h);
        h.m_nContentKind = kContentBareDataset;
    }
    return EndRead(h, ok);
}

}  // namespace

bool CDicomHeader::ReadHeaderOnly(std::FILE* file)
{
    const bool ok = ReadImageFrom(*this, OfStream(file), ImageRead::HeaderOnly);
    if (ok)
        DetectContentKind();
    return ok;
}

bool CDicomHeader::Read(std::FILE* file) { return ReadImageFrom(*this, OfStream(file), ImageRead::Whole); }

bool CDicomHeader::ReadFirstFrame(std::FILE* file) {
    return ReadImageFrom(*this, OfStream(file), ImageRead::FirstFrame);
}

bool CDicomHeader::ReadWholeFile(std::FILE* file) { return ReadWholeFileFrom(*this, OfStream(file)); }

bool CDicomHeader::ReadRawDataset(std::FILE* file) { return ReadRawDatasetFrom(*this, OfStream(file)); }

bool CDicomHeader::ReadFromMemory(const uint8_t* block, uint64_t size)
{
    Clear();
    if (!block)
        return false;
    // Parsed in place: the parser only reads the caller's block.
    m_pReadBuffer = const_cast<uint8_t*>(block);
    m_bOwnsReadBuffer = false;
    m_nFileSize = size;
    m_nBufferFill = size;
    return EndRead(*this, DetectAndParse() && FinishImageRead(*this, true));
}

bool CDicomHeader::ReadHeaderOnly(const QString& path)
{
    // The kind depends on the file's name, which is known only once the read has stored it.
    const bool ok =
        ReadPath(*this, path, [this](OpenFile f) { return ReadImageFrom(*this, f, ImageRead::HeaderOnly); });
    if (ok)
        DetectContentKind();
    return ok;
}

bool CDicomHeader::ReadWholeFile(const QString& path)
{
    return ReadPath(*this, path, [this](OpenFile f) { return ReadWholeFileFrom(*this, f); });
}

bool CDicomHeader::Read(const QString& path)
{
    return ReadPath(*this, path, [this](OpenFile f) { return ReadImageFrom(*this, f, ImageRead::Whole); });
}

bool CDicomHeader::ReadFirstFrame(const QString& path)
{
    return ReadPath(*this, path, [this](OpenFile f) { return ReadImageFrom(*this, f, ImageRead::FirstFrame); });
}

bool CDicomHeader::ReadRawDataset(const QString& path)
{
    return ReadPath(*this, path, [this](OpenFile f) { return ReadRawDatasetFrom(*this, f); });
}

bool CDicomHeader::ParseTrailingElements(CDicomHeader& tail) const
{
    tail.Clear();
    if (!m_pTrailingBytes || m_nTrailingLength == 0)
        return false;
    tail.m_bHasMeta = false;
    tail.m_bExplicitVR = m_bExplicitVR;
    tail.m_bLittleEndian = m_bLittleEndian;
    // Parsed in place: the parser only reads this block.
    tail.m_pReadBuffer = m_pTrailingBytes;
    tail.m_bOwnsReadBuffer = false;
    tail.m_nFileSize = m_nTrailingLength;
    tail.m_nBufferFill = m_nTrailingLength;
    tail.m_nReadCursor = 0;
    const bool ok = tail.ParseDataset();
    tail.FreeReadBuffer();
    tail.m_nFileSize = 0;
    return ok || tail.GetTagCount() > 0;
}
