// Writing a data set as a DICOM file: preamble and "DICM" when it carries file
// meta information, the meta group in explicit VR little endian, the rest in
// the encoding (0002,0010) selects. Every header written here is counted by
// the encoded-length rules (encodedlength.cpp), so lengths agree.
#include "dicom/dicomheader.h"
#include "dicom/encoding.h"
#include "platform/memory.h"
#include "platform/replacebatch.h"
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <new>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr uint32_t kUndefined = CTagData::kUndefinedLength;
constexpr size_t kSwapChunk = 64 * 1024;   // a multiple of every swap unit

bool Put(std::FILE* f, const void* data, size_t count)
{
    return count == 0 || std::fwrite(data, 1, count, f) == count;
}


// Writes the bytes with every whole unit reversed, through a bounded working
// copy, so the stored value is never touched. A short tail goes out as stored.
bool PutSwapped(std::FILE* f, const uint8_t* data, uint64_t length, int unit)
{
    if (unit < 2 || length < static_cast<uint64_t>(unit))
        return Put(f, data, static_cast<size_t>(length));
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length, kSwapChunk));
    auto* copy = static_cast<uint8_t*>(VLAlloc(chunk));
    if (!copy)
        return false;
    bool ok = true;
    uint64_t done = 0;
    while (ok && done < length) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length - done, chunk));
        std::memcpy(copy, data + done, n);
        SwapValueUnits(copy, n, unit);
        ok = Put(f, copy, n);
        done += n;
    }
    VLFree(copy);
    return ok;
}

// ---- deflated data sets ------------------------------------------------------
// The data set after the meta group goes through a stream that raw-deflates
// into the file.

struct DeflateSink {
    std::FILE* out = nullptr;
    z_stream zs{};
    bool failed = false;
    unsigned char buffer[64 * 1024];
};

bool Drain(DeflateSink& s, int flush)
{
    int rc = Z_OK;
    do {
        s.zs.next_out = s.buffer;
        s.zs.avail_out = sizeof s.buffer;
        rc = deflate(&s.zs, flush);
        if (rc == Z_STREAM_ERROR)
            return false;
        if (!Put(s.out, s.buffer, sizeof s.buffer - s.zs.avail_out))
            return false;
    } while (s.zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    return true;
}

ssize_t DeflateWrite(void* cookie, const char* data, size_t size)
{
    auto* s = static_cast<DeflateSink*>(cookie);
    if (s->failed)
        return 0;
    size_t done = 0;
    while (done < size) {
        const size_t n = std::min<size_t>(size - done, 1u << 30);
        s->zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + done));
        s->zs.avail_in = static_cast<uInt>(n);
        if (!Drain(*s, Z_NO_FLUSH)) {
            s->failed = true;
            return 0;
        }
        done += n;
    }
    return static_cast<ssize_t>(size);
}

int DeflateClose(void* cookie)
{
    auto* s = static_cast<DeflateSink*>(cookie);
    bool ok = !s->failed;
    if (ok) {
        s->zs.next_in = nullptr;
        s->zs.avail_in = 0;
        ok = Drain(*s, Z_FINISH);
    }
    deflateEnd(&s->zs);
    delete s;
    return ok ? 0 : -1;
}

// A stream over out that deflates what is written; closing it finishes the
// deflate stream and leaves out open. Null when zlib or memory fails.
std::FILE* OpenDeflateStream(std::FILE* out)
{
    auto* sink = new (std::nothrow) DeflateSink;
    if (!sink)
        return nullptr;
    sink->out = out;
    if (deflateInit2(&sink->zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete sink;
        return nullptr;
    }
    cookie_io_functions_t io{};
    io.write = DeflateWrite;
    io.close = DeflateClose;
    std::FILE* stream = fopencookie(sink, "wb", io);
    if (!stream) {
        deflateEnd(&sink->zs);
        delete sink;
    }
    return stream;
}

// ---- files -------------------------------------------------------------------

// Flushes, forces the bytes to disk when the stream is a file, and closes.
bool FinishStream(std::FILE* f, bool ok)
{
    if (ok && std::fflush(f) != 0)
        ok = false;
    if (ok) {
        const int fd = fileno(f);
        if (fd >= 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
            ok = false;
    }
    if (std::fclose(f) != 0)
        ok = false;
    return ok;
}

void SyncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

// ---- numbers and header pieces ---------------------------------------------------

bool CDicomHeader::WriteUInt16(std::FILE* stream, uint16_t value)
{
    uint8_t b[2];
    if (m_bLittleEndian) {
        b[0] = static_cast<uint8_t>(value);
        b[1] = static_cast<uint8_t>(value >> 8);
    } else {
        b[0] = static_cast<uint8_t>(value >> 8);
        b[1] = static_cast<uint8_t>(value);
    }
    return Put(stream, b, 2);
}

bool CDicomHeader::WriteUInt32(std::FILE* stream, uint32_t value)
{
    uint8_t b[4];
    for (int i = 0; i < 4; ++i)
        b[m_bLittleEndian ? i : 3 - i] = static_cast<uint8_t>(value >> (8 * i));
    return Put(stream, b, 4);
}

bool CDicomHeader::WriteTagNumber(std::FILE* stream, uint16_t group, uint16_t element)
{
    return WriteUInt16(stream, group) && WriteUInt16(stream, element);
}

// Group 0002 is explicit VR only as the meta group at the top; inside an item it is read in
// the data set's own encoding, so it is written in it too.
bool CDicomHeader::IsMetaElement(const CDicomTag* element) const
{
    return element->m_nGroup == 0x0002 && !element->m_pParent && m_bHasMeta;
}

bool CDicomHeader::WriteVR(std::FILE* stream, CDicomTag* element)
{
    if (!element)
        return false;
    if (!m_bExplicitVR && !IsMetaElement(element))
        return true;
    // An element without VR, or a value too long for the 16-bit length, goes out as UN.
    const QByteArray vr = WrittenVR(element->GetVR(), element->GetLength()).toLatin1();
    const char code[2] = {vr.size() > 0 ? vr[0] : 'U', vr.size() > 1 ? vr[1] : 'N'};
    return Put(stream, code, 2);
}

bool CDicomHeader::WriteVRAndLength(std::FILE* stream, CDicomTag* element)
{
    if (!element)
        return false;
    const uint32_t length = element->GetLength();
    if (!m_bExplicitVR && !IsMetaElement(element))
        return WriteUInt32(stream, length);
    if (!WriteVR(stream, element))
        return false;
    if (UsesLongHeader(element->GetVR(), length))
        return WriteUInt16(stream, 0) && WriteUInt32(stream, length);
    return WriteUInt16(stream, static_cast<uint16_t>(length));
}

bool CDicomHeader::WriteSequenceDelimiter(std::FILE* stream)
{
    return WriteTagNumber(stream, 0xFFFE, 0xE0DD) && WriteUInt32(stream, 0);
}

bool CDicomHeader::WriteItemDelimiter(std::FILE* stream)
{
    return WriteTagNumber(stream, 0xFFFE, 0xE00D) && WriteUInt32(stream, 0);
}

// ---- values and elements -----------------------------------------------------------

bool CDicomHeader::WriteValue(std::FILE* stream, CDicomTag* element)
{
    if (!element)
        return false;
    const uint32_t length = element->GetLength();
    if (length == 0 || length == kUndefined)
        return true;
    const uint8_t* data = element->GetData();
    if (!data)
        return false;   // a length without bytes would misalign everything after it
    if (m_bLittleEndian)
        return Put(stream, data, length);
    return PutSwapped(stream, data, length, ValueSwapUnit(element->GetVR()));
}

bool CDicomHeader::WriteElement(std::FILE* stream, CDicomTag* element)
{
    if (!stream || !element)
        return false;
    if (IsPixelDataTag(element) && !element->m_Items.empty())
        return WriteEncapsulatedPixelData(stream, element);
    if (InSequenceForm(element, m_bExplicitVR))
        return WriteSequence(stream, element);

    auto* pixels = IsPixelDataTag(element) && !element->m_pParent ? dynamic_cast<CDicomTag7FE0*>(element) : nullptr;
    if (pixels && pixels->HasNativeValue() && IsNativeTransferSyntax()) {
        const uint64_t total = pixels->GetNativeLength();
        // An odd total gets one pad byte: values are even in a data set.
        const uint64_t padded = total + (total & 1);
        if (padded >= kUndefined)
            return false;
        const uint16_t savedShort = pixels->m_Value.m_nShortLength;
        const uint32_t savedLong = pixels->m_Value.m_nLongLength;
        pixels->m_Value.m_nShortLength = 0;
        pixels->m_Value.m_nLongLength = static_cast<uint32_t>(padded);
        bool ok = WriteTagNumber(stream, element->m_nGroup, element->m_nElement) && WriteVRAndLength(stream, element);
        pixels->m_Value.m_nLongLength = 0;
        pixels->m_Value.m_nShortLength = savedLong ? 0 : savedShort;
        const bool swap = !m_bLittleEndian && element->GetVR() == QLatin1String("OW");
        for (size_t i = 0; ok && i < pixels->m_Fragments.size(); ++i) {
            const uint8_t* frame = pixels->GetFragment(i);
            const uint32_t frameLength = pixels->GetFragmentLength(i);
            if (frameLength && !frame)
                return false;
            ok = swap ? PutSwapped(stream, frame, frameLength, 2) : Put(stream, frame, frameLength);
        }
        // Bytes past the last whole frame go back where they were read.
        if (ok && pixels->GetExcessLength()) {
            const uint8_t* excess = pixels->GetExcess();
            const uint32_t excessLength = pixels->GetExcessLength();
            ok = swap ? PutSwapped(stream, excess, excessLength, 2) : Put(stream, excess, excessLength);
        }
        if (ok && (total & 1)) {
            const uint8_t pad = 0;
            ok = Put(stream, &pad, 1);
        }
        return ok;
    }
    return WriteTagNumber(stream, element->m_nGroup, element->m_nElement) && WriteVRAndLength(stream, element)
        && WriteValue(stream, element);
}

bool CDicomHeader::WriteEncapsulatedPixelData(std::FILE* stream, CDicomTag* element)
{
    if (!element)
        return false;
    if (!WriteTagNumber(stream, element->m_nGroup, element->m_nElement))
        return false;
    if (m_bExplicitVR) {
        const QString vr = element->GetVR();
        const QByteArray code = (vr.size() == 2 ? vr : QStringLiteral("OB")).toLatin1();
        if (!Put(stream, code.constData(), 2) || !WriteUInt16(stream, 0))
            return false;
    }
    // Fragments always end with a delimiter, so the length is undefined.
    if (!WriteUInt32(stream, kUndefined))
        return false;
    for (CDicomTag* item : element->m_Items) {
        if (!item)
            continue;
        const uint32_t length = item->GetLength() == kUndefined ? 0 : item->GetLength();
        if (!WriteTagNumber(stream, 0xFFFE, 0xE000) || !WriteUInt32(stream, length) || !WriteValue(stream, item))
            return false;
    }
    return WriteSequenceDelimiter(stream);
}

bool CDicomHeader::WriteSequence(std::FILE* stream, CDicomTag* element)
{
    if (!element)
        return false;
    const uint32_t length = element->m_Value.m_nLongLength ? element->m_Value.m_nLongLength
                                                           : element->m_Value.m_nShortLength;
    if (!WriteTagNumber(stream, element->m_nGroup, element->m_nElement))
        return false;
    if (m_bExplicitVR) {
        const QString vr = element->GetVR();
        const QByteArray code = (vr.size() == 2 ? vr : QStringLiteral("UN")).toLatin1();
        if (!Put(stream, code.constData(), 2) || !WriteUInt16(stream, 0))
            return false;
    }
    if (!WriteUInt32(stream, length))
        return false;
    const bool unknown = element->GetVR() == QLatin1String("UN");
    for (CDicomTag* child : element->m_Items) {
        if (!child || IsDelimiterTag(child))
            continue;
        if (!child->m_Value.IsUndefinedLength() && !IsItemTag(child)) {
            if (!WriteElement(stream, child))
                return false;
            continue;
        }
        if (!WriteTagNumber(stream, 0xFFFE, 0xE000) || !WriteUInt32(stream, child->m_Value.m_nLongLength))
            return false;
        {
            // The contents of a UN sequence are implicit VR.
            ExplicitVRScope scope(*this, unknown ? false : m_bExplicitVR);
            for (CDicomTag* inner : child->m_Items)
                if (inner && !IsDelimiterTag(inner) && !WriteElement(stream, inner))
                    return false;
        }
        if (child->m_Value.IsUndefinedLength() && !WriteItemDelimiter(stream))
            return false;
    }
    if (length == kUndefined)
        return WriteSequenceDelimiter(stream);
    return true;
}

bool CDicomHeader::WriteFileMetaGroup(std::FILE* stream)
{
    // Every group 0002 element of the list, wherever a foreign file put it,
    // goes into the one meta group at the front, in element order.
    std::vector<CDicomTag*> meta;
    for (CDicomTag* tag : *this)
        if (tag && tag->m_nGroup == 0x0002)
            meta.push_back(tag);
    std::stable_sort(meta.begin(), meta.end(),
                     [](const CDicomTag* a, const CDicomTag* b) { return a->m_nElement < b->m_nElement; });
    // A meta group is explicit VR little endian; group 0002 elements of a data set
    // without one are written in the data set's own encoding, as they are read.
    ExplicitVRScope scope(*this, m_bHasMeta || m_bExplicitVR);
    const bool savedLittle = m_bLittleEndian;
    m_bLittleEndian = m_bHasMeta || m_bLittleEndian;
    bool ok = true;
    // A sequence a foreign file put in group 0002 goes with its items, which the reader takes back.
    for (CDicomTag* tag : meta) {
        ok = WriteElement(stream, tag);
        if (!ok)
            break;
    }
    m_bLittleEndian = savedLittle;
    return ok;
}

// ---- whole files ---------------------------------------------------------------

namespace {

// The command group and the groups no data set may hold: a file cannot place
// them (ahead of the meta group no reader takes them back), so they stay out.
// So do item and delimiter tags read at the top level: they belong only inside
// sequences and encapsulated pixel data, which write their own.
bool IsLeftOutOfFiles(uint16_t group)
{
    return group == 0x0000 || group == 0x0001 || group == 0x0003 || group == 0x0005 || group == 0x0007
        || group == 0xFFFE;
}

}  // namespace

bool CDicomHeader::Write(std::FILE* stream)
{
    if (!stream)
        return false;
    return FinishStream(stream, WriteContents(stream));
}

bool CDicomHeader::WriteContents(std::FILE* stream)
{
    AddMissingFileMeta();
    // A label that names no transfer syntax says nothing of the bytes (the
    // reader took the encoding they show): the data set keeps that encoding,
    // which the reader finds again in the file. Implicit VR, what such a label
    // would select, cannot carry encapsulated pixel data. The label is the one
    // the next read takes: group 0002 is written first, wherever it stands here
    // (a label behind other groups was ignored, and the file, written in the
    // encoding read, was then read in the label's).
    const CDicomTag* label = FirstTransferSyntaxLabel(*this);
    if (TransferSyntaxView(label).find("1.2.840.10008") != std::string_view::npos)
        ApplyTransferSyntax(true);
    if (m_bExplicitVR)
        ComputeGroupLengthsExplicit(GetTagList());
    else
        ComputeGroupLengthsImplicit(GetTagList());

    // What is written after the meta group. A file of a meta group or group
    // lengths alone, or of fewer elements than a read takes, would not read
    // back, so it is not written.
    auto written = [this](const CDicomTag* tag) {
        return tag && tag->m_nGroup != 0x0002 && !IsLeftOutOfFiles(tag->m_nGroup)
            && (tag->m_nElement != 0x0000 || m_bKeepGroupLengths);
    };
    const auto inFile = std::count_if(begin(), end(), [&](const CDicomTag* tag) {
        return written(tag) || (tag && tag->m_nGroup == 0x0002);
    });
    if (size_t(inFile) < kMinFileElements
        || std::none_of(begin(), end(), [&](const CDicomTag* tag) { return written(tag) && tag->m_nElement != 0x0000; }))
        return false;
    // A data set without meta group is found again only by the small group and element
    // numbers of its first element (the reader's byte-order test): one that starts
    // elsewhere would not read back. Group 0002 elements it holds go first.
    if (!m_bHasMeta) {
        auto first = std::find_if(begin(), end(), [](const CDicomTag* tag) { return tag && tag->m_nGroup == 0x0002; });
        if (first == end())
            first = std::find_if(begin(), end(), written);
        if (first == end() || (*first)->m_nGroup > 0x0028 || (*first)->m_nElement > 0x0028)
            return false;
    }

    bool ok = true;
    if (m_bHasMeta)
        ok = Put(stream, m_Preamble, sizeof m_Preamble) && Put(stream, "DICM", 4);
    if (ok && std::any_of(begin(), end(), [](const CDicomTag* tag) { return tag && tag->m_nGroup == 0x0002; }))
        ok = WriteFileMetaGroup(stream);

    // A deflated data set goes through a deflating stream after the meta group.
    std::FILE* out = stream;
    if (ok && m_bHasMeta && TransferSyntaxOf(FindTag(0x0002, 0x0010)) == kDeflatedExplicitVRLittleEndian) {
        out = OpenDeflateStream(stream);
        ok = out != nullptr;
        if (!out)
            out = stream;
    }
    for (size_t i = 0; ok && i < size(); ++i) {
        CDicomTag* tag = (*this)[i];
        if (written(tag))
            ok = WriteElement(out, tag);
    }
    if (ok && m_pTrailingBytes && m_nTrailingLength)
        ok = m_nTrailingLength <= SIZE_MAX && Put(out, m_pTrailingBytes, static_cast<size_t>(m_nTrailingLength));
    if (out != stream && std::fclose(out) != 0)
        ok = false;
    return ok;
}

bool CDicomHeader::Write(const QString& path)
{
    // Write through a symbolic link to the file it names.
    const QByteArray targetBytes = ReplaceTargetPath(path);
    if (targetBytes.isEmpty())
        return false;
    MCReplaceBatch* batch = MCReplaceBatch::Current();
    if (batch)
        batch->Settle(targetBytes);
    struct stat st {};
    const bool present = ::stat(targetBytes.constData(), &st) == 0;
    if (present) {
        if (!S_ISREG(st.st_mode))
            return false;
        // A read-only file stays as it is (also for root, who could rename over it).
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(targetBytes.constData(), W_OK) != 0)
            return false;
    }

    const qsizetype slash = targetBytes.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? targetBytes.left(slash) : QByteArray("/");
    const QByteArray name = targetBytes.mid(slash + 1);
    QByteArray temporary;
    int fd = -1;
    // In a batch the file starts without a name, which its worker gives it before the fsync:
    // no name is added to the folder while this thread writes, and a crash before the worker
    // reaches it leaves nothing behind.
    if (batch && MCReplaceBatch::CanNameLater())
        fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = folder + '/' + '.' + name + ".tmp"
                  + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        fd = ::open(temporary.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    if (present) {
        // The replacement keeps the owner and mode of the file it replaces.
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Not permitted for other users' files; the caller's ownership stays.
        }
        ::fchmod(fd, st.st_mode & 07777);
    }
    std::FILE* stream = ::fdopen(fd, "w+b");
    if (!stream) {
        ::close(fd);
        if (!temporary.isEmpty())
            ::unlink(temporary.constData());
        return false;
    }
    // A small file goes out in one write: without a buffer of its own the C library takes a page.
    constexpr size_t kBuffer = 256 * 1024;
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBuffer]);
    if (buffer)
        std::setvbuf(stream, buffer.get(), _IOFBF, kBuffer);
    if (batch) {
        // The batch forces the file to disk and renames it beside the caller; a full disk or a
        // size limit shows here, in the writes.
        const bool ok = WriteContents(stream) && std::fflush(stream) == 0;
        const int kept = ok ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
        if (std::fclose(stream) != 0 || kept < 0) {
            if (kept >= 0)
                ::close(kept);
            if (!temporary.isEmpty())
                ::unlink(temporary.constData());
            return false;
        }
        batch->Commit(kept, temporary, targetBytes, folder);
        return true;
    }
    if (!Write(stream)) {
        ::unlink(temporary.constData());
        return false;
    }
    if (::rename(temporary.constData(), targetBytes.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    SyncFolder(folder);
    return true;
}
