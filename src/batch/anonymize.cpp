#include "batch/anonymize.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <new>

#include "app/varlodicomapp.h"
#include "batch/anonoptions.h"
#include "batch/anonprompt.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomheader.h"
#include "dicom/dicomvr.h"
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

Blanker FileBlanker(uint8_t* buffer, uint64_t size)
{
    return [buffer, size](const CDicomTag& element, uint8_t fill) {
        uint64_t length = 0;
        if (uint8_t* value = FileValue(buffer, size, &element, length))
            std::memset(value, fill, size_t(length));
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
// bytes that follow the pixel data of a full parse of the same buffer.
void BlankTrailingElements(uint8_t* buffer, uint64_t size, const MCAnonSwitches& switches)
{
    CDicomHeader whole;
    if (!whole.ReadFromMemory(buffer, size) || whole.m_nTrailingLength == 0 || whole.m_nTrailingLength > size)
        return;
    CDicomHeader tail;
    const uint64_t start = size - whole.m_nTrailingLength;
    if (whole.ParseTrailingElements(tail))
        BlankElementsInFile(buffer + start, whole.m_nTrailingLength, tail, switches, QString());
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

void BlankElementsInFile(uint8_t* buffer, uint64_t size, const CDicomTagList& elements,
                         const MCAnonSwitches& switches, const QString& fileName)
{
    BlankElements(elements, switches, fileName, FileBlanker(buffer, size));
}

bool AnonymizeDocumentHeaders(const QString& fileName, CDicomHeader* header)
{
    const MCAnonSwitches switches = MCAnonSwitches::Read(theApp.GetProfile());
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
    const MCAnonSwitches switches = MCAnonSwitches::Read(theApp.GetProfile());
    RunCriticalFieldsWarning(switches);
    auto* buffer = reinterpret_cast<uint8_t*>(bytes.data());
    const auto size = uint64_t(bytes.size());
    if (header)
        BlankElementsInFile(buffer, size, *header, switches, GetFileNamePart(source));
    BlankTrailingElements(buffer, size, switches);
    if (QFileInfo::exists(output)
        && !AnonPrompt().Question(QStringLiteral("%1 %2?").arg(QStringLiteral("Overwrite the file"), output)))
        return false;
    // Replaced only when complete: with the source as output a failed write would otherwise
    // destroy the only copy.
    if (!WriteFileReplacing(output, bytes)) {
        AnonPrompt().Error(output + QStringLiteral("    \nFile is not created!"));
        return false;
    }
    QFile::setPermissions(output, QFile::permissions(output) | QFile::ReadOwner | QFile::WriteOwner);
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
