#include "batch/anonymize.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <new>
#include <zlib.h>

#include "app/base/appshell.h"
#include "batch/anonoptions.h"
#include "batch/anonprompt.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomheader.h"
#include "dicom/dicomvr.h"
#include "dicom/encoding.h"
#include "dicom/tagdump.h"
#include "platform/pathparts.h"
#include "platform/replacefile.h"

namespace {

// Overwrites one element's value bytes with the fill byte.
using Blanker = std::function<void(const CDicomTag& element, uint8_t fill)>;

bool IsSequence(const CDicomTag& element)
{
    return !element.m_Items.empty() || element.GetVR() == QLatin1String("SQ");
}

// One element and everything inside its items. A sequence's own value is its items, so it is
// never blanked whole (in a file that would wipe the item structure); its elements are.
void BlankElement(const CDicomTag* element, bool nested, const MCAnonSwitches& switches, const Blanker& blank)
{
    if (!element)
        return;
    if (!IsSequence(*element)) {
        const bool personName = element->GetVR() == QLatin1String("PN");
        if (switches.PrivateTags() && personName && (nested || (element->m_nGroup & 1)))
            blank(*element, ' ');
        else if (switches.Selects(element->m_nGroup, element->m_nElement))
            blank(*element, CDicomVR::IsText(element->GetVR()) ? ' ' : 0);
    }
    for (const CDicomTag* child : element->m_Items)
        BlankElement(child, true, switches, blank);
}

void BlankElements(const CDicomTagList& elements, const MCAnonSwitches& switches, const QString& fileName,
                   const Blanker& blank)
{
    for (const CDicomTag* element : elements) {
        if (!fileName.isEmpty())
            RunBurnedInWarning(switches, element, fileName);
        BlankElement(element, false, switches, blank);
    }
}

// Counts in missed the values that are not where their element says (an empty one needs
// nothing).
Blanker FileBlanker(uint8_t* buffer, uint64_t size, int& missed)
{
    return [buffer, size, &missed](const CDicomTag& element, uint8_t fill) {
        uint64_t length = 0;
        if (uint8_t* value = FileValue(buffer, size, &element, length))
            std::memset(value, fill, size_t(length));
        else if (element.GetFileValueLength() != 0)
            ++missed;
    };
}

// Whole-file read; false with its message.
bool ReadSource(const QString& source, QByteArray& bytes)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        AnonPrompt().Error(source + QStringLiteral("    \n File was not found!"));
        return false;
    }
    const qint64 length = file.size();
    if (length <= 0) {
        AnonPrompt().Error(QStringLiteral("File has zero length.    "));
        return false;
    }
    try {
        bytes.resize(qsizetype(length));
    } catch (const std::bad_alloc&) {
        bytes.clear();
    }
    qint64 done = 0;
    while (bytes.size() == length && done < length) {
        const qint64 n = file.read(bytes.data() + done, length - done);
        if (n <= 0)
            break;
        done += n;
    }
    if (done != length) {
        AnonPrompt().Error(QStringLiteral("Error during reading file.    "));
        return false;
    }
    return true;
}

// A header-only read stops at the pixel data; the elements after it are parsed from the
// bytes that follow the pixel data of a full parse of the file's bytes, and blanked in target,
// which ends with those bytes (the file itself, or its data set inflated). Returns the values
// missed; counts the elements of unknown VR in unknown.
int BlankTrailingElements(const QByteArray& file, uint8_t* target, uint64_t targetSize,
                          const MCAnonSwitches& switches, int& unknown)
{
    CDicomHeader whole;
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.constData());
    if (!whole.ReadFromMemory(bytes, uint64_t(file.size())) || whole.m_nTrailingLength == 0
        || whole.m_nTrailingLength > targetSize)
        return 0;
    CDicomHeader tail;
    const uint64_t start = targetSize - whole.m_nTrailingLength;
    if (!whole.ParseTrailingElements(tail))
        return 0;
    unknown += CountUnknownVRElements(tail, switches);
    return BlankElementsInFile(target + start, whole.m_nTrailingLength, tail, switches, QString());
}

bool IsDeflated(const CDicomHeader& header)
{
    const CDicomTag* syntax = header.FindTag(0x0002, 0x0010);
    if (!header.m_bHasMeta || !syntax)
        return false;
    QByteArray uid = syntax->GetValueByteArray();
    while (!uid.isEmpty() && (uid.back() == '\0' || uid.back() == ' '))
        uid.chop(1);
    return uid.trimmed() == kDeflatedExplicitVRLittleEndian;
}

// Where the data set begins: just past the meta group's last value.
uint64_t DataSetStart(const CDicomHeader& header)
{
    uint64_t end = 0;
    for (const CDicomTag* element : header)
        if (element->m_nGroup == 0x0002)
            end = std::max(end, element->GetValueOffset() + element->GetFileValueLength());
    return end;
}

// A whole zlib stream (windowBits as inflateInit2 takes them) appended to out; false when it is
// damaged, ends early or grows past cap.
bool InflateAll(const uint8_t* in, uint64_t size, int windowBits, QByteArray& out, uint64_t cap)
{
    z_stream zs{};
    if (inflateInit2(&zs, windowBits) != Z_OK)
        return false;
    const qsizetype base = out.size();
    zs.next_in = const_cast<uint8_t*>(in);
    zs.avail_in = uInt(std::min<uint64_t>(size, 1u << 30));
    uint64_t fed = zs.avail_in;
    int rc = Z_OK;
    try {
        while (rc == Z_OK) {
            if (uint64_t(out.size() - base) >= cap)
                break;
            const qsizetype have = out.size();
            const qsizetype chunk = 1 << 20;
            out.resize(have + chunk);
            zs.next_out = reinterpret_cast<Bytef*>(out.data() + have);
            zs.avail_out = uInt(chunk);
            rc = inflate(&zs, Z_NO_FLUSH);
            out.resize(have + chunk - qsizetype(zs.avail_out));
            if (zs.avail_in == 0 && fed < size) {
                const uint64_t more = std::min<uint64_t>(size - fed, 1u << 30);
                zs.next_in = const_cast<uint8_t*>(in + fed);
                zs.avail_in = uInt(more);
                fed += more;
            }
            if (rc == Z_BUF_ERROR && zs.avail_in != 0)
                rc = Z_OK;   // room was short, not input
        }
    } catch (const std::bad_alloc&) {
        rc = Z_MEM_ERROR;
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        out.resize(base);
    return rc == Z_STREAM_END;
}

// Raw deflate, as the transfer syntax defines it.
bool DeflateAll(const uint8_t* in, uint64_t size, QByteArray& out)
{
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    int rc = Z_OK;
    uint64_t fed = 0;
    try {
        while (rc != Z_STREAM_END) {
            if (zs.avail_in == 0 && fed < size) {
                const uint64_t more = std::min<uint64_t>(size - fed, 1u << 30);
                zs.next_in = const_cast<uint8_t*>(in + fed);
                zs.avail_in = uInt(more);
                fed += more;
            }
            const qsizetype have = out.size();
            const qsizetype chunk = 1 << 20;
            out.resize(have + chunk);
            zs.next_out = reinterpret_cast<Bytef*>(out.data() + have);
            zs.avail_out = uInt(chunk);
            rc = deflate(&zs, fed == size && zs.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.resize(have + chunk - qsizetype(zs.avail_out));
            if (rc == Z_STREAM_ERROR)
                break;
        }
    } catch (const std::bad_alloc&) {
        rc = Z_MEM_ERROR;
    }
    deflateEnd(&zs);
    return rc == Z_STREAM_END;
}

// The inflated form of a deflated file: its meta group's bytes, then the data set inflated, the
// layout the reader gave the elements' offsets in. A zlib or gzip wrapper is taken as the
// reader takes it.
bool InflateFile(const QByteArray& file, uint64_t start, QByteArray& inflated)
{
    constexpr uint64_t kCap = uint64_t(1) << 30;
    if (start > uint64_t(file.size()))
        return false;
    inflated = file.left(qsizetype(start));
    const auto* in = reinterpret_cast<const uint8_t*>(file.constData()) + start;
    const uint64_t size = uint64_t(file.size()) - start;
    return InflateAll(in, size, -MAX_WBITS, inflated, kCap) || InflateAll(in, size, MAX_WBITS + 32, inflated, kCap);
}

bool IsUnknownVR(const CDicomTag& element)
{
    const QString vr = element.GetVR();
    return vr.isEmpty() || vr == QLatin1String("UN");
}

void CountUnknown(const CDicomTag* element, const MCAnonSwitches& switches, int& count)
{
    if (!element)
        return;
    const bool privateGroup = element->m_nGroup & 1;
    const bool creator = privateGroup && element->m_nElement >= 0x0010 && element->m_nElement <= 0x00FF;
    if (element->m_Items.empty() && element->m_nElement != 0x0000 && !creator && element->GetLength() != 0
        && IsUnknownVR(*element) && (!privateGroup || switches.PrivateTags()))
        ++count;
    for (const CDicomTag* child : element->m_Items)
        CountUnknown(child, switches, count);
}

}  // namespace

bool BlankElementsInMemory(CDicomTagList& elements, const MCAnonSwitches& switches, const QString& fileName)
{
    bool changed = false;
    BlankElements(elements, switches, fileName, [&changed](const CDicomTag& element, uint8_t fill) {
        const uint32_t length = element.GetLength();
        uint8_t* value = element.m_Value.m_pData;
        if (!value || !length || length == CTagData::kUndefinedLength)
            return;
        for (uint32_t i = 0; i < length && !changed; ++i)
            changed = value[i] != fill;
        std::memset(value, fill, length);
    });
    return changed;
}

int BlankElementsInFile(uint8_t* buffer, uint64_t size, const CDicomTagList& elements,
                        const MCAnonSwitches& switches, const QString& fileName)
{
    int missed = 0;
    BlankElements(elements, switches, fileName, FileBlanker(buffer, size, missed));
    return missed;
}

int CountUnknownVRElements(const CDicomTagList& elements, const MCAnonSwitches& switches)
{
    int count = 0;
    for (const CDicomTag* element : elements)
        if (element->m_nGroup != 0x7FE0)
            CountUnknown(element, switches, count);
    return count;
}

QString UnknownVRText(int count)
{
    return QStringLiteral("%1 element(s) whose VR neither the file nor the dictionary gives were left as they "
                          "were: whether they hold person names or other identifying values cannot be told.")
        .arg(count);
}

bool AnonymizeDocumentHeaders(const QString& fileName, CDicomHeader* header)
{
    const MCAnonSwitches switches = MCAnonSwitches::Read(AppShell().GetProfile());
    RunCriticalFieldsWarning(switches);
    if (header)
        BlankElementsInMemory(*header, switches, fileName);
    return true;
}

bool AnonymizeDocumentFile(CDicomHeader* header, const QString& source, const QString& output)
{
    QByteArray bytes;
    if (!ReadSource(source, bytes))
        return false;
    const MCAnonSwitches switches = MCAnonSwitches::Read(AppShell().GetProfile());
    RunCriticalFieldsWarning(switches);
    // A deflated file's offsets are those of its inflated data set: blanked there, deflated again.
    const bool deflated = header && IsDeflated(*header);
    const uint64_t start = deflated ? DataSetStart(*header) : 0;
    QByteArray inflated;
    if (deflated && !InflateFile(bytes, start, inflated)) {
        AnonPrompt().Error(source + QStringLiteral("    \nThe deflated data set cannot be inflated: the file is not "
                                                   "anonymized and nothing was written."));
        return false;
    }
    QByteArray& work = deflated ? inflated : bytes;
    auto* buffer = reinterpret_cast<uint8_t*>(work.data());
    const auto size = uint64_t(work.size());
    int missed = 0;
    int unknown = 0;
    if (header) {
        missed += BlankElementsInFile(buffer, size, *header, switches, GetFileNamePart(source));
        unknown += CountUnknownVRElements(*header, switches);
    }
    missed += BlankTrailingElements(bytes, buffer, size, switches, unknown);
    // A copy that keeps a value the options select is no anonymized copy.
    if (missed > 0) {
        AnonPrompt().Error(source + QStringLiteral("    \n%1 selected value(s) could not be found in the file's bytes: "
                                                   "the file is not anonymized and nothing was written.")
                                        .arg(missed));
        return false;
    }
    QByteArray deflatedCopy;
    if (deflated) {
        deflatedCopy = bytes.left(qsizetype(start));
        if (!DeflateAll(buffer + start, size - start, deflatedCopy)) {
            AnonPrompt().Error(output + QStringLiteral("    \nFile is not created!"));
            return false;
        }
    }
    const QByteArray& copy = deflated ? deflatedCopy : bytes;
    if (QFileInfo::exists(output)
        && !AnonPrompt().Question(QStringLiteral("%1 %2?").arg(QStringLiteral("Overwrite the file"), output)))
        return false;
    // Replaced only when complete: with the source as output a failed write would otherwise
    // destroy the only copy.
    if (!WriteFileReplacing(output, copy)) {
        AnonPrompt().Error(output + QStringLiteral("    \nFile is not created!"));
        return false;
    }
    QFile::setPermissions(output, QFile::permissions(output) | QFile::ReadOwner | QFile::WriteOwner);
    if (unknown > 0)
        AnonPrompt().Information(source + QStringLiteral("    \n") + UnknownVRText(unknown));
    return true;
}

bool AnonymizeFileFromDisk(const QString& source, const QString& output)
{
    CDicomFile file;
    if (file.ReadHeaderOnly(source))
        AnonymizeDocumentFile(&file, source, output);
    return true;
}

QString MakeAnonFileName(const QString& path)
{
    const qsizetype start = path.lastIndexOf(QLatin1Char('/')) + 1;
    for (qsizetype d = path.size() - 1; d > start; --d)
        if (path[d] == QLatin1Char('.'))
            return path.left(d) + QStringLiteral("_anon") + path.mid(d);
    return path + QStringLiteral("_anon");
}
