#include "document/imageset.h"
#include "platform/memory.h"
#include "platform/pathparts.h"

#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "dicom/legacyenhanced.h"
#include "dicom/planegeometry.h"
#include "dicom/uidgen.h"
#include "frame/editableframe.h"
#include "frame/frameimage.h"
#include "imaging/mcimage.h"
#include "mpr/core/planeorientation.h"
#include "pixeldata/backgroundframes.h"
#include "pixeldata/framebuild.h"
#include "pixeldata/framelimits.h"
#include "pixeldata/parallelframes.h"
#include "pixeldata/pixelsupport.h"
#include "ui/dlgwait.h"

#include <QDate>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

MCImageSetHost g_DefaultHost;
MCImageSetHost* g_pHost = nullptr;

constexpr double kBytesPerMB = 1048576.0;

bool ReadInteger(const QString& text, long long& value)
{
    const QByteArray b = text.trimmed().toLatin1();
    if (b.isEmpty())
        return false;
    const char* first = b.constData();
    if (*first == '+')
        ++first;
    const auto r = std::from_chars(first, b.constData() + b.size(), value);
    return r.ec == std::errc() && r.ptr == b.constData() + b.size();
}

bool ReadDecimal(const QString& text, double& value)
{
    bool ok = false;
    value = text.trimmed().toDouble(&ok);   // QString::toDouble is locale-independent
    return ok;
}

QString TagText(const CDicomFile* file, uint16_t group, uint16_t element)
{
    const CDicomTag* tag = file ? file->FindTag(group, element) : nullptr;
    return tag ? tag->GetValueText().trimmed() : QString();
}

void InsertText(CDicomFile* file, uint16_t group, uint16_t element, const QByteArray& text)
{
    CDicomTag tag(group, element, static_cast<uint32_t>(text.size()), text.constData());
    tag.PadValue();
    file->InsertTag(&tag);
}

// The MB above which a series opens for decoding on demand.
double OnDemandThresholdMB(MCImageSetHost& host)
{
    return std::min(host.AvailableMemoryMB(), MCImageSet::kWholeDecodeBudgetMB);
}

// Progress of a series load: the caller's DICOMDIR wait dialog when it has a
// window (its second bar and text, its Cancel), else the host's own.
class SeriesProgress {
public:
    SeriesProgress(MCImageSetHost& host, MCDlgWaitForDICOMDIR* dialog)
        : m_host(host), m_dialog(dialog && dialog->HasWindow() ? dialog : nullptr)
    {
    }
    void Begin(int maximum)
    {
        if (m_dialog) {
            m_dialog->m_progress2.SetRange32(0, std::max(0, maximum));
            m_dialog->m_progress2.SetPos(0);
        } else {
            m_host.BeginProgress(maximum);
        }
    }
    void Set(int position, const QString& text)
    {
        if (!m_dialog) {
            m_host.SetProgress(position, text);
            return;
        }
        if (!m_dialog->HasWindow())
            return;
        m_dialog->m_progress2.SetPos(position);
        m_dialog->m_strText2 = text;
        m_dialog->UpdateData(false);
        if (QDialog* w = m_dialog->GetWindow())
            w->raise();
    }
    void End()
    {
        if (!m_dialog)
            m_host.EndProgress();
    }
    bool Cancelled() const { return m_dialog ? m_dialog->m_bCancelled != 0 : m_host.IsCancelled(); }

private:
    MCImageSetHost& m_host;
    MCDlgWaitForDICOMDIR* m_dialog;
};

// Why a file read as DICOM shows no image: its pixel description is one no
// decoder supports, or its first frame did not decode (damaged data). Empty
// when frame 0 has an image. Decoding itself stays silent and falls back to
// on-demand frames, so without this such a file opened as a blank document.
QString PixelRefusal(const QString& reason)
{
    return QStringLiteral("The pixel data of this file cannot be shown: %1.    ").arg(reason);
}

QString FrameRefusal(uint32_t index)
{
    return PixelRefusal(QStringLiteral("frame %1 cannot be decoded").arg(index + 1));
}

// An opened file without pixel data, or with a pixel description that lacks the rows or
// columns to lay it out, has no image, whatever the decoders support. A decode that took
// every frame has dropped the pixel data element; a failed one keeps it.
bool HoldsNoImage(CDicomFile& file)
{
    if (file.m_nFrames == 0 || file.m_nRows == 0 || file.m_nColumns == 0)
        return true;
    for (const uint16_t element : {0x0008, 0x0009, 0x0010})
        if (file.FindTag(0x7FE0, element))
            return false;
    return !file.GetDecodedFrame(0);
}

// An object that names its SOP class is DICOM (a report, a plan); a data set that names
// none is no object the program knows.
bool NamesSopClass(const CDicomFile& file)
{
    return !TagText(&file, 0x0008, 0x0016).isEmpty() || !TagText(&file, 0x0002, 0x0002).isEmpty();
}

QString UnsupportedRefusal(const CDicomFile& file)
{
    const QString feature = UnsupportedPixelFeature(file);
    return feature.isEmpty() ? QString() : PixelRefusal(feature + QStringLiteral(" is not supported"));
}

QString RefusalOfOpenedFile(CDicomFile& file)
{
    QString refusal = UnsupportedRefusal(file);
    if (refusal.isEmpty() && !file.GetDecodedFrame(0))
        refusal = PixelRefusal(QStringLiteral("its first frame cannot be decoded"));
    return refusal;
}

// MB the frames of a header-only read decode to, each with its display copy:
// the frames the file can hold, not the count its header claims.
double DecodedSizeMB(const CDicomFile& header)
{
    const double pixels = double(header.m_nRows) * header.m_nColumns;
    const double frameBytes = pixels * std::max(0, header.m_nBitsAllocated / 8) * header.GetSamplesPerPixel();
    return (double(FramesPresent(header)) * (frameBytes + pixels * 3) + double(header.m_nFileSize)) / kBytesPerMB;
}

// The frames a file of the set holds: its frame image slots, which follow
// the frames its data holds.
uint32_t FramesHeld(const CDicomFile* file) { return std::min(file->m_nFrames, file->m_nFrameCount); }

// A file whose single native frame ends it, read without its pixels: nothing follows the
// pixel data (no trailing elements), so a whole read gives this header and exactly one
// frame of bytes, which decode (the layout is one the decoder takes). Left as an on-demand
// file whose frame is read from the file when needed, as after a whole read. False for any
// other file, which is read whole as before.
bool ReadSingleFrameHeader(CDicomFile& file, const QString& path, uint64_t& valueOffset, uint64_t& valueLength)
{
    bool native = false;
    if (!file.ReadHeaderOnly(path) || !file.m_bHeaderOnly || file.m_nPixelTagOffset == 0 || file.m_nFrames != 1
        || !file.m_bLittleEndian || !file.IsCompressionName("NONE") || file.IsYBRFull422()
        || !FramesBuildable(file, native) || !native || !UnsupportedRefusal(file).isEmpty())
        return false;
    const uint64_t frameBytes = uint64_t(file.m_nRows) * file.m_nColumns * uint64_t(std::max<int>(0, file.m_nBitsAllocated))
                              * uint16_t(file.GetSamplesPerPixel()) / 8;
    if (frameBytes == 0)
        return false;
    // The element's own tag, VR and length, as a whole read takes them: from what the read
    // held already, else from the file.
    uint8_t b[12] = {0xE0, 0x7F, 0x10, 0x00};
    ssize_t got = 4 + file.m_nPixelElementHeadBytes;
    std::memcpy(b + 4, file.m_PixelElementHead, file.m_nPixelElementHeadBytes);
    if (got < 12) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        got = ::pread(fd, b, sizeof b, off_t(file.m_nPixelTagOffset));
        ::close(fd);
    }
    if (got < 8)
        return false;
    auto u16 = [&b](int at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; };
    auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
    if (u16(0) != 0x7FE0 || u16(2) != 0x0010)
        return false;
    uint64_t length = 0;
    uint64_t at = file.m_nPixelTagOffset;
    if (file.m_bExplicitVR) {
        const bool otherWord = b[4] == 'O' && (b[5] == 'W' || b[5] == 'B');
        if (got < 12 || !otherWord || u16(6) != 0)
            return false;
        length = u32(8);
        at += 12;
    } else {
        length = u32(4);
        at += 8;
    }
    if (length != frameBytes || at + length != file.m_nFileSize)
        return false;
    // As an on-demand open leaves a single native frame once its pixel data went.
    auto** frameSlots = static_cast<MCImage**>(VLAllocZero(sizeof(MCImage*)));
    if (!frameSlots)
        return false;
    file.m_ppFrameImages = frameSlots;
    file.m_nFrameCount = 1;
    file.m_bHeaderOnly = false;
    file.m_bDropPixelData = false;
    file.m_bOnDemand = true;
    file.m_bKeepPixelData = false;
    file.m_bOwnsImages = false;
    valueOffset = at;
    valueLength = length;
    return true;
}

bool ContainsLocalizerWord(const QString& text)
{
    const QString t = text.toLower();
    for (const char* word : {"localizer", "scout", "scanogram", "topogram"})
        if (t.contains(QLatin1String(word)))
            return true;
    return false;
}

}  // namespace

double MCImageSetHost::AvailableMemoryMB()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return 1.0e12;   // unknown: never switch to on-demand decoding for it
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (!line.startsWith("MemAvailable:"))
            continue;
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2)
            return parts[1].toDouble() / 1024.0 / 1.25;
    }
    return 1.0e12;
}

MCImageSetHost& ImageSetHost() { return g_pHost ? *g_pHost : g_DefaultHost; }
void SetImageSetHost(MCImageSetHost* host) { g_pHost = host; }

// ---- construction and clearing ----------------------------------------------------------

MCImageSet::MCImageSet() = default;

MCImageSet::~MCImageSet() { Clear(); }

void MCImageSet::DeleteFrames()
{
    for (MCEditableFrame* f : m_Frames)
        delete f;
    m_Frames.clear();
    m_FrameOrder.clear();
    m_nFrameCount = 0;
}

void MCImageSet::Clear()
{
    // The workers stop before anything they decode for goes.
    m_pBehind.reset();
    m_FrameSettled.clear();
    m_nFramesSettled = 0;
    m_pFileFacts.reset();
    m_FileFactsOfFrame.clear();
    m_FileFactsFile.clear();
    m_nFileFactsPending = 0;
    m_FileFactsUndecoded.clear();
    m_bShareLimitsWhenFactsIn = false;
    m_nPatientIndex = m_nStudyIndex = m_nSeriesIndex = 0;
    // Frames first: an on-demand frame shares its file's header.
    DeleteFrames();
    for (MCEditableFrame*& f : m_pScoutFrames) {
        delete f;
        f = nullptr;
    }
    delete m_pScoutFrame;
    m_pScoutFrame = nullptr;
    for (MCEditableFrame*& f : m_pReslicedFrames) {
        delete f;
        f = nullptr;
    }
    m_CutLines.Clear();
    m_CutLineGroups.Clear();
    m_ReslicePoints = MCReslicePoints();
    for (CDicomFile* f : m_FileHeaders)
        delete f;
    m_FileHeaders.clear();
    for (CDicomFile* f : m_InitialHeaders)
        delete f;
    m_InitialHeaders.clear();
    delete m_pCommonHeader;
    m_pCommonHeader = nullptr;
    delete m_pCommonHeaderCopy;
    m_pCommonHeaderCopy = nullptr;
    delete m_pScout;
    m_pScout = nullptr;
    for (CDicomFile*& s : m_pScouts) {
        delete s;
        s = nullptr;
    }
    m_nFileCount = 0;
    m_nCurrentFileIndex = 0;
    m_nCurrentPosition = 0;
    m_bDicom = false;
    m_bSeries = false;
    m_bUseVOILUT = false;
}

bool MCImageSet::AppendFrame(MCEditableFrame* frame, int32_t fileIndex)
{
    if (!frame)
        return false;
    try {
        m_Frames.push_back(frame);
        m_FrameOrder.push_back(MCFrameOrderEntry{static_cast<uint32_t>(m_Frames.size() - 1), 1, fileIndex});
    } catch (const std::bad_alloc&) {
        if (m_Frames.size() > m_FrameOrder.size()) {
            m_Frames.pop_back();
        }
        delete frame;
        return false;
    }
    m_nFrameCount = static_cast<uint32_t>(m_Frames.size());
    return true;
}

// ---- loading ----------------------------------------------------------------------------

bool MCImageSet::SetSingleImage(MCImage* image)
{
    Clear();
    if (!image)
        return false;
    if (!AppendFrame(new (std::nothrow) MCEditableFrame(image), 0))
        return false;
    CreateDefaultHeaders();
    return true;
}

void MCImageSet::CreateDefaultHeaders()
{
    delete m_pCommonHeader;
    delete m_pCommonHeaderCopy;
    m_pCommonHeader = new (std::nothrow) CDicomFile();
    m_pCommonHeaderCopy = new (std::nothrow) CDicomFile();
    if (!m_pCommonHeader || !m_pCommonHeaderCopy)
        return;
    const QDate today = QDate::currentDate();
    const QByteArray date = QString::asprintf("%04d%02d%02d", today.year(), today.month(), today.day()).toLatin1();
    for (CDicomFile* h : {m_pCommonHeader, m_pCommonHeaderCopy}) {
        InsertText(h, 0x0010, 0x0010, "Anonymous");
        InsertText(h, 0x0010, 0x1001, "Anonymous");
        InsertText(h, 0x0010, 0x0020, "000000");
        InsertText(h, 0x0010, 0x0040, "M ");
        InsertText(h, 0x0008, 0x0020, date);
    }
}

// Hands the decoded images of one file to new frames appended with fileIndex.
bool MCImageSet::BuildFramesOfFile(CDicomFile* file, int32_t fileIndex)
{
    const uint32_t frames = FramesHeld(file);
    const bool onDemand = m_bLargeDataset && file->m_bOnDemand;
    MCImage* first = nullptr;
    if (onDemand && frames > 0) {
        file->DecodeFrame(0);
        first = file->GetDecodedFrame(0);
    }
    // Frames decoded behind the first get their images as they come.
    const bool behind = m_pBehind && fileIndex == 0;
    if (!onDemand && !behind)
        for (uint32_t k = 0; k < frames; ++k)
            file->DecodeFrame(k);
    // From here the frames own the images; slots not yet handed over are
    // deleted here when building stops.
    file->m_bOwnsImages = false;
    for (uint32_t k = 0; k < frames; ++k) {
        MCImage* image = onDemand ? first : (file->m_ppFrameImages ? file->m_ppFrameImages[k] : nullptr);
        if (behind && k > 0)
            image = nullptr;
        auto* frame = new (std::nothrow) MCEditableFrame(file, image, static_cast<int32_t>(k), onDemand);
        if (!AppendFrame(frame, fileIndex)) {
            if (!onDemand && file->m_ppFrameImages)
                for (uint32_t j = k; j < frames; ++j) {
                    if (j > k || !frame)
                        delete file->m_ppFrameImages[j];
                    file->m_ppFrameImages[j] = nullptr;
                }
            return false;
        }
        if (m_bSeries)
            ImageSetHost().Pump();
    }
    if (onDemand && frames > 0) {
        // The frames only took size and window from it.
        file->m_bOwnsImages = true;
        file->ReleaseFrameImage(0);
        file->m_bOwnsImages = false;
    }
    return true;
}

// Frames of a file opened on demand with its pixel data kept: they learn
// size and window from frame 0, which is freed again; then a single native
// frame's pixel data goes, to be read from the file when the frame is shown.
bool MCImageSet::PrepareOnDemandFrames(CDicomFile* file, std::vector<MCEditableFrame*>& frames)
{
    const uint32_t count = FramesHeld(file);
    MCImage* first = nullptr;
    if (count > 0) {
        file->DecodeFrame(0);
        first = file->GetDecodedFrame(0);
    }
    file->m_bOwnsImages = false;
    bool ok = true;
    try {
        frames.reserve(count);
        for (uint32_t k = 0; k < count && ok; ++k) {
            auto* frame = new (std::nothrow) MCEditableFrame(file, first, static_cast<int32_t>(k), true);
            ok = frame != nullptr;
            if (ok)
                frames.push_back(frame);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (count > 0) {
        file->m_bOwnsImages = true;
        file->ReleaseFrameImage(0);
        file->m_bOwnsImages = false;
    }
    if (file->m_nFrames == 1 && file->IsCompressionName("NONE"))
        file->DeleteTag(0x7FE0, 0x0010);
    file->m_bKeepPixelData = false;
    return ok;
}

void MCImageSet::ShowLoadRefusal(const QString& text)
{
    m_bLoadRefusalShown = true;
    ImageSetHost().ShowError(text);
}

bool MCImageSet::LoadDicomFile(const QString& path)
{
    Clear();
    m_nMissingFiles = 0;
    m_bLoadRefusalShown = false;
    m_bRefusedWithoutImage = false;
    auto* file = new (std::nothrow) CDicomFile();
    if (!file)
        return false;
    if (!file->ReadHeaderOnly(path)) {
        delete file;
        return false;
    }
    // Refused before the pixel data is read: decoding could not build a frame.
    if (file->m_nFrames > 0) {
        if (const QString refusal = UnsupportedRefusal(*file); !refusal.isEmpty()) {
            delete file;
            ShowLoadRefusal(refusal);
            return false;
        }
    }
    if (DecodedSizeMB(*file) > ImageSetHost().AvailableMemoryMB())
        m_bLargeDataset = true;
    // A file whose frames decode in a moment is decoded whole as before.
    if (!m_bLargeDataset && DecodedSizeMB(*file) * kBytesPerMB >= double(s_nDecodeBehindBytes))
        m_pBehind = MCBackgroundFrames::Open(*file, path);
    const bool opened = m_pBehind || (m_bLargeDataset ? file->OpenOnDemand(path, true) : file->OpenAndDecode(path, true));
    if (!opened) {
        delete file;
        return false;
    }
    m_bLargeDataset = file->m_bOnDemand;
    // Whatever refuses the file below stops the workers before the file goes.
    struct StopUnlessKept {
        std::unique_ptr<MCBackgroundFrames>& behind;
        bool kept = false;
        ~StopUnlessKept()
        {
            if (!kept)
                behind.reset();
        }
    } stop{m_pBehind};
    if (HoldsNoImage(*file)) {
        m_bRefusedWithoutImage = NamesSopClass(*file);
        delete file;
        ShowLoadRefusal(m_bRefusedWithoutImage ? QString::fromLatin1(kHoldsNoImage)
                                               : QStringLiteral("Unknown file format    "));
        return false;
    }
    // Frames claimed but none held refuse like a first frame that does not decode.
    if (const QString refusal = RefusalOfOpenedFile(*file); !refusal.isEmpty()) {
        delete file;
        ShowLoadRefusal(refusal);
        return false;
    }
    m_FileHeaders.push_back(file);
    m_nFileCount = 1;
    m_nCurrentFileIndex = 0;
    m_InitialHeaders.push_back(new (std::nothrow) CDicomFile(file));
    if (!BuildFramesOfFile(file, 0)) {
        Clear();
        ShowLoadRefusal(QStringLiteral("There is not enough memory    "));
        return false;
    }
    m_pCommonHeader = new (std::nothrow) CDicomFile(file);
    m_pCommonHeaderCopy = new (std::nothrow) CDicomFile(m_pCommonHeader);
    m_bDicom = true;
    stop.kept = m_pBehind != nullptr;
    if (m_pBehind) {
        m_FrameSettled.assign(m_Frames.size(), kSettledPending);
        if (!m_FrameSettled.empty())
            m_FrameSettled[0] = kSettled;
        m_nFramesSettled = 1;
    }
    return true;
}

void MCImageSet::ShareWindowLevelLimits()
{
    m_bShareLimitsWhenFactsIn = m_pFileFacts != nullptr;
    if (m_pFileFacts)
        return;   // shared once every file's facts are in
    bool any = false;
    MCWindowLevelState limits;
    for (uint32_t p = 0; p < m_nFrameCount; ++p) {
        const MCEditableFrame* f = FrameAt(p, false);
        if (!f)
            continue;
        const MCWindowLevelState& w = f->m_WindowLevel;
        if (!any) {
            limits = w;
            any = true;
            continue;
        }
        limits.nHighestCenter = std::max(limits.nHighestCenter, w.nHighestCenter);
        limits.nLowestCenter = std::min(limits.nLowestCenter, w.nLowestCenter);
        limits.nHighestWidth = std::max(limits.nHighestWidth, w.nHighestWidth);
        limits.nLowestWidth = std::min(limits.nLowestWidth, w.nLowestWidth);
    }
    if (!any)
        return;
    for (MCEditableFrame* f : m_Frames) {
        if (!f)
            continue;
        f->m_WindowLevel.nHighestCenter = limits.nHighestCenter;
        f->m_WindowLevel.nLowestCenter = limits.nLowestCenter;
        f->m_WindowLevel.nHighestWidth = limits.nHighestWidth;
        f->m_WindowLevel.nLowestWidth = limits.nLowestWidth;
        if (f->m_pLayer)
            f->m_pLayer->SetWindowLevelState(f->m_WindowLevel);
    }
}

void MCImageSet::SortFilesByInstanceNumber()
{
    const size_t n = m_FileHeaders.size();
    if (n < 2)
        return;
    std::vector<long long> number(n);
    for (size_t i = 0; i < n; ++i)
        if (!ReadInteger(TagText(m_FileHeaders[i], 0x0020, 0x0013), number[i]))
            return;   // one file without an instance number: the series' order stays
    // A stable sort: files with equal numbers keep the series' order.
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return number[a] < number[b]; });
    std::vector<CDicomFile*> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = m_FileHeaders[order[i]];
    m_FileHeaders.swap(sorted);
}

void MCImageSet::BuildCommonHeader()
{
    CDicomFile* first = m_FileHeaders.front();
    m_pCommonHeader = new (std::nothrow) CDicomFile(first);
    m_pCommonHeaderCopy = m_pCommonHeader ? new (std::nothrow) CDicomFile(m_pCommonHeader) : nullptr;
    if (!m_pCommonHeader || !m_pCommonHeaderCopy || m_FileHeaders.size() < 2)
        return;
    // Each element of the first file is common while every other file holds it alike. The
    // files' elements are in tag order as a rule: one walk along both lists a file, rather
    // than a search per element and file; a file out of order is searched element by element.
    const size_t n = first->GetTagCount();
    std::vector<uint8_t> common(n, 1);
    auto inOrder = [](const CDicomFile& file) {
        for (size_t k = 1; k < file.GetTagCount(); ++k)
            if (!file.GetTagAt(k - 1) || !file.GetTagAt(k)
                || file.GetTagAt(k - 1)->GetTagKey() >= file.GetTagAt(k)->GetTagKey())
                return false;
        return true;
    };
    const bool firstInOrder = inOrder(*first);
    // Runs of files compared side by side, each run marking the elements it holds alike.
    constexpr size_t kRun = 64;
    const size_t runs = (m_FileHeaders.size() - 1 + kRun - 1) / kRun;
    std::vector<std::vector<uint8_t>> alike(runs, common);
    std::vector<uint8_t> compared(runs, 0);
    auto compareRun = [&](uint32_t run) {
        std::vector<uint8_t>& mine = alike[run];
        for (size_t f = 1 + run * kRun; f < std::min(m_FileHeaders.size(), 1 + (run + 1) * kRun); ++f) {
            const CDicomFile& other = *m_FileHeaders[f];
            const bool walk = firstInOrder && inOrder(other);
            size_t at = 0;
            for (size_t t = 0; t < n; ++t) {
                const CDicomTag* tag = first->GetTagAt(t);
                if (!mine[t] || !tag || tag->GetGroup() == 0x7FE0)
                    continue;
                const CDicomTag* match = nullptr;
                if (walk) {
                    while (at < other.GetTagCount() && other.GetTagAt(at)->GetTagKey() < tag->GetTagKey())
                        ++at;
                    if (at < other.GetTagCount() && other.GetTagAt(at)->GetTagKey() == tag->GetTagKey())
                        match = other.GetTagAt(at);
                } else {
                    match = other.FindTag(tag->GetGroup(), tag->GetElement());
                }
                mine[t] = match && TagsEqual(tag, match);
            }
        }
        compared[run] = 1;
    };
    RunFramesInParallel(uint32_t(runs), 0, compareRun);
    for (uint32_t run = 0; run < runs; ++run)
        if (!compared[run])
            compareRun(run);   // a run a worker left (it threw): compared here
    for (const std::vector<uint8_t>& mine : alike)
        for (size_t t = 0; t < n; ++t)
            common[t] = common[t] && mine[t];
    for (size_t t = 0; t < n; ++t) {
        const CDicomTag* tag = first->GetTagAt(t);
        if (!tag || tag->GetGroup() == 0x7FE0)
            continue;
        if (!common[t]) {
            m_pCommonHeader->DeleteTag(tag->GetGroup(), tag->GetElement());
            m_pCommonHeaderCopy->DeleteTag(tag->GetGroup(), tag->GetElement());
            // Files that disagree on the frame time leave the series without one.
            if (tag->GetTagKey() == 0x00181063u)
                m_pCommonHeader->m_dFrameTime = m_pCommonHeaderCopy->m_dFrameTime = 0.0;
        }
    }
    const QByteArray count = QByteArray::number(m_nFrameCount);
    for (CDicomFile* h : {m_pCommonHeader, m_pCommonHeaderCopy}) {
        InsertText(h, 0x0028, 0x0008, count);
        h->m_nFrames = m_nFrameCount;
    }
}

bool MCImageSet::LoadSeriesFiles(const QStringList& paths, MCDlgWaitForDICOMDIR* dialog)
{
    MCImageSetHost& host = ImageSetHost();
    SeriesProgress progress(host, dialog);
    VLKeepFrameBlocksInHeap();
    m_nMissingFiles = 0;
    if (paths.isEmpty()) {
        host.ShowError(QStringLiteral("DICOM file(s) not found.    "));
        return false;
    }
    qint64 totalBytes = 0;
    bool anyExists = false;
    for (const QString& p : paths) {
        // A plain stat: a file info object per file cost more than the headers' reading.
        struct stat info {};
        if (::stat(QFile::encodeName(p).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
            anyExists = true;
            totalBytes += qint64(info.st_size);
        }
    }
    if (!anyExists) {
        host.ShowError(QStringLiteral("DICOM file(s) not found.    "));
        return false;
    }
    if (double(totalBytes) / kBytesPerMB > OnDemandThresholdMB(host))
        m_bLargeDataset = true;

    Clear();
    m_bDicom = true;
    m_bSeries = true;
    const int count = static_cast<int>(paths.size());
    progress.Begin(count - 1);
    // On demand: the frames of each file, made while its bytes were in memory.
    std::unordered_map<CDicomFile*, std::vector<MCEditableFrame*>> pending;
    auto dropPending = [&] {
        for (auto& [file, frames] : pending)
            for (MCEditableFrame* f : frames)
                delete f;
        pending.clear();
    };
    std::vector<CDicomFile*> opened;   // files opened ahead of the loop below, until it takes them
    auto dropOpened = [&] {
        for (CDicomFile*& f : opened) {
            delete f;
            f = nullptr;
        }
    };
    auto fail = [&](bool message) {
        dropOpened();
        dropPending();   // before Clear: the frames share their files' headers
        Clear();
        progress.End();
        if (message)
            host.ShowError(QStringLiteral("Memory allocation error    "));
        return false;
    };
    // Decoded whole, the files open side by side, each into its own object (the
    // series fits in memory whole, so holding a few at once while they decode
    // stays within it); what is kept of them is settled in order below. On
    // demand the file is read once: frame 0 is decoded from the bytes just
    // read, its frames made, and only then the pixel data let go, one file
    // after another.
    if (!m_bLargeDataset) {
        try {
            opened.assign(size_t(count), nullptr);
        } catch (const std::bad_alloc&) {
            return fail(true);
        }
        std::atomic<bool> noMemory{false};
        RunFramesInParallel(
            uint32_t(count), 0,
            [&](uint32_t k) {
                if (!QFileInfo(paths[int(k)]).isFile())
                    return;
                auto* file = new (std::nothrow) CDicomFile();
                if (!file)
                    noMemory = true;
                else if (!file->OpenAndDecode(paths[int(k)], true)) {
                    delete file;
                    file = nullptr;
                }
                opened[k] = file;
            },
            // Messages are pumped once a file, as when the files opened one by one.
            [&, shown = UINT32_MAX](uint32_t done) mutable {
                if (done != shown) {
                    shown = done;
                    const int k = std::min(int(done), count - 1);
                    progress.Set(k, QStringLiteral("Open File %1 from %2 Files").arg(k + 1).arg(count));
                    host.Pump();
                }
                return !progress.Cancelled();
            });
        if (noMemory)
            return fail(true);
    }
    // On demand, a file whose single frame ends it is read without its pixels, the files
    // side by side; what its frame learns from the pixels (size, window, value range) is
    // learnt behind the first image.
    struct HeaderRead {
        uint64_t offset = 0;
        uint64_t length = 0;
        std::unique_ptr<CDicomFile> initial;   // the file's initial header
    };
    std::vector<HeaderRead> headerReads;
    std::unordered_map<CDicomFile*, size_t> readOf;
    const bool factsBehind = m_bLargeDataset && uint64_t(totalBytes) >= s_nFileFactsBehindBytes;
    if (factsBehind) {
        try {
            opened.assign(size_t(count), nullptr);
            headerReads.resize(size_t(count));
            readOf.reserve(size_t(count));
        } catch (const std::bad_alloc&) {
            return fail(true);
        }
        auto readOne = [&](uint32_t k) {
            auto* file = new (std::nothrow) CDicomFile();
            HeaderRead& read = headerReads[k];
            if (!file || !ReadSingleFrameHeader(*file, paths[int(k)], read.offset, read.length)) {
                delete file;   // read whole below, as before
                return;
            }
            read.initial.reset(new (std::nothrow) CDicomFile(file));
            if (!read.initial) {
                delete file;
                return;
            }
            opened[k] = file;
        };
        // A header takes microseconds: handed out a run of files at a time, so that the
        // caller's thread is not woken for every one.
        constexpr uint32_t kRun = 32;
        RunFramesInParallel(
            (uint32_t(count) + kRun - 1) / kRun, 0,
            [&](uint32_t run) {
                for (uint32_t k = run * kRun; k < std::min(uint32_t(count), (run + 1) * kRun); ++k)
                    readOne(k);
            },
            [&](uint32_t) {
                host.Pump();
                return !progress.Cancelled();
            });
    }
    QString firstRefusal;
    for (int k = 0; k < count; ++k) {
        if (m_bLargeDataset) {
            progress.Set(k, QStringLiteral("Open File %1 from %2 Files").arg(k + 1).arg(count));
            host.Pump();
        }
        if (progress.Cancelled())
            return fail(false);
        CDicomFile* file = nullptr;
        bool ok = false;
        bool headerRead = false;
        if (!m_bLargeDataset) {
            std::swap(file, opened[size_t(k)]);
            ok = file != nullptr;
        } else if (factsBehind && opened[size_t(k)]) {
            std::swap(file, opened[size_t(k)]);
            ok = headerRead = true;
        } else {
            if (!QFileInfo(paths[k]).isFile())
                continue;
            file = new (std::nothrow) CDicomFile();
            if (!file)
                return fail(true);
            ok = file->OpenOnDemand(paths[k], true);
        }
        if (!ok || file->m_nFrames == 0) {
            delete file;
            continue;
        }
        // A file whose frames cannot be built is skipped like one that does not
        // open; when no file is left, the first such reason is the message. (One read
        // without its pixels has none: its frame was found to decode.)
        if (const QString refusal = headerRead ? QString() : RefusalOfOpenedFile(*file); !refusal.isEmpty()) {
            if (firstRefusal.isEmpty())
                firstRefusal = refusal;
            delete file;
            continue;
        }
        try {
            m_FileHeaders.push_back(file);
        } catch (const std::bad_alloc&) {
            delete file;
            break;   // the files read so far are kept
        }
        if (m_bLargeDataset) {
            try {
                std::vector<MCEditableFrame*>& frames = pending[file];
                if (headerRead) {
                    readOf[file] = size_t(k);
                    auto* frame = new (std::nothrow) MCEditableFrame(file, nullptr, 0, true);
                    if (!frame)
                        return fail(true);
                    frames.push_back(frame);
                } else if (!PrepareOnDemandFrames(file, frames)) {
                    return fail(true);
                }
            } catch (const std::bad_alloc&) {
                return fail(true);
            }
        }
    }
    dropOpened();   // those left when memory ran out
    m_nFileCount = static_cast<uint32_t>(m_FileHeaders.size());
    m_nMissingFiles = static_cast<uint32_t>(count) - m_nFileCount;
    SortFilesByInstanceNumber();
    std::vector<MCBackgroundFileFacts::Source> sources;
    std::vector<uint32_t> frameOfSource;
    for (uint32_t i = 0; i < m_nFileCount; ++i) {
        progress.Set(static_cast<int>(i), QStringLiteral("Create Images..."));
        host.Pump();
        if (progress.Cancelled())
            return fail(false);
        CDicomFile* file = m_FileHeaders[i];
        const auto read = readOf.find(file);
        // A file read without its pixels got its initial copy beside its read.
        auto* initial = read != readOf.end() ? headerReads[read->second].initial.release()
                                             : new (std::nothrow) CDicomFile(file);
        if (!initial)
            return fail(true);
        m_InitialHeaders.push_back(initial);
        if (m_bLargeDataset) {
            const auto it = pending.find(file);
            if (it == pending.end())
                return fail(true);
            std::vector<MCEditableFrame*> frames;
            frames.swap(it->second);
            pending.erase(it);
            for (size_t k = 0; k < frames.size(); ++k) {
                if (!AppendFrame(frames[k], static_cast<int32_t>(i))) {   // deletes the frame it refuses
                    for (size_t j = k + 1; j < frames.size(); ++j)
                        delete frames[j];
                    return fail(true);
                }
                host.Pump();
            }
            if (read != readOf.end()) {
                HeaderRead& r = headerReads[read->second];
                try {
                    sources.push_back({file->GetFilePath(), r.offset, r.length});
                    frameOfSource.push_back(uint32_t(m_Frames.size() - 1));
                    m_FileFactsFile.push_back(i);
                } catch (const std::bad_alloc&) {
                    return fail(true);
                }
            }
        } else if (!BuildFramesOfFile(file, static_cast<int32_t>(i))) {
            return fail(true);
        }
    }
    if (!sources.empty()) {
        try {
            m_FileFactsOfFrame.assign(m_Frames.size(), -1);
        } catch (const std::bad_alloc&) {
            return fail(true);
        }
        for (size_t n = 0; n < frameOfSource.size(); ++n)
            m_FileFactsOfFrame[frameOfSource[n]] = int32_t(n);
        m_nFileFactsPending = uint32_t(sources.size());
        m_pFileFacts = MCBackgroundFileFacts::Create(std::move(sources));
        if (!m_pFileFacts)
            return fail(true);
        // The first image shown learns its facts now; the others as they come or are reached.
        if (!m_FrameOrder.empty() && FileFactsPending(m_FrameOrder[0].nFrameIndex))
            SettleFileFacts(m_FrameOrder[0].nFrameIndex);
    }
    progress.End();
    if (m_nFileCount == 0) {
        Clear();
        host.ShowError(firstRefusal.isEmpty() ? QStringLiteral("DICOM file(s) not found.    ") : firstRefusal);
        return false;
    }
    BuildCommonHeader();
    if (!m_pCommonHeader || !m_pCommonHeaderCopy)
        return fail(true);
    m_nCurrentFileIndex = 0;
    if (m_nMissingFiles > 0)
        host.ShowError(QStringLiteral("%1 file(s) not found    ").arg(m_nMissingFiles));
    return true;
}

bool MCImageSet::LoadFromDicomDir(const CDicomDir& source, size_t patient, size_t study, size_t series,
                                  MCDlgWaitForDICOMDIR* dialog, bool copyWhole)
{
    m_DicomDir.Clear();
    if (copyWhole) {
        m_DicomDir.CopyFrom(source);
    } else {
        m_DicomDir.CopySeriesFrom(source, patient, study, series);
        patient = study = series = 0;
    }
    return LoadSeries(patient, study, series, dialog);
}

bool MCImageSet::LoadSeries(size_t patient, size_t study, size_t series, MCDlgWaitForDICOMDIR* dialog)
{
    MCImageSetHost& host = ImageSetHost();
    if (!m_DicomDir.SelectSeries(patient, study, series))
        return false;
    CDicomDirSeries* s = m_DicomDir.GetSelectedSeries();
    if (!s || s->GetImageCount() == 0) {
        host.ShowError(QStringLiteral("DICOM file(s) not found.    "));
        return false;
    }
    if (s->m_nTotalBytes == 0)
        s->ComputeTotalBytes();
    if (double(s->m_nTotalBytes) / kBytesPerMB > OnDemandThresholdMB(host))
        m_bLargeDataset = true;
    QStringList paths;
    for (size_t k = 0; k < s->GetImageCount(); ++k)
        paths << s->GetImage(k)->GetFullPath();
    if (!LoadSeriesFiles(paths, dialog))
        return false;
    m_nPatientIndex = patient;
    m_nStudyIndex = study;
    m_nSeriesIndex = series;
    // The series learns what its records may lack from the files read. Each file finds its
    // record (the first of its path) through a map: a search of the list per file grew with
    // the square of the series.
    QHash<QString, qsizetype> recordOf;
    recordOf.reserve(paths.size());
    for (qsizetype k = 0; k < paths.size(); ++k)
        if (!recordOf.contains(paths[k]))
            recordOf.insert(paths[k], k);
    for (const CDicomFile* f : m_FileHeaders) {
        if (s->GetFrameOfReferenceUID().isEmpty())
            s->SetFrameOfReferenceUID(f->GetFrameOfReferenceUID());
        const qsizetype k = recordOf.value(f->GetFilePath(), -1);
        if (k >= 0 && s->GetImageType(size_t(k)).isEmpty())
            s->SetImageType(size_t(k), f->GetImageType());
    }
    FindLocalizerSeries(s);
    return true;
}

void MCImageSet::FindLocalizerSeries(CDicomDirSeries* series)
{
    if (!series || !series->m_pStudy)
        return;
    QString text = series->GetDescription();
    if (text.isEmpty() && size_t(m_nCurrentFileIndex) < m_FileHeaders.size())
        text = m_FileHeaders[size_t(m_nCurrentFileIndex)]->GetImageType();
    if (ContainsLocalizerWord(text))
        return;   // the series is a localizer itself
    for (CDicomDirSeries* other : series->m_pStudy->m_series) {
        if (!other || other == series)
            continue;
        QString kind = other->GetDescription();
        if (kind.isEmpty() && other->GetImageCount() > 0) {
            CDicomHeader first;
            if (first.ReadHeaderOnly(other->GetImage(0)->GetFullPath()))
                kind = first.GetImageType();
        }
        if (ContainsLocalizerWord(kind) && LoadLocalizer(other))
            return;
    }
}

bool MCImageSet::LoadLocalizer(CDicomDirSeries* series)
{
    if (!series || size_t(m_nCurrentFileIndex) >= m_FileHeaders.size())
        return false;
    const CDicomFile* reference = m_FileHeaders[size_t(m_nCurrentFileIndex)];
    const QString modality = reference->GetModality();
    const int wanted = modality == QLatin1String("CT") ? 1 : modality == QLatin1String("MR") ? 3 : 0;
    const QString frameOfReference = reference->GetFrameOfReferenceUID();
    if (wanted == 0 || frameOfReference.isEmpty())
        return false;
    int taken = 0;
    for (size_t k = 0; k < series->GetImageCount() && taken < wanted; ++k) {
        const QString path = series->GetImage(k)->GetFullPath();
        CDicomHeader header;
        if (!header.ReadHeaderOnly(path) || header.GetFrameOfReferenceUID() != frameOfReference)
            continue;
        auto* scout = new (std::nothrow) CDicomFile();
        if (scout && !scout->OpenAndDecode(path, true)) {
            delete scout;
            scout = nullptr;
        }
        if (wanted == 1)
            SetScout(scout);   // a scout that does not open removes the previous one
        else
            SetScoutAt(scout, uint32_t(taken));
        ++taken;
    }
    return taken == wanted;
}

// ---- saving -----------------------------------------------------------------------------

namespace {
// The elements the geometry commands rewrite in the file headers (placement, spacings, edge
// letters, overlay planes, Rows and Columns), brought into a header that stands for the set by
// its own rule: held alike by every file, or not at all. Its other elements stay as they were
// made when the files were read.
void TakeFileGeometry(CDicomFile& common, const std::vector<CDicomFile*>& files)
{
    if (files.empty() || !files.front())
        return;
    auto rewritten = [](const CDicomTag* t) {
        if (!t)
            return false;
        const uint16_t g = t->m_nGroup, e = t->m_nElement;
        const bool overlay = g >= 0x6000 && g < 0x6100 && !(g & 1) && (e == 0x0010 || e == 0x0011 || e == 0x3000);
        return overlay || (g == 0x0020 && e == 0x0020) || IsPlaneGeometryElement(g, e);
    };
    std::vector<uint32_t> keys;
    for (const CDicomHeader* h : {static_cast<const CDicomHeader*>(files.front()), static_cast<const CDicomHeader*>(&common)})
        for (const CDicomTag* t : *h)
            if (rewritten(t) && std::find(keys.begin(), keys.end(), t->GetTagKey()) == keys.end())
                keys.push_back(t->GetTagKey());
    for (const uint32_t key : keys) {
        const uint16_t g = uint16_t(key >> 16), e = uint16_t(key & 0xFFFF);
        const CDicomTag* first = files.front()->FindTag(g, e);
        bool alike = first != nullptr;
        for (size_t f = 1; f < files.size() && alike; ++f)
            alike = files[f] && TagsEqual(first, files[f]->FindTag(g, e));
        if (alike)
            common.InsertTag(first);
        else if (common.FindTag(g, e))
            common.DeleteTag(g, e);
    }
    // The frames' size, which a turn or a resize changed in every file alike.
    const CDicomFile& first = *files.front();
    for (const CDicomFile* f : files)
        if (!f || f->m_nRows != first.m_nRows || f->m_nColumns != first.m_nColumns)
            return;
    if (common.m_nRows != first.m_nRows || common.m_nColumns != first.m_nColumns)
        common.SetImageSize(first.m_nColumns, first.m_nRows);
}


// Copies of grey frames with each value v as (v & mask) ^ flip, unsigned, 8-bit ones in 16 bits when
// widened; none when a frame is not grey of 8 or 16 bits (of 8 when widened).
std::vector<std::unique_ptr<MCImage>> WrittenFrames(const std::vector<MCImage*>& images, const MCWrittenValues& written)
{
    std::vector<std::unique_ptr<MCImage>> out;
    const uint16_t mask = written.mask, flip = written.flip;
    for (const MCImage* image : images) {
        std::unique_ptr<MCImage> copy(new (std::nothrow) MCImage(*image));
        MCImageBlock* block = copy ? copy->GetBlock() : nullptr;
        const int bits = copy ? copy->GetBitsPerPixel() : 0;
        if (!block || (bits != 8 && bits != 16) || copy->HasColorPalette() || MCImage::IsPaletteBlock(block))
            return {};
        const uint64_t count = uint64_t(copy->GetWidth()) * copy->GetHeight();
        if (GetBlockField<uint32_t>(block, MCBlockOffset::PixelBytes) < count * uint64_t(bits / 8))
            return {};
        uint8_t* p = copy->GetPixels();
        if (written.widen) {
            if (bits != 8)
                return {};
            std::vector<uint16_t> wide;
            try {
                wide.resize(size_t(count));
            } catch (const std::bad_alloc&) {
                return {};
            }
            for (uint64_t i = 0; i < count; ++i)
                wide[size_t(i)] = uint16_t((p[i] & mask) ^ flip);
            const uint32_t width = copy->GetWidth(), height = copy->GetHeight();
            copy.reset(new (std::nothrow) MCImage(wide.data(), width, height, 16, false, 256, 512));
            if (!copy || !copy->GetBlock())
                return {};
            out.push_back(std::move(copy));
            continue;
        }
        if (bits == 8) {
            for (uint64_t i = 0; i < count; ++i)
                p[i] = uint8_t((p[i] & mask) ^ flip);
        } else {
            for (uint64_t i = 0; i < count; ++i) {
                uint16_t v;
                std::memcpy(&v, p + 2 * i, 2);
                v = uint16_t((v & mask) ^ flip);
                std::memcpy(p + 2 * i, &v, 2);
            }
        }
        SetBlockField<uint8_t>(block, MCBlockOffset::Signed, 0);
        out.push_back(std::move(copy));
    }
    return out;
}
}  // namespace

void MCImageSet::FollowFileGeometry()
{
    for (CDicomFile* h : {m_pCommonHeader, m_pCommonHeaderCopy})
        if (h)
            TakeFileGeometry(*h, m_FileHeaders);
}

bool MCImageSet::SaveDicomFile(const QString& path)
{
    if (!WaitForAllFrames())
        return false;
    CDicomFile* common = m_pCommonHeader;
    if (!common || m_nFrameCount == 0)
        return false;
    if (!(m_bLargeDataset && common->FindTag(0x7FE0, 0x0010)))
        TakeFileGeometry(*common, m_FileHeaders);
    // The pixel description follows the frames held, whatever (0028,0008) said.
    const uint32_t n = m_nFrameCount;
    const CDicomTag* frames = common->FindTag(0x0028, 0x0008);
    if (common->m_nFrames != n || (frames && frames->GetIntValue() != int(n)) || (!frames && n > 1)) {
        InsertText(common, 0x0028, 0x0008, QByteArray::number(n));
        common->m_nFrames = n;
    }
    // Several files written as one are a new object: it gets an instance UID of its own.
    if (m_nFileCount > 1 && !common->FindTag(0x7FE0, 0x0010)) {
        const QByteArray uid = GenerateUIDString().toLatin1();
        InsertText(common, 0x0008, 0x0018, uid);
        // The files' own (0002,0003) differed, so the common header lost it.
        if (common->m_bHasMeta || common->FindTag(0x0002, 0x0010))
            InsertText(common, 0x0002, 0x0003, uid);
        // The files' Instance Numbers differed too; the object needs one of its own (type 2).
        if (!common->FindTag(0x0020, 0x0013))
            InsertText(common, 0x0020, 0x0013, "1");
    }
    if (m_bLargeDataset && common->FindTag(0x7FE0, 0x0010))
        return common->SaveAs(path);   // pixel data encoded by an earlier save
    std::vector<MCImage*> images;
    try {
        images.assign(n, nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t b = 0; b < n; ++b) {
        MCEditableFrame* f = GetFrameAt(b);
        images[b] = f && f->m_pLayer ? f->m_pLayer->GetFrameImage() : nullptr;
        if (!images[b])
            return false;
    }
    // Single-frame images merged are written as a class that holds their frames (and positions),
    // chosen for the pixels as encoded; the document keeps its own header.
    std::unique_ptr<CDicomFile> converted;
    std::vector<const CDicomHeader*> sources;
    auto copyCommon = [&] {
        converted.reset(new (std::nothrow) CDicomFile(common));
        if (converted) {
            converted->m_nCompressionQuality = common->m_nCompressionQuality;
            converted->m_dFrameTime = common->m_dFrameTime;   // the cine's, element or not
        }
    };
    if (m_nFileCount > 1 && m_nFileCount == n) {
        for (uint32_t b = 0; b < n; ++b) {
            const MCEditableFrame* f = GetFrameAt(b);
            const CDicomFile* file = f ? f->m_pFileHeader : nullptr;
            if (!file || file->m_nFrames > 1 || std::find(sources.begin(), sources.end(), file) != sources.end())
                break;
            sources.push_back(file);
        }
        if (sources.size() == n)
            copyCommon();
    }
    bool encoded = false;
    // A class that holds MONOCHROME1, signed, palette or 8-bit rescaled values only changed gets
    // them so before they are encoded, whatever the syntax; should the pixels as encoded not fit
    // it after all, they are written as they were, in the files' class.
    const MCWrittenValues written = converted ? MultiFrameValuesOf(*converted, sources) : MCWrittenValues();
    if (written.flip || written.asRGB || written.widen) {
        std::vector<std::unique_ptr<MCImage>> changed;
        std::vector<MCImage*> frames = images;
        if (written.flip || written.widen) {
            changed = WrittenFrames(images, written);
            frames.clear();
            for (const std::unique_ptr<MCImage>& image : changed)
                frames.push_back(image.get());
        }
        converted->m_nPixelRepresentation = 0;   // the encoders code the values unsigned
        if (written.widen) {
            // 8-bit values in the fewest bits a word of the class holds.
            for (const auto& [element, value] :
                 {std::pair{uint16_t(0x0100), 16}, {uint16_t(0x0101), 9}, {uint16_t(0x0102), 8}}) {
                const uint8_t bytes[2] = {uint8_t(value), 0};
                const CDicomTag bits(0x0028, element, 2, bytes);
                converted->InsertTag(&bits);
            }
            converted->m_nBitsAllocated = 16;
            converted->m_nBitsStored = 9;
            converted->m_nHighBit = 8;
        }
        if (written.asRGB) {
            // The encoders take each frame's colours from its own palette.
            converted->SetRGBPixelModule();
            const uint8_t zero[2] = {0, 0};
            const CDicomTag planar(0x0028, 0x0006, 2, zero);
            converted->InsertTag(&planar);
            converted->m_nPlanarConfiguration = 0;
        }
        encoded = frames.size() == n && converted->EncodeFramesToPixelData(frames.data(), n)
                  && ToMultiFrameObject(*converted, sources, written);
        if (!encoded)
            copyCommon();
    }
    CDicomFile* out = converted ? converted.get() : common;
    if (!encoded) {
        encoded = out->EncodeFramesToPixelData(images.data(), n);
        if (encoded && converted)
            ToMultiFrameObject(*converted, sources);   // none that fits: the files' own class
    }
    if (m_bLargeDataset)
        for (uint32_t b = 0; b < n; ++b) {
            MCEditableFrame* f = GetFrameAt(b);
            if (f && f->m_bOnDemand)
                f->ReleaseDecodedImage();
        }
    return encoded && out->SaveAs(path);
}

// ---- access by display position ---------------------------------------------------------

MCEditableFrame* MCImageSet::GetFrameAt(uint32_t position) const { return FrameAt(position, true); }

MCEditableFrame* MCImageSet::FrameAt(uint32_t position, bool sayUndecoded) const
{
    if (position >= m_nFrameCount || position >= m_FrameOrder.size())
        return nullptr;
    const uint32_t index = m_FrameOrder[position].nFrameIndex;
    if (index >= m_Frames.size())
        return nullptr;
    if (m_pBehind && index < m_FrameSettled.size() && m_FrameSettled[index] != kSettled)
        SettleFrame(index, true);
    if (m_pFileFacts && FileFactsPending(index)) {
        // A frame past the first one shown is wanted: the workers go ahead of it.
        m_pFileFacts->Begin();
        SettleFileFacts(index);
    }
    if (sayUndecoded && !m_FileFactsUndecoded.empty())
        SayWhenUndecoded(index);
    return m_Frames[index];
}

// Frame index (of a file read without its pixels) takes what its file's frame shows of
// itself, waiting for it when it is not learnt yet; the last one in shares the limits.
void MCImageSet::SettleFileFacts(uint32_t index) const
{
    auto* self = const_cast<MCImageSet*>(this);
    const auto source = uint32_t(m_FileFactsOfFrame[index]);
    self->m_FileFactsOfFrame[index] = -1;
    const MCBackgroundFileFacts::Facts facts = m_pFileFacts->Take(source);
    const uint32_t file = m_FileFactsFile[source];
    // The file and its initial copy as decoding its frame leaves them.
    for (CDicomFile* h : {file < m_FileHeaders.size() ? m_FileHeaders[file] : nullptr,
                          file < m_InitialHeaders.size() ? m_InitialHeaders[file] : nullptr})
        if (h)
            ApplyFrameFacts(*h, facts.file);
    if (facts.built && m_Frames[index])
        m_Frames[index]->TakeImageFacts(facts.width, facts.height, facts.block);
    if (!facts.built) {
        // Changed on disk since the series opened: the frame stays, without an image.
        try {
            self->m_FileFactsUndecoded.push_back(index);
        } catch (const std::bad_alloc&) {
        }
    }
    if (--self->m_nFileFactsPending > 0)
        return;
    self->m_pFileFacts.reset();
    self->m_FileFactsOfFrame.clear();
    self->m_FileFactsFile.clear();
    if (std::exchange(self->m_bShareLimitsWhenFactsIn, false))
        self->ShareWindowLevelLimits();
}

// Said when the frame is reached, as a frame of one file decoded behind its first, not when
// its facts came in behind the user's back.
void MCImageSet::SayWhenUndecoded(uint32_t index) const
{
    auto* self = const_cast<MCImageSet*>(this);
    const auto it = std::find(self->m_FileFactsUndecoded.begin(), self->m_FileFactsUndecoded.end(), index);
    if (it == self->m_FileFactsUndecoded.end())
        return;
    self->m_FileFactsUndecoded.erase(it);
    ImageSetHost().ShowError(FrameRefusal(index));
}

void MCImageSet::BeginFileFacts()
{
    if (m_pFileFacts)
        m_pFileFacts->Begin();
}

void MCImageSet::FinishFileFacts()
{
    BeginFileFacts();   // the workers help
    for (uint32_t k = 0; m_pFileFacts && k < m_FileFactsOfFrame.size(); ++k)
        if (FileFactsPending(k))
            SettleFileFacts(k);
}

// ---- frames decoded behind the first ------------------------------------------------------

// Frame index (of the one file) gets its decoded image, waiting for it when
// it is not decoded yet. A frame that does not decode says so once, when it
// is reached (report), not when it is handed over behind the user's back.
void MCImageSet::SettleFrame(uint32_t index, bool report) const
{
    auto* self = const_cast<MCImageSet*>(this);
    uint8_t& state = self->m_FrameSettled[index];
    if (state == kSettledPending) {
        MCImage* image = m_pBehind->TakeFrame(index);
        if (image)
            m_Frames[index]->TakeDecodedImage(image);
        state = image ? kSettled : kSettledFailed;
        ++self->m_nFramesSettled;
    }
    if (state == kSettledFailed && report) {
        state = kSettled;
        ImageSetHost().ShowError(FrameRefusal(index));
    }
    self->EndDecodingWhenDone();
}

bool MCImageSet::IsFramePending(uint32_t position) const
{
    if ((!m_pBehind && !m_pFileFacts) || position >= m_FrameOrder.size())
        return false;
    const uint32_t index = m_FrameOrder[position].nFrameIndex;
    if (m_pFileFacts)
        return FileFactsPending(index);
    return index < m_FrameSettled.size() && m_FrameSettled[index] != kSettled;
}

void MCImageSet::EndDecodingWhenDone()
{
    if (!m_pBehind || m_nFramesSettled < m_FrameSettled.size())
        return;
    m_pBehind->Finish();
    m_pBehind.reset();
}

uint32_t MCImageSet::FramesDecoded() const
{
    if (m_pFileFacts)
        return m_nFrameCount - std::min(m_nFrameCount, m_pFileFacts->Count() - m_pFileFacts->Done());
    return m_pBehind ? m_pBehind->FramesDone() : m_nFrameCount;
}

void MCImageSet::TakeDecodedFrames(std::vector<uint32_t>* handed)
{
    if (m_pFileFacts) {
        std::vector<uint32_t> positions;
        if (handed) {
            positions.assign(m_Frames.size(), 0);
            for (uint32_t p = 0; p < m_FrameOrder.size(); ++p)
                if (m_FrameOrder[p].nFrameIndex < positions.size())
                    positions[m_FrameOrder[p].nFrameIndex] = p;
        }
        for (uint32_t k = 0; m_pFileFacts && k < m_FileFactsOfFrame.size(); ++k)
            if (FileFactsPending(k) && m_pFileFacts->IsDone(uint32_t(m_FileFactsOfFrame[k]))) {
                SettleFileFacts(k);
                if (handed)
                    handed->push_back(positions[k]);
            }
        return;
    }
    if (!m_pBehind)
        return;
    std::vector<uint32_t> positions(m_Frames.size(), 0);
    for (uint32_t p = 0; p < m_FrameOrder.size(); ++p)
        if (m_FrameOrder[p].nFrameIndex < positions.size())
            positions[m_FrameOrder[p].nFrameIndex] = p;
    for (uint32_t k = 0; k < m_FrameSettled.size() && m_pBehind; ++k) {
        if (m_FrameSettled[k] == kSettledPending && m_pBehind->IsFrameDone(k)) {
            SettleFrame(k, false);
            if (handed)
                handed->push_back(positions[k]);
        }
    }
}

bool MCImageSet::WaitForAllFrames()
{
    FinishFileFacts();   // a moment's work a file, not worth a Cancel
    if (!m_pBehind)
        return true;
    MCImageSetHost& host = ImageSetHost();
    const uint32_t count = m_pBehind->FrameCount();
    host.BeginProgress(int(count));
    bool cancelled = false;
    while (m_pBehind && !cancelled) {
        TakeDecodedFrames();
        if (!m_pBehind)
            break;
        host.SetProgress(int(m_pBehind->FramesDone()), QStringLiteral("Decoding frames..."));
        host.Pump();
        cancelled = host.IsCancelled();
        if (!cancelled && m_pBehind && m_pBehind->IsCancelled()) {
            // Frames no worker will decode are decoded here, one a round.
            for (uint32_t k = 0; k < m_FrameSettled.size(); ++k)
                if (m_FrameSettled[k] == kSettledPending) {
                    SettleFrame(k, false);
                    break;
                }
        } else if (!cancelled && m_pBehind) {
            m_pBehind->Finish([&](uint32_t) { return false; });
        }
    }
    host.EndProgress();
    return !cancelled;
}

void MCImageSet::StopDecodingFrames()
{
    if (m_pBehind)
        m_pBehind->Cancel();
    if (m_pFileFacts)
        m_pFileFacts->Cancel();
}

MCImage* MCImageSet::GetFrameImageAt(uint32_t position)
{
    MCEditableFrame* frame = GetFrameAt(position);
    return frame ? frame->GetImage() : nullptr;
}

QImage* MCImageSet::GetDisplayBitmap(uint32_t position)
{
    MCEditableFrame* frame = GetFrameAt(position);
    if (!frame || !frame->m_pLayer)
        return nullptr;
    if (!frame->m_pLayer->GetDisplayBitmap()) {
        frame->m_pLayer->BuildDisplayBitmap();
        frame->DrawOverlayPlanes(static_cast<int32_t>(m_FrameOrder[position].nFrameIndex));
    }
    return frame->m_pLayer->GetDisplayBitmap();
}

namespace {
int32_t FileOfPosition(const std::vector<CDicomFile*>& files, uint32_t position)
{
    uint64_t sum = 0;
    for (size_t j = 0; j < files.size(); ++j) {
        sum += files[j]->m_ppFrameImages ? FramesHeld(files[j]) : files[j]->m_nFrames;
        if (sum > position)
            return static_cast<int32_t>(j);
    }
    return -1;
}
}  // namespace

uint32_t MCImageSet::MakeCurrentVisible()
{
    const int32_t p = m_nCurrentPosition;
    if (p >= 0 && size_t(p) < m_FrameOrder.size() && !m_FrameOrder[size_t(p)].bVisible)
        SelectFirstVisibleFrame();
    return static_cast<uint32_t>(std::max(0, m_nCurrentPosition));
}

void MCImageSet::SelectFirstVisibleFrame()
{
    for (uint32_t p = 0; p < m_FrameOrder.size(); ++p) {
        if (!m_FrameOrder[p].bVisible)
            continue;
        m_nCurrentPosition = static_cast<int32_t>(p);
        if (m_FileHeaders.size() >= 2) {
            const int32_t j = FileOfPosition(m_FileHeaders, p);
            if (j >= 0)
                m_nCurrentFileIndex = j;
        }
        return;
    }
}

void MCImageSet::UpdateFileIndex()
{
    if (m_FileHeaders.size() < 2 || m_nCurrentPosition < 0)
        return;
    const int32_t j = FileOfPosition(m_FileHeaders, static_cast<uint32_t>(m_nCurrentPosition));
    if (j >= 0)
        m_nCurrentFileIndex = j;
}

CDicomFile* MCImageSet::GetHeaderOfFrame(uint32_t position) const
{
    if (m_FileHeaders.empty())
        return nullptr;
    const int32_t j = FileOfPosition(m_FileHeaders, position);
    return m_FileHeaders[j >= 0 ? size_t(j) : 0];
}

CDicomFile* MCImageSet::GetCurrentHeader()
{
    if (m_nCurrentPosition >= 0 && size_t(m_nCurrentPosition) < m_FrameOrder.size()
        && !m_FrameOrder[size_t(m_nCurrentPosition)].bVisible)
        SelectFirstVisibleFrame();
    return GetHeaderOfFrame(static_cast<uint32_t>(std::max(0, m_nCurrentPosition)));
}

CDicomFile* MCImageSet::GetKeptHeader() const
{
    if (m_pCommonHeader)
        return m_pCommonHeader;
    return m_nCurrentFileIndex >= 0 && size_t(m_nCurrentFileIndex) < m_FileHeaders.size()
               ? m_FileHeaders[size_t(m_nCurrentFileIndex)]
               : nullptr;
}

bool MCImageSet::GetPixelSpacing(double& row, double& column) const
{
    row = column = 0.0;
    bool result = false;
    if (m_bDicom)
        if (const CDicomFile* h = GetKeptHeader())
            result = h->GetPixelSpacing(row, column);
    if (row == 0.0)
        row = 1.0;
    if (column == 0.0)
        column = 1.0;
    return result;
}

bool MCImageSet::GetSliceSpacing(double& spacing) const
{
    if (m_FileHeaders.size() < 2)
        return false;
    const CDicomFile* first = m_FileHeaders.front();
    const CDicomFile* last = m_FileHeaders.back();
    const double gaps = double(m_FileHeaders.size() - 1);
    const QString l0 = TagText(first, 0x0020, 0x1041), l1 = TagText(last, 0x0020, 0x1041);
    double a = 0, b = 0;
    if (!l0.isEmpty() && !l1.isEmpty() && ReadDecimal(l0, a) && ReadDecimal(l1, b)) {
        spacing = std::fabs(a - b) / gaps;
        return spacing != 0.0;
    }
    const QStringList p0 = TagText(first, 0x0020, 0x0032).split('\\');
    const QStringList p1 = TagText(last, 0x0020, 0x0032).split('\\');
    if (p0.size() < 3 || p1.size() < 3)
        return false;
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        double u = 0, v = 0;
        if (!ReadDecimal(p0[i], u) || !ReadDecimal(p1[i], v))
            return false;
        const float d = float(u) - float(v);
        d2 += d * d;
    }
    spacing = double(std::sqrt(d2) / float(gaps));
    return spacing != 0.0;
}

void MCImageSet::SetHeadersToRgb()
{
    if (m_pCommonHeader)
        m_pCommonHeader->SetRGBPixelModule();
    for (CDicomFile* f : m_FileHeaders)
        if (f)
            f->SetRGBPixelModule();
}

namespace {
MCEditableFrame* MakeScoutFrame(CDicomFile* file)
{
    file->DecodeFrame(0);
    MCImage* image = file->m_ppFrameImages ? file->m_ppFrameImages[0] : nullptr;
    auto* frame = new (std::nothrow) MCEditableFrame(file, image, 0, false);
    if (frame && file->m_bOwnsImages) {
        file->m_bOwnsImages = false;
        // A scout shows frame 0 only: the file no longer owns the other frames, so they go now.
        const uint32_t count = FramesHeld(file);
        for (uint32_t k = 1; file->m_ppFrameImages && k < count; ++k) {
            delete file->m_ppFrameImages[k];
            file->m_ppFrameImages[k] = nullptr;
        }
    }
    return frame;
}
}  // namespace

void MCImageSet::SetScout(CDicomFile* file)
{
    delete m_pScoutFrame;   // the frame may point at the old scout's header
    m_pScoutFrame = nullptr;
    delete m_pScout;
    m_pScout = file;
    if (file)
        m_pScoutFrame = MakeScoutFrame(file);
}

void MCImageSet::SetScoutAt(CDicomFile* file, uint32_t index)
{
    if (index > 2)
        return;
    delete m_pScoutFrames[index];
    m_pScoutFrames[index] = nullptr;
    delete m_pScouts[index];
    m_pScouts[index] = file;
    if (file)
        m_pScoutFrames[index] = MakeScoutFrame(file);
}

bool MCImageSet::AllFramesHaveVOILUT() const
{
    if (m_Frames.empty())
        return false;
    for (const MCEditableFrame* f : m_Frames)
        if (!f->m_pOwnHeader || !f->m_pOwnHeader->HasVOILUT())
            return false;
    return true;
}

int MCImageSet::GetVOILUTCount() const
{
    if (!AllFramesHaveVOILUT())
        return 0;
    size_t smallest = SIZE_MAX;
    for (const MCEditableFrame* f : m_Frames)
        smallest = std::min(smallest, f->m_pOwnHeader->GetVOILUTCount());
    return static_cast<int>(smallest);
}

// ---- names ------------------------------------------------------------------------------

QString SafeNameComponent(const QString& text, int maxLength)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const bool bad = c == '/' || c == '\\' || c == ':' || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format || c.category() == QChar::Other_NotAssigned;
        out += bad ? QChar('_') : c;
    }
    int lead = 0;
    while (lead < out.size() && out[lead] == '.')
        out[lead++] = '_';
    if (maxLength > 0 && out.size() > maxLength) {
        out.truncate(maxLength);
        // never end on half of a surrogate pair
        if (!out.isEmpty() && out.back().isHighSurrogate())
            out.chop(1);
    }
    return out.isEmpty() ? QStringLiteral("_") : out;
}

// ---- orthogonal MPR -------------------------------------------------------------------------

namespace {
const QString kNoMemoryForPlane = QStringLiteral("There is not enough memory!    ");
}

double MCImageSet::GetSliceRatio() const
{
    const CDicomFile* header = m_bDicom ? GetKeptHeader() : nullptr;
    double spacing = 0.0;
    const bool haveSpacing = m_FileHeaders.size() > 1 && GetSliceSpacing(spacing);
    return UsableSliceRatio(MPRSliceRatio(header, haveSpacing ? &spacing : nullptr));
}

MCResliceStack MCImageSet::GetResliceStack() const
{
    MCResliceStack stack;
    stack.positions.reserve(m_nFrameCount);
    for (uint32_t p = 0; p < m_nFrameCount; ++p)
        stack.positions.push_back(GetFrameAt(p));
    stack.current = m_nCurrentPosition;
    stack.ratio = GetSliceRatio();
    OrientResliceStack(stack);
    return stack;
}

MCResliceResult MCImageSet::ResetReslice()
{
    const MCImage* first = m_nFrameCount ? GetFrameImageAt(0) : nullptr;
    const int32_t x = first ? static_cast<int32_t>(first->GetWidth() / 2) : 0;
    const int32_t y = first ? static_cast<int32_t>(first->GetHeight() / 2) : 0;
    return Reslice(x, y, false);
}

MCResliceResult MCImageSet::Reslice(int32_t x, int32_t y, bool raw)
{
    MCResliceResult result = MCResliceResult::OutOfMemory;
    try {
        const MCResliceStack stack = GetResliceStack();
        result = ResliceStack(stack, x, y, raw, m_CutLines, m_ReslicePoints, m_pReslicedFrames);
    } catch (const std::bad_alloc&) {
        for (MCEditableFrame*& f : m_pReslicedFrames) {
            delete f;
            f = nullptr;
        }
    }
    // The workers have ended: the message is shown here, on the thread that waited for them.
    if (result == MCResliceResult::OutOfMemory)
        ImageSetHost().ShowError(kNoMemoryForPlane);
    return result;
}

bool MCImageSet::BuildReslicedPlane(int index, bool raw)
{
    if (index < 0 || index > 1)
        return true;
    delete m_pReslicedFrames[index];
    m_pReslicedFrames[index] = nullptr;
    try {
        return BuildPlaneAlong(GetResliceStack(), m_CutLines.GetAt(index), raw, &m_pReslicedFrames[index]);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

MCImage* MCImageSet::ResampleCutLine(int index, bool raw)
{
    return ResliceAlong(m_CutLines.GetAt(index), raw);
}

MCImage* MCImageSet::ResliceAlongLine(MCCutLine* line) { return ResliceAlong(line, false); }

MCImage* MCImageSet::ResliceAlong(MCCutLine* line, bool raw)
{
    if (!line || m_nFrameCount == 0)
        return nullptr;
    bool outOfMemory = false;
    MCImage* image = nullptr;
    try {
        image = ResampleStackAlong(GetResliceStack(), *line, raw, &outOfMemory);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    if (outOfMemory)
        ImageSetHost().ShowError(kNoMemoryForPlane);
    return image;
}
