/*
 * Loads a bare data set as a template and writes its top-level values over elements that a DICOM
 * file already has. Load keeps two copies, the data set as read and one extended with empty
 * elements for the switches that are on, and ApplyTemplate picks between them by its flag. Load
 * must have succeeded first. Applying changes neither copy, so one loaded template can serve a run
 * of numbered files.
 */
#include "batch/anontemplate.h"

#include <new>
#include <string>

#include "app/base/appshell.h"
#include "batch/anonoptions.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"
#include "dicom/uidgen.h"

namespace {

constexpr uint16_t kPixelGroup = 0x7FE0;

// The template's UID text: its value bytes up to the first zero byte.
std::string ValueUpToZero(const CDicomTag& element)
{
    const QByteArray bytes = element.GetValueByteArray();
    const qsizetype zero = bytes.indexOf('\0');
    return (zero < 0 ? bytes : bytes.left(zero)).toStdString();
}

}  // namespace

MCAnonTemplate::MCAnonTemplate() = default;
MCAnonTemplate::~MCAnonTemplate() = default;

void MCAnonTemplate::Clear()
{
    m_template.reset();
    m_extended.reset();
    m_strPath.clear();
}

MCAnonTemplate::LoadResult MCAnonTemplate::Load(const QString& path, const MCAnonSwitches& switches)
{
    // Cleared before reading, so every failure return below leaves IsLoaded false even when
    // another template was loaded before.
    Clear();
    std::unique_ptr<CDicomFile> read(new (std::nothrow) CDicomFile);
    if (!read)
        return LoadResult::MemoryError;
    if (!read->ReadRawDataset(path))
        return LoadResult::ReadError;
    // The copy leaves group 7FE0 out.
    std::unique_ptr<CDicomFile> extended(new (std::nothrow) CDicomFile(read.get()));
    if (!extended)
        return LoadResult::MemoryError;
    BuildExtendedTemplate(*extended, switches);
    m_template = std::move(read);
    m_extended = std::move(extended);
    m_strPath = path;
    return LoadResult::Loaded;
}

void BuildExtendedTemplate(CDicomHeader& extended, const MCAnonSwitches& switches)
{
    for (const vlanon::ElementSwitch& s : vlanon::kElementSwitches) {
        // A tag the template already holds keeps its own value, which thus wins over the emptying
        // its switch would bring.
        if (!switches.Selects(s.group, s.element) || extended.FindTag(s.group, s.element))
            continue;
        const CDicomTag empty(s.group, s.element);
        extended.InsertTag(&empty);
    }
}

bool MCAnonTemplate::ApplyTemplate(CDicomHeader& file, uint32_t number, bool additionalTags, QString* reason) const
{
    const CDicomFile* source = additionalTags ? m_extended.get() : m_template.get();
    if (!source || !IsLoaded()) {
        if (reason)
            *reason = QStringLiteral("No template loaded");
        return false;
    }
    // The UID is composed before anything changes, so a file it fails stays as it was.
    std::string instanceUID;
    const CDicomTag* instance = source->FindTag(0x0008, 0x0018);
    if (instance && file.FindTag(0x0008, 0x0018)) {
        // Widened before the addition: number 4294967295 gives the suffix 4294967296 instead of
        // wrapping to 0.
        instanceUID = ValueUpToZero(*instance) + '.' + std::to_string(uint64_t(number) + 1);
        if (instanceUID.size() > size_t(kMaxUIDLength)) {
            if (reason)
                *reason = QStringLiteral("SOP Instance UID %1 is longer than %2 characters")
                              .arg(QString::fromStdString(instanceUID))
                              .arg(kMaxUIDLength);
            return false;
        }
    }
    for (const CDicomTag* element : *source) {
        if (!element || element->m_nGroup == kPixelGroup || !file.FindTag(element->m_nGroup, element->m_nElement))
            continue;
        if (element->m_nGroup == 0x0008 && element->m_nElement == 0x0018) {
            const CDicomTag value(0x0008, 0x0018, instanceUID.c_str());
            file.InsertTag(&value);
            // The meta group repeats the SOP Instance UID and has to agree with the data set, so
            // it follows when present.
            if (file.FindTag(0x0002, 0x0003)) {
                const CDicomTag meta(0x0002, 0x0003, instanceUID.c_str());
                file.InsertTag(&meta);
            }
            continue;
        }
        file.InsertTag(element);
        // The same agreement for the SOP Class UID, whose value bytes are carried over with their
        // padding.
        if (element->m_nGroup == 0x0008 && element->m_nElement == 0x0016 && file.FindTag(0x0002, 0x0002)) {
            const QByteArray bytes = element->GetValueByteArray();
            const CDicomTag meta(0x0002, 0x0002, uint32_t(bytes.size()), bytes.constData());
            file.InsertTag(&meta);
        }
    }
    return true;
}

QString AnonTemplatesFolder()
{
    // No separator is added here, so the data folder's path has to end with one.
    return AppShell().GetDataFolder() + QStringLiteral("Templates");
}
