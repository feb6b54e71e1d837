/*
 * Builds, edits, copies and writes the patient, study, series and image tree of a DICOMDIR. A tree
 * comes from a directory dataset, whose items become m_records and then nodes by BuildTree, or
 * from a folder scan, where AddFiles groups files by their headers. Parents own their children,
 * and paths are found upwards through the parent pointers to m_strFolder. Patients, studies and
 * series made from a directory borrow their record from m_records, while an image owns a copy.
 * Save does not write those records back: it reads the image files again and makes new ones.
 */
#include "media/dicomdir.h"

#include "dicom/dicomfile.h"
#include "dicom/dicomheader.h"
#include "dicom/largevalues.h"
#include "dicom/dicomtag.h"
#include "dicom/encoding.h"
#include "dicom/uidgen.h"
#include "media/filenames.h"
#include "media/mediaprogress.h"
#include "platform/codepage.h"
#include "platform/replacefile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sys/stat.h>

// Read for each scanned file, by the key in AddFiles and by TryAddFile, which must agree. When
// false, files that differ only in rows or columns share a series.
bool g_bUseSizesInDicomDir = true;

namespace {

// Other also covers a record whose type is missing or empty. Both tree builders leave such records
// out.
enum class RecordType { Other, Patient, Study, Series, Image };

// The first (0004,1430) of the record, compared as 8-bit text ignoring case,
// with or without one trailing space.
RecordType GetRecordType(const CDicomHeader* record)
{
    const CDicomTag* tag = record->FindTag(0x0004, 0x1430);
    if (!tag || tag->GetLength() == 0 || !tag->GetData())
        return RecordType::Other;
    QByteArray bytes(reinterpret_cast<const char*>(tag->GetData()), qsizetype(tag->GetLength()));
    // DICOM pads text to an even length, so "IMAGE" is stored as the six bytes "IMAGE " while
    // "SERIES" needs no padding.
    if (bytes.endsWith(' '))
        bytes.chop(1);
    auto is = [&bytes](const char* name) { return bytes.compare(name, Qt::CaseInsensitive) == 0; };
    if (is("PATIENT"))
        return RecordType::Patient;
    if (is("STUDY"))
        return RecordType::Study;
    if (is("SERIES"))
        return RecordType::Series;
    if (is("IMAGE"))
        return RecordType::Image;
    return RecordType::Other;
}

bool IsPadding(QChar c) { return c == QLatin1Char(' ') || c.unicode() == 0; }

// Strips spaces and NULs at both ends and keeps those inside. Text of padding alone gives an empty
// string, which ResolveReferencedFileID refuses.
QString TrimPadding(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && IsPadding(text[begin]))
        ++begin;
    while (end > begin && IsPadding(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Sorted by name because the matching below promises the first entry in that order. Hidden and
// system entries are listed too, so a file ID can match them.
QStringList ListFolder(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Only regular files: opening a FIFO or a device would block or read forever.
bool IsRegularFile(const QString& path)
{
    struct stat st {};
    // stat follows symlinks, so a link to a regular file counts as one and a dangling link does
    // not.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

}  // namespace

// One listing per folder. For names of ASCII characters alone, equal ignoring
// case is equal case-folded, so a hash finds the entry; other names are
// compared one by one as without the cache.
struct FolderListingCache {
    struct Listing {
        QStringList entries;                 // in name order
        QHash<QString, QString> firstByFold; // case-folded ASCII name -> first entry in name order
        // False as soon as one entry has a non-ASCII character. A miss in firstByFold then proves
        // nothing, and MatchComponent compares the entries one by one.
        bool allAscii = true;
    };
    std::map<QString, Listing> folders;

    // Lists a folder on first use and answers later calls from that snapshot, so files made
    // afterwards are not seen. The reference stays valid while other folders are added, because
    // std::map does not move its elements.
    const Listing& Get(const QString& folder)
    {
        auto it = folders.find(folder);
        if (it != folders.end())
            return it->second;
        Listing listing;
        listing.entries = ListFolder(folder);
        for (const QString& entry : listing.entries) {
            if (IsAscii(entry)) {
                const QString folded = entry.toCaseFolded();
                // With "IM1" and "im1" in one folder both fold to "im1". Only the first in name
                // order is kept, the same one the linear comparison would return.
                if (!listing.firstByFold.contains(folded))
                    listing.firstByFold.insert(folded, entry);
            } else
                listing.allAscii = false;
        }
        return folders.emplace(folder, std::move(listing)).first->second;
    }
};

namespace {

// The entry of folder whose name equals component, exactly when present,
// else the first in name order that equals it ignoring case; empty when none.
QString MatchComponent(const QString& folder, const QString& component, FolderListingCache* cache)
{
    // folder must be empty or end in '/', since the component is appended directly. lstat does not
    // follow links, so a symlink counts as present even when its target is gone.
    struct stat st {};
    if (::lstat(QFile::encodeName(folder + component).constData(), &st) == 0)
        return component;
    // Reached only after the exact name was not found, so a folder whose names match exactly is
    // never listed.
    if (cache && IsAscii(component)) {
        const FolderListingCache::Listing& listing = cache->Get(folder);
        const auto hit = listing.firstByFold.constFind(component.toCaseFolded());
        // An ASCII name can equal a non-ASCII one ignoring case (the Kelvin sign is
        // a k): then the first in name order is found by the full comparison.
        if (listing.allAscii)
            return hit == listing.firstByFold.constEnd() ? QString() : hit.value();
        for (const QString& entry : listing.entries)
            if (entry.compare(component, Qt::CaseInsensitive) == 0)
                return entry;
        return QString();
    }
    const QStringList entries = cache ? cache->Get(folder).entries : ListFolder(folder);
    for (const QString& entry : entries)
        if (entry.compare(component, Qt::CaseInsensitive) == 0)
            return entry;
    return QString();
}

// The order rule of every list kept sorted by a number: after each append,
// one exchange pass over the whole list (each position i against each later
// position j, exchanged when j's key is smaller than the key now at i). The
// keys are read once per entry here, not once per comparison.
template <typename T, typename Key>
void ExchangePass(std::vector<T*>& list, Key key)
{
    // Holds each key beside its entry, so that exchanging a pair moves both and the key function
    // runs once per entry.
    std::vector<std::pair<decltype(key(list.front())), T*>> keyed;
    keyed.reserve(list.size());
    for (T* entry : list)
        keyed.emplace_back(key(entry), entry);
    for (size_t i = 0; i < keyed.size(); ++i)
        for (size_t j = i + 1; j < keyed.size(); ++j)
            if (keyed[j].first < keyed[i].first)
                std::swap(keyed[i], keyed[j]);
    for (size_t i = 0; i < keyed.size(); ++i)
        list[i] = keyed[i].second;
}

// The same result as ExchangePass after appending one entry to a list that was
// in order: each position can then only exchange with the last one, and the
// first exchange is at the first entry whose key is greater than the new
// one's. From there on the last place carries the first entry of each greater
// key run to the end of its run (so runs of equal keys behind the new entry
// rotate by one, as the full pass does).
template <typename T, typename Key>
void PlaceAppended(std::vector<T*>& list, Key key)
{
    if (list.size() < 2)
        return;
    // Reads keys on each comparison, unlike ExchangePass. That is cheap here, as a placement is a
    // sortedness check, a binary search and one walk to the end.
    const auto less = [&key](const T* a, const T* b) { return key(a) < key(b); };
    const auto end = list.end() - 1;
    // The list before the new entry need not be in order: AddImageRecord, for one, appends without
    // placing. Only the full pass gives the defined result then.
    if (!std::is_sorted(list.begin(), end, less)) {
        ExchangePass(list, key);
        return;
    }
    T*& last = list.back();
    // Example with keys 1, 3a, 3b, 5 and a new 2: the search stops at 3a, which changes places
    // with 2. 3a is not less than 3b and passes it, then changes places with 5. The result is 1,
    // 2, 3b, 3a, 5. A new entry whose key equals the greatest one stays last.
    for (auto it = std::upper_bound(list.begin(), end, last, less); it != end; ++it)
        if (less(last, *it))
            std::swap(*it, last);
}

// Copies tag by tag into a new header that the caller owns. Only the tags are carried over here,
// no other field of the source.
CDicomHeader* CopyRecord(const CDicomHeader& source)
{
    auto* copy = new CDicomHeader;
    for (const CDicomTag* tag : source.GetTagList())
        copy->InsertTagCopy(tag);
    return copy;
}

// Returns 0 for a missing link or one that is not four bytes long. A stored 0 means "no further
// record" as well, so callers need a single test.
uint64_t OffsetValue(const CDicomHeader* record, uint16_t element)
{
    const CDicomTag* tag = record->FindTag(0x0004, element);
    return tag && tag->GetLength() == 4 ? tag->GetUnsignedValue() : 0;
}

}  // namespace

// Turns a file ID into a '/' separated name below root, taking the spelling found on disk. With
// "dicom/im1" on disk, the ID "DICOM\IM1" gives "dicom/im1". The file need not exist: true only
// says that the name is well formed. relativeName is empty after a failure.
bool ResolveReferencedFileID(const QString& root, const QString& fileID, QString& relativeName,
                             FolderListingCache* cache)
{
    relativeName.clear();
    const QString id = TrimPadding(fileID);
    if (id.isEmpty())
        return false;
    const QStringList components = id.split(QLatin1Char('\\'));
    // An empty root leaves the folder empty, so the first component is looked up in the current
    // directory.
    QString folder = root.isEmpty() ? QString() : AppendBackslash(root);
    QString result;
    bool onDisk = true;
    for (const QString& component : components) {
        // Keeps the result below root. A '/' inside a component would act as a further separator
        // on disk, and a leading, doubled or trailing backslash shows up here as an empty
        // component.
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String("..")
            || component.contains(QLatin1Char('/')) || component.contains(QChar(0)))
            return false;
        QString name;
        if (onDisk) {
            name = MatchComponent(folder, component, cache);
            // Once one component is missing, nothing below it can exist either, so the remaining
            // ones are taken as stored without touching the disk.
            if (name.isEmpty())
                onDisk = false;
        }
        if (name.isEmpty())
            name = component;
        folder += name + QLatin1Char('/');
        if (!result.isEmpty())
            result += QLatin1Char('/');
        result += name;
    }
    relativeName = result;
    return true;
}

// Estimates of hostile headers saturate; sums of them must not wrap to small ones.
static uint64_t SaturatingSum(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Reads a leading integer: spaces, one optional sign, then digits up to the first other character.
// " -12a" gives -12, and empty text or text without leading digits gives 0. Digits that follow
// once the value has reached 2^40 are passed over.
int64_t SeriesNumberValue(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        if (value < (int64_t(1) << 40))   // far beyond any series number; no overflow
            value = value * 10 + (text[i].unicode() - '0');
    }
    return negative ? -value : value;
}

// ---------------------------------------------------------------------------
// Images

CDicomDirImage::CDicomDirImage(CDicomDirSeries* series, const CDicomHeader* record)
    : m_pSeries(series)
{
    // The image keeps its own copy of the record, so it does not depend on the directory's
    // m_records and can be copied into another tree.
    if (record) {
        m_pRecord = new CDicomHeader(*record);
        m_nEstimatedBytes = record->m_nDecodedSizeEstimate;
    }
}

CDicomDirImage::~CDicomDirImage() { delete m_pRecord; }

// The root is not stored in the node but asked for through series, study and patient up to
// CDicomDir. A null link on the way gives an empty string.
QString CDicomDirImage::GetRootFolder() const { return m_pSeries ? m_pSeries->GetRootFolder() : QString(); }

// A plain concatenation: it relies on the root ending in '/' and on m_strFileName being relative.
// Without a root the relative name alone comes back.
QString CDicomDirImage::GetFullPath() const { return GetRootFolder() + m_strFileName; }

// ---------------------------------------------------------------------------
// Series

CDicomDirSeries::CDicomDirSeries(CDicomDirStudy* study, CDicomHeader* record)
    : m_pRecord(record), m_pStudy(study)
{
}

CDicomDirSeries::~CDicomDirSeries() { Clear(); }

// Deletes the images and template tags the series owns and resets what it describes. m_pRecord and
// m_pStudy stay as they are: the record belongs to the directory and the parent link must survive
// a CopyFrom.
void CDicomDirSeries::Clear()
{
    for (CDicomDirImage* image : m_images)
        delete image;
    m_images.clear();
    for (CDicomTag* tag : m_templateTags)
        delete tag;
    m_templateTags.clear();
    m_strSeriesInstanceUID.clear();
    m_strSeriesNumber.clear();
    m_nSeriesNumberValue = 0;
    m_strFrameOfReferenceUID.clear();
    m_strSeriesDescription.clear();
    m_strModality.clear();
    m_nRows = m_nColumns = 0;
    m_nBitsAllocated = m_nBitsStored = m_nHighBit = 0;
    m_nTotalBytes = 0;
}

// Adds a file whose fit TryAddFile has already settled, and files the image by sort key. The name
// is taken from the header, so the caller must have put the relative name there.
void CDicomDirSeries::AddScannedImage(const CDicomHeader& file, uint64_t sortKey)
{
    auto* image = new CDicomDirImage(this, nullptr);
    image->m_strFileName = file.m_strFileName;
    image->m_strImageType = file.GetImageType();
    image->m_nSortKey = sortKey;
    image->m_nEstimatedBytes = file.m_nDecodedSizeEstimate;
    m_images.push_back(image);
    // The running total stays usable without ComputeTotalBytes as long as images come in through a
    // scan.
    m_nTotalBytes = SaturatingSum(m_nTotalBytes, image->m_nEstimatedBytes);
    PlaceAppended(m_images, [](const CDicomDirImage* image) { return image->m_nSortKey; });
}

// The first file defines the series and is always accepted; later ones are accepted only when they
// agree with it. A refusal changes nothing, so the caller can offer the same file to the next
// series.
bool CDicomDirSeries::TryAddFile(CDicomHeader& file, uint64_t sortKey, const CDicomHeader* templ)
{
    if (m_images.empty()) {
        m_strSeriesInstanceUID = file.GetSeriesInstanceUID();
        m_strSeriesNumber = file.GetSeriesNumber();
        m_nSeriesNumberValue = SeriesNumberValue(m_strSeriesNumber);
        m_strFrameOfReferenceUID = file.GetFrameOfReferenceUID();
        m_strSeriesDescription = file.GetSeriesDescription();
        m_strModality = file.GetModality();
        m_nRows = int32_t(file.m_nRows);
        m_nColumns = int32_t(file.m_nColumns);
        m_nBitsAllocated = file.m_nBitsAllocated;
        m_nBitsStored = file.m_nBitsStored;
        m_nHighBit = file.m_nHighBit;
        // Only the file that opens the series brings the template in. The tags are copied because
        // the template header is a local of AddFiles and the series outlives it.
        if (templ)
            for (const CDicomTag* tag : templ->GetTagList())
                m_templateTags.push_back(new CDicomTag(*tag));
        AddScannedImage(file, sortKey);
        return true;
    }
    if (file.GetModality() != m_strModality || file.GetSeriesInstanceUID() != m_strSeriesInstanceUID
        || file.GetSeriesNumber() != m_strSeriesNumber)
        return false;
    if (g_bUseSizesInDicomDir && (int32_t(file.m_nRows) != m_nRows || int32_t(file.m_nColumns) != m_nColumns))
        return false;
    if (file.m_nBitsAllocated != m_nBitsAllocated || file.m_nBitsStored != m_nBitsStored
        || file.m_nHighBit != m_nHighBit)
        return false;
    // A file is refused only when it carries a template tag with a different value. One that lacks
    // the tag passes.
    for (const CDicomTag* tag : m_templateTags) {
        const CDicomTag* own = file.FindTag(tag->GetGroup(), tag->GetElement());
        if (own && !TagsEqual(own, tag))
            return false;
    }
    AddScannedImage(file, sortKey);
    return true;
}

// Appends without sorting, so that images from a directory keep the order in which their records
// were walked. m_nTotalBytes is not updated here.
void CDicomDirSeries::AddImageRecord(const QString& fileName, uint64_t sortKey, const CDicomHeader* record)
{
    auto* image = new CDicomDirImage(this, record);
    image->m_strFileName = fileName;
    image->m_nSortKey = sortKey;
    m_images.push_back(image);
}

// Removes the first image whose name is exactly equal, case included, whereas RenameImage ignores
// case. The file on disk is not touched.
void CDicomDirSeries::RemoveImage(const QString& fileName)
{
    for (auto it = m_images.begin(); it != m_images.end(); ++it) {
        if ((*it)->m_strFileName == fileName) {
            // The subtraction is capped so the unsigned total cannot wrap below zero, for instance
            // when an image's estimate is larger than the total. A total that reaches 0 is worked
            // out anew on the next request.
            if (m_nTotalBytes)
                m_nTotalBytes -= std::min(m_nTotalBytes, (*it)->m_nEstimatedBytes);
            delete *it;
            m_images.erase(it);
            return;
        }
    }
}

void CDicomDirSeries::RemoveImageAt(size_t index)
{
    if (index < m_images.size()) {
        delete m_images[index];
        m_images.erase(m_images.begin() + ptrdiff_t(index));
    }
    // 0 stands for "not computed", so the next ComputeTotalBytes sums the remaining images again.
    m_nTotalBytes = 0;
}

// Renames all images that match, not just the first, and only in the tree: the file itself must be
// renamed elsewhere.
void CDicomDirSeries::RenameImage(const QString& oldName, const QString& newName)
{
    for (CDicomDirImage* image : m_images)
        if (image->m_strFileName.compare(oldName, Qt::CaseInsensitive) == 0)
            image->m_strFileName = newName;
}

QString CDicomDirSeries::GetImageFileName(size_t index) const
{
    return index < m_images.size() ? m_images[index]->m_strFileName : QString();
}

QString CDicomDirSeries::GetImageType(size_t index) const
{
    return index < m_images.size() ? m_images[index]->m_strImageType : QString();
}

void CDicomDirSeries::SetImageType(size_t index, const QString& text)
{
    if (index < m_images.size())
        m_images[index]->m_strImageType = text;
}

// Returns the cached total or sums the images' estimates. Those without one share the estimate of
// the first such file whose header can be read. With estimates 0, 100, 0 and a header giving 512,
// the sum is 512 + 100 + 512 = 1124.
uint64_t CDicomDirSeries::ComputeTotalBytes()
{
    if (m_nTotalBytes)
        return m_nTotalBytes;
    uint64_t passEstimate = 0;
    uint64_t total = 0;
    for (CDicomDirImage* image : m_images) {
        if (image->m_nEstimatedBytes == 0) {
            // One header read normally serves the whole series. After a failed read the estimate
            // is still 0, so the next image without one tries its own file, and the failed image
            // counts as 0.
            if (passEstimate == 0) {
                CDicomHeader header;
                if (header.ReadHeaderOnly(image->GetFullPath()))
                    passEstimate = header.m_nDecodedSizeEstimate;
            }
            image->m_nEstimatedBytes = passEstimate;
        }
        total = SaturatingSum(total, image->m_nEstimatedBytes);
    }
    m_nTotalBytes = total;
    return m_nTotalBytes;
}

// A deep copy of texts, images and template tags. The parent link and m_pRecord stay those of this
// series, so the copy resolves its paths through its own study.
void CDicomDirSeries::CopyFrom(const CDicomDirSeries& other)
{
    // Without this test Clear would delete the images that are about to be copied.
    if (&other == this)
        return;
    Clear();
    m_strSeriesInstanceUID = other.m_strSeriesInstanceUID;
    m_strSeriesNumber = other.m_strSeriesNumber;
    m_nSeriesNumberValue = other.m_nSeriesNumberValue;
    m_strFrameOfReferenceUID = other.m_strFrameOfReferenceUID;
    m_strSeriesDescription = other.m_strSeriesDescription;
    m_strModality = other.m_strModality;
    m_nRows = other.m_nRows;
    m_nColumns = other.m_nColumns;
    m_nBitsAllocated = other.m_nBitsAllocated;
    m_nBitsStored = other.m_nBitsStored;
    m_nHighBit = other.m_nHighBit;
    m_nTotalBytes = other.m_nTotalBytes;
    for (const CDicomDirImage* source : other.m_images) {
        // The constructor copies the source's record, if it has one, and takes the size estimate
        // from it. The assignment further down replaces that with the source's current estimate,
        // which ComputeTotalBytes may have filled in.
        auto* image = new CDicomDirImage(this, source->m_pRecord);
        image->m_strFileName = source->m_strFileName;
        image->m_strImageType = source->m_strImageType;
        image->m_nSortKey = source->m_nSortKey;
        image->m_nEstimatedBytes = source->m_nEstimatedBytes;
        m_images.push_back(image);
    }
    for (const CDicomTag* tag : other.m_templateTags)
        m_templateTags.push_back(new CDicomTag(*tag));
}

QString CDicomDirSeries::GetPatientName() const { return m_pStudy ? m_pStudy->GetPatientName() : QString(); }
QString CDicomDirSeries::GetStudyDescription() const { return m_pStudy ? m_pStudy->GetStudyDescription() : QString(); }
QString CDicomDirSeries::GetRootFolder() const { return m_pStudy ? m_pStudy->GetRootFolder() : QString(); }

// ---------------------------------------------------------------------------
// Studies

CDicomDirStudy::CDicomDirStudy(CDicomDirPatient* patient, CDicomHeader* record)
    : m_pRecord(record), m_pPatient(patient)
{
}

// The series are deleted with the study, but not m_pRecord, which the study only borrows.
CDicomDirStudy::~CDicomDirStudy() { Clear(); }

void CDicomDirStudy::Clear()
{
    for (CDicomDirSeries* series : m_series)
        delete series;
    m_series.clear();
    m_strStudyDate.clear();
    m_strStudyID.clear();
    m_strStudyInstanceUID.clear();
    m_strStudyDescription.clear();
}

// Takes ownership of the series and files it by number. m_strSeriesNumber must be set before the
// call, as the position follows from it and is not revised afterwards.
void CDicomDirStudy::AddSeries(CDicomDirSeries* series)
{
    if (!series)
        return;
    series->m_pStudy = this;
    // Computed again here because MakeSeries fills in only the text.
    series->m_nSeriesNumberValue = SeriesNumberValue(series->m_strSeriesNumber);
    m_series.push_back(series);
    PlaceAppended(m_series, [](const CDicomDirSeries* s) { return s->m_nSeriesNumberValue; });
}

void CDicomDirStudy::CopyTexts(const CDicomDirStudy& other)
{
    m_strStudyDate = other.m_strStudyDate;
    m_strStudyID = other.m_strStudyID;
    m_strStudyInstanceUID = other.m_strStudyInstanceUID;
    m_strStudyDescription = other.m_strStudyDescription;
}

// Copies the texts and each series in depth. Going through AddSeries sets the parent pointers to
// this study.
void CDicomDirStudy::CopyFrom(const CDicomDirStudy& other)
{
    if (&other == this)
        return;
    Clear();
    CopyTexts(other);
    for (const CDicomDirSeries* source : other.m_series) {
        auto* series = new CDicomDirSeries(this, nullptr);
        series->CopyFrom(*source);
        AddSeries(series);
    }
}

// As CopyFrom, but with one series. An index past the end leaves the study with its texts and no
// series.
void CDicomDirStudy::CopySeriesFrom(const CDicomDirStudy& other, size_t seriesIndex)
{
    if (&other == this)
        return;
    Clear();
    CopyTexts(other);
    if (const CDicomDirSeries* source = other.GetSeries(seriesIndex)) {
        auto* series = new CDicomDirSeries(this, nullptr);
        series->CopyFrom(*source);
        AddSeries(series);
    }
}

QString CDicomDirStudy::GetPatientName() const { return m_pPatient ? m_pPatient->GetPatientName() : QString(); }
QString CDicomDirStudy::GetRootFolder() const { return m_pPatient ? m_pPatient->GetRootFolder() : QString(); }

// ---------------------------------------------------------------------------
// Patients

CDicomDirPatient::CDicomDirPatient(CDicomDir* owner, CDicomHeader* record)
    : m_pRecord(record), m_pDicomDir(owner)
{
}

CDicomDirPatient::~CDicomDirPatient() { Clear(); }

// Deleting a study deletes its series and images in turn. m_pDicomDir stays, so the emptied
// patient can be filled again in the same tree.
void CDicomDirPatient::Clear()
{
    for (CDicomDirStudy* study : m_studies)
        delete study;
    m_studies.clear();
    m_strPatientName.clear();
    m_strPatientID.clear();
}

void CDicomDirPatient::CopyFrom(const CDicomDirPatient& other)
{
    if (&other == this)
        return;
    Clear();
    m_strPatientName = other.m_strPatientName;
    m_strPatientID = other.m_strPatientID;
    for (const CDicomDirStudy* source : other.m_studies) {
        auto* study = new CDicomDirStudy(this, nullptr);
        study->CopyFrom(*source);
        m_studies.push_back(study);
    }
}

// Copies the patient's texts and one study reduced to one series. With studyIndex out of range no
// study is made; with only seriesIndex out of range the study is there but empty.
void CDicomDirPatient::CopyStudySeriesFrom(const CDicomDirPatient& other, size_t studyIndex, size_t seriesIndex)
{
    if (&other == this)
        return;
    Clear();
    m_strPatientName = other.m_strPatientName;
    m_strPatientID = other.m_strPatientID;
    if (studyIndex < other.m_studies.size()) {
        auto* study = new CDicomDirStudy(this, nullptr);
        study->CopySeriesFrom(*other.m_studies[studyIndex], seriesIndex);
        m_studies.push_back(study);
    }
}

QString CDicomDirPatient::GetRootFolder() const { return m_pDicomDir ? m_pDicomDir->GetFolder() : QString(); }

// ---------------------------------------------------------------------------
// The directory

CDicomDir::CDicomDir() = default;

CDicomDir::~CDicomDir() { Clear(); }

// Empties the tree, the records, their offsets and the selection, but leaves m_strFolder alone.
// ScanFolder and AddFilesAtRoot depend on that: they set the folder before AddFiles, which clears
// once more.
void CDicomDir::Clear()
{
    for (CDicomDirPatient* patient : m_patients)
        delete patient;
    m_patients.clear();
    for (CDicomHeader* record : m_records)
        delete record;
    m_records.clear();
    m_recordOffsets.clear();
    m_nFirstRecordOffset = 0;
    m_nSelPatient = m_nSelStudy = m_nSelSeries = 0;
}

// An unreadable file leaves an empty tree with the folder already set. There is no return value,
// so a caller can only look at the tree.
void CDicomDir::LoadFile(const QString& folder, const QString& fileName)
{
    Clear();
    if (folder.isEmpty())
        return;   // no root to resolve the file names against
    m_strFolder = AppendBackslash(folder);
    CDicomFile file;
    if (file.ReadWholeFile(m_strFolder + fileName))
        LoadFromDataset(m_strFolder, file);
}

// Copies the items of the first (0004,1220) sequence into m_records and builds the tree from them.
// folder may be a reference to m_strFolder itself, as when LoadFile calls, which works because
// Clear does not touch it.
void CDicomDir::LoadFromDataset(const QString& folder, CDicomFile& file)
{
    Clear();
    if (folder.isEmpty())
        return;
    m_strFolder = AppendBackslash(folder);
    const CDicomTag* sequence = nullptr;
    for (const CDicomTag* tag : file.GetTagList()) {
        if (tag->GetGroup() == 0x0004 && tag->GetElement() == 0x1220) {
            sequence = tag;
            break;
        }
    }
    if (sequence) {
        for (const CDicomTag* item : sequence->m_Items) {
            // An empty item gets neither a record nor an offset. m_records and m_recordOffsets
            // must stay parallel, since BuildTreeFromOffsets uses one index for both.
            if (item->m_Items.empty())
                continue;
            auto* record = new CDicomHeader;
            for (const CDicomTag* element : item->m_Items)
                record->InsertTagCopy(element);
            m_records.push_back(record);
            // The reader notes where each item's contents start, after its 8-byte header.
            const uint64_t valueOffset = item->GetValueOffset();
            // Directory links name the start of an item, not its contents: contents at 400 make
            // the item start at 392. A position below 8 cannot follow an item header and is stored
            // as 0, which sends BuildTree to the stored order.
            m_recordOffsets.push_back(valueOffset >= 8 ? valueOffset - 8 : 0);
        }
        if (const CDicomTag* first = file.FindTag(0x0004, 0x1200); first && first->GetLength() == 4)
            m_nFirstRecordOffset = first->GetUnsignedValue();
    }
    BuildTree();
}

// One to eight characters out of A to Z, 0 to 9 and underscore. "IMG_0001" passes; "im1" fails for
// its lower case and "IM1.DCM" for the dot.
bool IsFileIdComponent(QStringView name)
{
    if (name.isEmpty() || name.size() > 8)
        return false;
    for (const QChar c : name)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'))
            return false;
    return true;
}

// At most eight components, each a valid one. A leading, trailing or doubled slash yields an empty
// component and fails.
bool IsFileIdPath(QStringView relativeName)
{
    const QList<QStringView> components = relativeName.split(u'/');
    if (components.size() > 8)
        return false;
    for (const QStringView c : components)
        if (!IsFileIdComponent(c))
            return false;
    return true;
}

// Finds a free file ID component, derived from wanted and ending in suffix. "scan-01.dcm" without
// a suffix becomes "SCAN_01"; if that is taken, "SCAN_011" is tried, and the tenth number gives
// "SCAN_010". The suffix is used unchanged, so its characters must already be allowed ones. An
// empty result means that no number was left to try.
QString FileIdComponentFor(const QString& wanted, const QString& suffix,
                           const std::function<bool(const QString&)>& taken)
{
    if (suffix.isEmpty() && IsFileIdComponent(wanted) && !taken(wanted))
        return wanted;
    QString stem = wanted.mid(wanted.lastIndexOf(u'/') + 1);
    const qsizetype dot = stem.lastIndexOf(u'.');
    // A dot in first place is not taken as the start of an extension, so ".hidden" keeps its text
    // and becomes "_HIDDEN".
    if (dot > 0)
        stem.truncate(dot);
    // Upper case comes first, or lower-case letters would all turn into underscores. Cutting to
    // length has to follow, because upper-casing can lengthen a text: "ß" becomes "SS".
    stem = stem.toUpper();
    for (QChar& c : stem)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'))
            c = u'_';
    // A suffix counts for at most seven characters here, so at least one is left for the stem.
    const qsizetype room = 8 - std::min<qsizetype>(suffix.size(), 7);
    stem.truncate(room);
    if (stem.isEmpty())
        stem = QStringLiteral("IMG").left(room);
    QString name = stem + suffix;
    // The number takes the place of the stem's last characters, not of the suffix. Stem "SCAN_0"
    // with suffix "_1" gives "SCAN_0_1", then "SCAN_1_1".
    for (unsigned n = 1; taken(name); ++n) {
        const QString number = QString::number(n);
        // Once the digits no longer fit in the room, even with the stem cut away entirely, the
        // search ends.
        if (number.size() > room)
            return {};
        name = stem.left(room - number.size()) + number + suffix;
    }
    return name;
}

// Returns the parent folder with its trailing slash: "/cd/study" gives "/cd/" and "/cd" gives "/".
QString OneLevelUpRoot(const QString& folder)
{
    const QString withSlash = AppendBackslash(folder);
    const QString trimmed = withSlash.chopped(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    // A folder without a parent (the file-system root) keeps itself as the root.
    if (slash < 0 || slash + 1 == trimmed.size())
        return withSlash;
    return trimmed.left(slash + 1);
}

// Collects the names below folder and hands them to AddFiles. False means cancelled, while an
// empty folder name gives an empty tree and true.
bool CDicomDir::ScanFolder(const QString& folder, bool includeSubFolders, const QString& templateFile,
                           bool rootOneLevelUp, MediaProgress* progress)
{
    Clear();
    if (folder.isEmpty())
        return true;
    m_strFolder = AppendBackslash(folder);
    CFileNames names;
    names.CollectFolder(m_strFolder, includeSubFolders, progress);
    if (names.m_bCancelled)
        return false;
    if (rootOneLevelUp) {
        const QString parent = OneLevelUpRoot(m_strFolder);
        // When the root moves up, each name gets the scanned folder in front so that root plus
        // name still reaches the file. For "/cd/study/" the root becomes "/cd/" and "IM1" becomes
        // "study/IM1". At the file-system root there is no parent and the names stay unchanged.
        if (parent != m_strFolder) {
            const QString last = m_strFolder.mid(parent.size()).chopped(1);
            m_strFolder = parent;
            CFileNames prefixed;
            for (const QString& name : names)
                prefixed.AddUnique(last + QLatin1Char('/') + name);
            return AddFiles(prefixed, templateFile, progress);
        }
    }
    return AddFiles(names, templateFile, progress);
}

// root is used as given, without AppendBackslash. It must end in '/' already, as AddFiles puts the
// names directly behind it.
bool CDicomDir::AddFilesAtRoot(const QString& root, const CFileNames& names, const QString& templateFile,
                               MediaProgress* progress)
{
    Clear();
    m_strFolder = root;
    return AddFiles(names, templateFile, progress);
}

namespace {

// What files a scan files together are told apart by, as the records' TryAddFile compare them:
// decoded once per file and looked up, where each file was compared with every entry seen.
struct ScannedPatientKey {
    QString name, id;
    // A hash needs equality as well as qHash. Both cover the same members, so equal keys hash
    // equally; a member added to a key has to go into its qHash too.
    bool operator==(const ScannedPatientKey&) const = default;
};
size_t qHash(const ScannedPatientKey& k, size_t seed) { return qHashMulti(seed, k.name, k.id); }

struct ScannedStudyKey {
    // The parent is part of the key, so studies with equal texts under two patients stay apart.
    const CDicomDirPatient* patient;
    QString date, id, uid, description;
    bool operator==(const ScannedStudyKey&) const = default;
};
size_t qHash(const ScannedStudyKey& k, size_t seed)
{
    return qHashMulti(seed, k.patient, k.date, k.id, k.uid, k.description);
}

// Without a template file: the series' whole test.
struct ScannedSeriesKey {
    const CDicomDirStudy* study;
    QString modality, uid, number;
    // AddFiles puts 0 for rows and columns when sizes are not to count, which makes the two equal
    // in each key.
    int32_t rows, columns, bitsAllocated, bitsStored, highBit;
    bool operator==(const ScannedSeriesKey&) const = default;
};
size_t qHash(const ScannedSeriesKey& k, size_t seed)
{
    return qHashMulti(seed, k.study, k.modality, k.uid, k.number, k.rows, k.columns, k.bitsAllocated, k.bitsStored,
                      k.highBit);
}

}  // namespace

// Reads each named file and files it under its patient, study and series, making those on first
// sight. Files that are not regular, not readable or not images are passed over without an error.
// False means cancelled, and the tree then holds what was read so far.
bool CDicomDir::AddFiles(const CFileNames& names, const QString& templateFile, MediaProgress* progress)
{
    Clear();
    CDicomHeader templ;
    // A template that cannot be read is treated as none.
    const bool haveTemplate = !templateFile.isEmpty() && templ.ReadRawDataset(templateFile);
    const CDicomHeader* const templOrNone = haveTemplate ? &templ : nullptr;
    if (progress)
        progress->SetTotal(names.size());
    // The records made so far by their identity; the lists keep their own order (patients and
    // studies as first seen, series by number).
    QHash<ScannedPatientKey, CDicomDirPatient*> patients;
    QHash<ScannedStudyKey, CDicomDirStudy*> studies;
    QHash<ScannedSeriesKey, CDicomDirSeries*> seriesOf;
    qsizetype done = 0;
    for (const QString& name : names) {
        const QString path = m_strFolder + name;
        if (IsRegularFile(path)) {
            CDicomFile file;
            // Records take short texts only: a large value stays on disk, unless a template's
            // elements are to be compared with the file's.
            const bool read = haveTemplate ? file.ReadHeaderOnly(path) : ReadHeaderLeavingLargeValues(file, path);
            if (read && file.m_nContentKind == kContentImage) {
                // AddScannedImage copies this name into the image, and GetFullPath puts the root
                // before it, so it has to be the relative one.
                file.m_strFileName = name;
                // A reference into the hash: a new key starts as a null pointer, and assigning to
                // the reference below registers the new patient at the same time.
                CDicomDirPatient*& patient = patients[{file.GetPatientName(), file.GetPatientID()}];
                if (!patient) {
                    patient = new CDicomDirPatient(this, nullptr);
                    patient->m_strPatientName = file.GetPatientName();
                    patient->m_strPatientID = file.GetPatientID();
                    m_patients.push_back(patient);
                }
                CDicomDirStudy*& study = studies[{patient, file.GetStudyDate(), file.GetStudyID(),
                                                  file.GetStudyInstanceUID(), file.GetStudyDescription()}];
                if (!study) {
                    study = new CDicomDirStudy(patient, nullptr);
                    study->m_strStudyDate = file.GetStudyDate();
                    study->m_strStudyID = file.GetStudyID();
                    study->m_strStudyInstanceUID = file.GetStudyInstanceUID();
                    study->m_strStudyDescription = file.GetStudyDescription();
                    patient->m_studies.push_back(study);
                }
                const uint64_t sortKey = file.m_nInstanceNumber;
                // Points at the hash's slot for the file's series, or stays null with a template.
                // It may be used until the end of this round only, since a later insertion can
                // move the slots.
                CDicomDirSeries** keyed = nullptr;
                if (!haveTemplate) {
                    const bool sizes = g_bUseSizesInDicomDir;
                    keyed = &seriesOf[{study, file.GetModality(), file.GetSeriesInstanceUID(), file.GetSeriesNumber(),
                                       sizes ? int32_t(file.m_nRows) : 0, sizes ? int32_t(file.m_nColumns) : 0,
                                       file.m_nBitsAllocated, file.m_nBitsStored, file.m_nHighBit}];
                }
                // Without a template a filled slot names the series directly, and an empty one
                // means that no series fits, so the loop is skipped. The loop serves the template
                // case, and a keyed series that refused the file.
                bool filed = keyed && *keyed && (*keyed)->TryAddFile(file, sortKey, nullptr);
                // With a template the series' elements take part as well: the first that takes it.
                for (size_t i = 0; !filed && (!keyed || *keyed) && i < study->m_series.size(); ++i)
                    filed = study->m_series[i]->TryAddFile(file, sortKey, templOrNone);
                if (!filed) {
                    auto* series = new CDicomDirSeries(study, nullptr);
                    // Has to come before AddSeries: filing the first image sets the series number
                    // by which AddSeries finds the position. An empty series accepts the file in
                    // any case.
                    series->TryAddFile(file, sortKey, templOrNone);
                    study->AddSeries(series);
                    if (keyed)
                        *keyed = series;
                }
            }
        }
        // Counts each name, also those passed over, so that the progress reaches the total set
        // above.
        if (progress && !progress->Step(++done))
            return false;
    }
    return true;
}

// The study borrows the record, which stays the property of m_records. Used by both tree builders.
CDicomDirStudy* CDicomDir::MakeStudy(CDicomDirPatient* patient, CDicomHeader* record)
{
    auto* study = new CDicomDirStudy(patient, record);
    study->m_strStudyDate = record->GetStudyDate();
    study->m_strStudyID = record->GetStudyID();
    study->m_strStudyInstanceUID = record->GetStudyInstanceUID();
    study->m_strStudyDescription = record->GetStudyDescription();
    patient->m_studies.push_back(study);
    return study;
}

// The texts are set before AddSeries, because that sorts by the series number.
CDicomDirSeries* CDicomDir::MakeSeries(CDicomDirStudy* study, CDicomHeader* record)
{
    auto* series = new CDicomDirSeries(study, record);
    series->m_strSeriesInstanceUID = record->GetSeriesInstanceUID();
    series->m_strSeriesNumber = record->GetSeriesNumber();
    series->m_strFrameOfReferenceUID = record->GetFrameOfReferenceUID();
    series->m_strSeriesDescription = record->GetSeriesDescription();
    series->m_strModality = record->GetModality();
    study->AddSeries(series);
    return series;
}

// Adds an image for the record's (0004,1500). A record without that element or with a refused ID
// is left out, while its series stays.
void CDicomDir::AddImageFromRecord(CDicomDirSeries* series, CDicomHeader* record)
{
    const CDicomTag* id = record->FindTag(0x0004, 0x1500);
    if (!id || !id->GetData())
        return;
    const QByteArray bytes(reinterpret_cast<const char*>(id->GetData()), qsizetype(id->GetLength()));
    QString name;
    // An ID that would name a file outside the file set's folder is not taken.
    if (!ResolveReferencedFileID(m_strFolder, BytesToText(kAnsiCodePage, bytes), name, m_pListings))
        return;
    // A constant sort key: order comes from the directory, and AddImageRecord does not sort. The
    // image copies the record, so m_records keeps its own.
    series->AddImageRecord(name, 0, record);
}

// Makes the tree from m_records, first by the stored offsets and, when these do not hold together,
// by the order of the items. The records themselves are not changed.
void CDicomDir::BuildTree()
{
    for (CDicomDirPatient* patient : m_patients)
        delete patient;
    m_patients.clear();
    // Images of one file set share few folders: each is listed once.
    FolderListingCache listings;
    m_pListings = &listings;
    if (!BuildTreeFromOffsets()) {
        for (CDicomDirPatient* patient : m_patients)
            delete patient;
        m_patients.clear();
        BuildTreeInStoredOrder();
    }
    // listings is a local of this method, so the pointer to it must not outlive the call.
    m_pListings = nullptr;
}

// A record goes under the latest record of the level above. An image before the first series, a
// series before the first study or a study before the first patient has no place and is dropped.
void CDicomDir::BuildTreeInStoredOrder()
{
    CDicomDirPatient* patient = nullptr;
    CDicomDirStudy* study = nullptr;
    CDicomDirSeries* series = nullptr;
    for (CDicomHeader* record : m_records) {
        switch (GetRecordType(record)) {
        case RecordType::Patient:
            patient = new CDicomDirPatient(this, record);
            patient->m_strPatientName = record->GetPatientName();
            patient->m_strPatientID = record->GetPatientID();
            m_patients.push_back(patient);
            break;
        case RecordType::Study:
            if (patient)
                study = MakeStudy(patient, record);
            break;
        case RecordType::Series:
            if (study)
                series = MakeSeries(study, record);
            break;
        case RecordType::Image:
            if (series)
                AddImageFromRecord(series, record);
            break;
        case RecordType::Other:
            break;
        }
    }
}

// Walks the records as the offsets link them: the root chain from (0004,1200)
// through (0004,1400), each record's lower level through (0004,1420). False
// (and the caller falls back to the stored order) when the offsets cannot be
// trusted: no first-record offset, offsets that are not unique, or a link
// that names no record.
bool CDicomDir::BuildTreeFromOffsets()
{
    if (m_nFirstRecordOffset == 0 || m_recordOffsets.size() != m_records.size())
        return false;
    std::map<uint64_t, size_t> byOffset;
    // An offset of 0 stands for an unknown position, and two records at one offset would make a
    // link ambiguous. Either one rejects the whole set.
    for (size_t i = 0; i < m_recordOffsets.size(); ++i)
        if (m_recordOffsets[i] == 0 || !byOffset.emplace(m_recordOffsets[i], i).second)
            return false;
    // All links are tested before the first node is made, so a refusal leaves no half-built tree.
    for (const CDicomHeader* record : m_records)
        for (uint16_t element : {uint16_t(0x1400), uint16_t(0x1420)})
            if (const uint64_t link = OffsetValue(record, element); link && !byOffset.count(link))
                return false;
    if (!byOffset.count(m_nFirstRecordOffset))
        return false;

    // Shared by the chains of all levels: a record reachable by two links shows up once, where the
    // first chain met it.
    std::set<size_t> visited;
    // Records of one level in link order, each visited once (a loop ends the chain).
    auto chain = [&](uint64_t offset) {
        std::vector<CDicomHeader*> list;
        // For records A and B that link to each other the list is A, B: the second visit to A ends
        // it. A next link of 0 is the regular end.
        while (offset) {
            const auto it = byOffset.find(offset);
            if (it == byOffset.end() || !visited.insert(it->second).second)
                break;
            list.push_back(m_records[it->second]);
            offset = OffsetValue(m_records[it->second], 0x1400);
        }
        return list;
    };
    for (CDicomHeader* patientRecord : chain(m_nFirstRecordOffset)) {
        // A record of another type is skipped together with its lower level, but the chain goes on
        // behind it.
        if (GetRecordType(patientRecord) != RecordType::Patient)
            continue;
        auto* patient = new CDicomDirPatient(this, patientRecord);
        patient->m_strPatientName = patientRecord->GetPatientName();
        patient->m_strPatientID = patientRecord->GetPatientID();
        m_patients.push_back(patient);
        // The whole patient chain was collected before this first descent. A lower-level link back
        // to one of the patients therefore ends at once.
        for (CDicomHeader* studyRecord : chain(OffsetValue(patientRecord, 0x1420))) {
            if (GetRecordType(studyRecord) != RecordType::Study)
                continue;
            CDicomDirStudy* study = MakeStudy(patient, studyRecord);
            for (CDicomHeader* seriesRecord : chain(OffsetValue(studyRecord, 0x1420))) {
                if (GetRecordType(seriesRecord) != RecordType::Series)
                    continue;
                CDicomDirSeries* series = MakeSeries(study, seriesRecord);
                for (CDicomHeader* imageRecord : chain(OffsetValue(seriesRecord, 0x1420)))
                    if (GetRecordType(imageRecord) == RecordType::Image)
                        AddImageFromRecord(series, imageRecord);
            }
        }
    }
    // True says that the offsets held together, not that patients were found, so an empty result
    // does not lead to the stored order.
    return true;
}

// Numbers the series through all patients and studies in tree order, starting at 0 and counting
// empty ones too. Null when n is past the last.
CDicomDirSeries* CDicomDir::GetSeriesAt(size_t n) const
{
    size_t count = 0;
    for (const CDicomDirPatient* patient : m_patients)
        for (const CDicomDirStudy* study : patient->m_studies)
            for (CDicomDirSeries* series : study->m_series)
                if (count++ == n)
                    return series;
    return nullptr;
}

size_t CDicomDir::CountImages() const
{
    size_t count = 0;
    for (const CDicomDirPatient* patient : m_patients)
        for (const CDicomDirStudy* study : patient->m_studies)
            for (const CDicomDirSeries* series : study->m_series)
                count += series->m_images.size();
    return count;
}

// The selection is kept as three indices, changed together and only when all are valid. A failed
// call leaves the former selection in place.
bool CDicomDir::SelectSeries(size_t patient, size_t study, size_t series)
{
    if (patient >= m_patients.size())
        return false;
    const CDicomDirPatient* p = m_patients[patient];
    if (study >= p->m_studies.size())
        return false;
    const CDicomDirStudy* s = p->m_studies[study];
    // A series without images cannot be selected; GetSelectedSeries repeats the test, as images
    // may have been removed since.
    if (series >= s->m_series.size() || s->m_series[series]->m_images.empty())
        return false;
    m_nSelPatient = patient;
    m_nSelStudy = study;
    m_nSelSeries = series;
    return true;
}

// Checks the indices anew on each call, because removals can leave them past the end. Null means
// that nothing is selected.
CDicomDirSeries* CDicomDir::GetSelectedSeries() const
{
    if (m_nSelPatient >= m_patients.size())
        return nullptr;
    const CDicomDirPatient* p = m_patients[m_nSelPatient];
    if (m_nSelStudy >= p->m_studies.size())
        return nullptr;
    const CDicomDirStudy* s = p->m_studies[m_nSelStudy];
    if (m_nSelSeries >= s->m_series.size() || s->m_series[m_nSelSeries]->m_images.empty())
        return nullptr;
    return s->m_series[m_nSelSeries];
}

// Deletes the study, so the caller's pointer must not be used afterwards. A pointer not found in
// the tree changes nothing.
void CDicomDir::RemoveStudy(CDicomDirStudy* study)
{
    for (CDicomDirPatient* patient : m_patients) {
        auto it = std::find(patient->m_studies.begin(), patient->m_studies.end(), study);
        if (it != patient->m_studies.end()) {
            delete *it;
            patient->m_studies.erase(it);
        }
    }
    // Only an index past the end is corrected: with the third of three studies selected, a removal
    // sets study and series to 0. Otherwise the index stays and may now name the study that moved
    // up.
    if (m_nSelPatient < m_patients.size() && m_nSelStudy >= m_patients[m_nSelPatient]->m_studies.size())
        m_nSelStudy = m_nSelSeries = 0;
}

// Deletes the series and its images but keeps the study, even when it is left empty.
void CDicomDir::RemoveSeries(CDicomDirSeries* series)
{
    for (CDicomDirPatient* patient : m_patients) {
        for (CDicomDirStudy* study : patient->m_studies) {
            auto it = std::find(study->m_series.begin(), study->m_series.end(), series);
            if (it != study->m_series.end()) {
                delete *it;
                study->m_series.erase(it);
            }
        }
    }
    // When the series index has run past the end of its study, the selection goes back to the
    // patient's first study and first series.
    if (m_nSelPatient < m_patients.size()) {
        const CDicomDirPatient* p = m_patients[m_nSelPatient];
        if (m_nSelStudy < p->m_studies.size() && m_nSelSeries >= p->m_studies[m_nSelStudy]->m_series.size())
            m_nSelStudy = m_nSelSeries = 0;
    }
}

// Copies folder, tree, records and offsets. The selection is not taken over: Clear has set it to
// the first series.
CDicomDir& CDicomDir::CopyFrom(const CDicomDir& other)
{
    if (&other == this)
        return *this;
    Clear();
    m_strFolder = other.m_strFolder;
    for (const CDicomDirPatient* source : other.m_patients) {
        // Patients, studies and series of the copy carry no record pointer, as the source's
        // records belong to the source. Images bring copies of their own.
        auto* patient = new CDicomDirPatient(this, nullptr);
        patient->CopyFrom(*source);
        m_patients.push_back(patient);
    }
    for (const CDicomHeader* record : other.m_records)
        m_records.push_back(CopyRecord(*record));
    m_recordOffsets = other.m_recordOffsets;
    m_nFirstRecordOffset = other.m_nFirstRecordOffset;
    return *this;
}

// Makes a tree of one patient, study and series. The folder comes along so that the relative image
// names still resolve; m_records stays empty.
void CDicomDir::CopySeriesFrom(const CDicomDir& other, size_t patient, size_t study, size_t series)
{
    if (&other == this)
        return;
    Clear();
    m_strFolder = other.m_strFolder;
    if (patient >= other.m_patients.size())
        return;
    auto* p = new CDicomDirPatient(this, nullptr);
    p->CopyStudySeriesFrom(*other.m_patients[patient], study, series);
    m_patients.push_back(p);
}

// ---------------------------------------------------------------------------
// Writing

namespace {

enum class Level { Patient, Study, Series, Image };

// The keys each record copies from its file; the third column marks the Type 2 keys of the
// record, written empty when the file lacks them (PS3.3 F.5: present, possibly empty).
constexpr uint16_t kPatientKeys[][3] = {
    {0x0008, 0x0005, 0}, {0x0010, 0x0010, 1}, {0x0010, 0x0020, 0}, {0x0010, 0x0030, 0}, {0x0010, 0x0040, 0}};
// Like the other tables it includes (0008,0005): AddKeys copies text as raw bytes, and a reader
// needs the character set beside them to decode it.
constexpr uint16_t kStudyKeys[][3] = {{0x0008, 0x0005, 0}, {0x0008, 0x0020, 0}, {0x0008, 0x0030, 0},
                                      {0x0008, 0x0050, 1}, {0x0008, 0x0090, 0}, {0x0008, 0x1030, 1},
                                      {0x0020, 0x000D, 0}, {0x0020, 0x0010, 0}};
constexpr uint16_t kSeriesKeys[][3] = {{0x0008, 0x0005, 0}, {0x0008, 0x0060, 0}, {0x0008, 0x0070, 0},
                                       {0x0008, 0x0080, 0}, {0x0008, 0x0081, 0}, {0x0008, 0x103E, 0},
                                       {0x0008, 0x1050, 0}, {0x0020, 0x000E, 0}, {0x0020, 0x0011, 0}};
constexpr uint16_t kImageKeys[][3] = {{0x0008, 0x0005, 0}, {0x0008, 0x0008, 0}, {0x0008, 0x0023, 0},
                                      {0x0008, 0x0033, 0}, {0x0018, 0x0015, 0}, {0x0020, 0x0013, 0}};

// An element of the dictionary's VR holding a copy of the bytes, padded per VR.
CDicomTag* NewElement(uint16_t group, uint16_t element, QByteArrayView bytes)
{
    auto* tag = new CDicomTag(group, element);
    tag->SetValue(static_cast<uint32_t>(bytes.size()), bytes.data());
    return tag;
}

// Stores the value's lowest size bytes in little-endian order, whatever the host's order, to match
// the syntax Save declares. size may be at most 4.
CDicomTag* NewUInt(uint16_t group, uint16_t element, uint32_t value, int size)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return NewElement(group, element, QByteArrayView(reinterpret_cast<const char*>(bytes), size));
}

template <size_t N>
void AddKeys(CDicomTag* item, const CDicomHeader& source, const uint16_t (&keys)[N][3])
{
    // Three cases: an element found in the file is copied, also when empty; a missing one is
    // written empty if marked 1; a missing one marked 0 is left out.
    for (const auto& key : keys) {
        if (const CDicomTag* tag = source.FindTag(key[0], key[1]))
            item->AddItem(NewElement(key[0], key[1],
                                     QByteArrayView(reinterpret_cast<const char*>(tag->GetData()),
                                                    tag->GetData() ? qsizetype(tag->GetLength()) : 0)));
        else if (key[2])
            item->AddItem(NewElement(key[0], key[1], QByteArrayView()));
    }
}

// The two links (0004,1400) and (0004,1420) start as 0, since positions are known only when the
// whole directory is put together. The elements go in by ascending tag, as a DICOM dataset
// requires.
CDicomTag* NewRecord(const char* type)
{
    auto* item = new CDicomTag(0xFFFE, 0xE000);
    item->AddItem(NewUInt(0x0004, 0x1400, 0, 4));
    item->AddItem(NewUInt(0x0004, 0x1410, 0xFFFF, 2));
    item->AddItem(NewUInt(0x0004, 0x1420, 0, 4));
    item->AddItem(NewElement(0x0004, 0x1430, QByteArrayView(type)));
    return item;
}

// Makes a patient, study or series record from the header of one of its files. For Image the
// result is null: such a record needs a file ID and UIDs and comes from BuildImageRecord.
CDicomTag* BuildLevelRecord(Level level, const CDicomHeader& source)
{
    CDicomTag* item = nullptr;
    switch (level) {
    case Level::Patient:
        item = NewRecord("PATIENT");
        AddKeys(item, source, kPatientKeys);
        break;
    case Level::Study:
        item = NewRecord("STUDY");
        AddKeys(item, source, kStudyKeys);
        break;
    case Level::Series:
        item = NewRecord("SERIES");
        AddKeys(item, source, kSeriesKeys);
        break;
    case Level::Image:
        break;
    }
    return item;
}

// A UID value without its padding; empty when absent.
QByteArray UIDValue(const CDicomHeader& h, uint16_t group, uint16_t element)
{
    const CDicomTag* tag = h.FindTag(group, element);
    if (!tag || !tag->GetData())
        return {};
    QByteArray value(reinterpret_cast<const char*>(tag->GetData()), qsizetype(tag->GetLength()));
    // Removing all trailing padding makes a value of padding alone empty, so the callers' tests
    // for a missing UID catch it too.
    while (!value.isEmpty() && (value.back() == '\0' || value.back() == ' '))
        value.chop(1);
    return value;
}

// The syntax the file was read in: its (0002,0010), else what the reader detected.
QByteArray ReadSyntax(const CDicomHeader& h)
{
    QByteArray syntax = UIDValue(h, 0x0002, 0x0010);
    if (!syntax.isEmpty())
        return syntax;
    if (!h.m_bExplicitVR)
        return kImplicitVRLittleEndian;
    return h.m_bLittleEndian ? kExplicitVRLittleEndian : kExplicitVRBigEndian;
}

}  // namespace

// The counterpart of ResolveReferencedFileID with the same code page: "study/IM1" becomes
// "study\IM1". The eight-character form of IsFileIdPath is not demanded. fileID is empty after a
// failure.
bool EncodeReferencedFileID(const QString& relativeName, QByteArray& fileID)
{
    fileID.clear();
    if (relativeName.isEmpty())
        return false;
    for (const QStringView component : QStringView(relativeName).split(QLatin1Char('/'))) {
        if (component.isEmpty())
            return false;
        for (const QChar c : component) {
            // A backslash within a name would read back as a separator, and control characters are
            // not stored in an ID either.
            const char16_t u = c.unicode();
            if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F) || u == u'\\')
                return false;
        }
    }
    QString id = relativeName;
    id.replace(QLatin1Char('/'), QLatin1Char('\\'));
    bool lacking = false;
    // A character the code page lacks makes the name unusable, because a substitute would point to
    // a file that does not exist.
    if (!TextToBytes(kAnsiCodePage, id, fileID, &lacking) || lacking) {
        fileID.clear();
        return false;
    }
    return true;
}

// The IMAGE record of a file read header-only; null when the file cannot be named in a
// DICOMDIR (no SOP class or instance UID, a name a file ID cannot hold).
static CDicomTag* BuildImageRecord(const QString& relativeName, const CDicomHeader& file)
{
    QByteArray fileID;
    if (!EncodeReferencedFileID(relativeName, fileID))
        return nullptr;
    // The UIDs of the file meta group come first; those in the dataset serve files without them.
    QByteArray sopClass = UIDValue(file, 0x0002, 0x0002);
    if (sopClass.isEmpty())
        sopClass = UIDValue(file, 0x0008, 0x0016);
    QByteArray sopInstance = UIDValue(file, 0x0002, 0x0003);
    if (sopInstance.isEmpty())
        sopInstance = UIDValue(file, 0x0008, 0x0018);
    // All refusals come before the record is allocated, so returning null leaves nothing to free.
    // A record that is returned belongs to the caller.
    if (sopClass.isEmpty() || sopInstance.isEmpty())
        return nullptr;
    CDicomTag* item = NewRecord("IMAGE");
    item->AddItem(NewElement(0x0004, 0x1500, fileID));
    item->AddItem(NewElement(0x0004, 0x1510, sopClass));
    item->AddItem(NewElement(0x0004, 0x1511, sopInstance));
    item->AddItem(NewElement(0x0004, 0x1512, ReadSyntax(file)));
    AddKeys(item, file, kImageKeys);
    return item;
}

// The target replaced whole; a read-only one gets the owner's write bit while it is
// replaced (the rename needs none, the replacing writer asks for it) and its mode back.
static bool WriteFileKeepingMode(const QString& path, const QByteArray& bytes)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // lstat together with the regular-file test leaves symlinks out, since chmod would change the
    // link's target. When there is no file yet, readOnly is false and mode goes unused.
    const bool readOnly = ::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
    // The mask keeps all permission bits including the special ones. A file with 0444 is set to
    // 0644 for the replacement and then back to 0444.
    const mode_t mode = st.st_mode & 07777;
    if (readOnly)
        ::chmod(native.constData(), mode | S_IWUSR);
    const bool ok = WriteFileReplacing(path, bytes);
    if (readOnly)
        ::chmod(native.constData(), mode);   // the new file, or the old one after a failure
    return ok;
}

// Writes DICOMDIR into the root folder from the image files as they are now, not from m_records.
// Images that cannot be read or named are left out without failing the call. The bytes are
// completed in memory first, so an error while encoding leaves an existing DICOMDIR as it was.
bool CDicomDir::Save()
{
    if (m_strFolder.isEmpty())
        return false;   // no root: never a DICOMDIR at the top of the file system
    const QString root = AppendBackslash(m_strFolder);

    CDicomHeader out;
    out.m_bHasMeta = true;
    out.m_bExplicitVR = true;
    out.m_bLittleEndian = true;
    out.m_bKeepGroupLengths = false;
    out.AdoptTag(NewUInt(0x0002, 0x0000, 0, 4));
    const char version[2] = {0x00, 0x01};
    out.AdoptTag(NewElement(0x0002, 0x0001, QByteArrayView(version, 2)));
    out.AdoptTag(NewElement(0x0002, 0x0002, "1.2.840.10008.1.3.10"));
    // Each save makes a new instance UID for the directory.
    out.AdoptTag(NewElement(0x0002, 0x0003, GenerateUIDString(kDefaultUIDRoot).toLatin1()));
    out.AdoptTag(NewElement(0x0002, 0x0010, kExplicitVRLittleEndian));
    out.AdoptTag(NewElement(0x0002, 0x0012, "1.2.276.0.7230010.3.0.3.5.4"));
    out.AdoptTag(NewElement(0x0004, 0x1130, "HALVENRUD "));
    // Zero until the records are in place; BuildTreeFromOffsets reads a zero here as "no offsets".
    out.AdoptTag(NewUInt(0x0004, 0x1200, 0, 4));
    out.AdoptTag(NewUInt(0x0004, 0x1202, 0, 4));
    out.AdoptTag(NewUInt(0x0004, 0x1212, 0, 2));

    // Each file is read once: its IMAGE record, and the records of the levels it is the
    // first usable file of. A level's records go out only when it has a usable file.
    auto* sequence = new CDicomTag(0x0004, 0x1220);
    for (const CDicomDirPatient* patient : m_patients) {
        CDicomTag* patientRecord = nullptr;
        std::vector<CDicomTag*> patientItems;
        for (const CDicomDirStudy* study : patient->m_studies) {
            CDicomTag* studyRecord = nullptr;
            std::vector<CDicomTag*> studyItems;
            for (const CDicomDirSeries* series : study->m_series) {
                CDicomTag* seriesRecord = nullptr;
                std::vector<CDicomTag*> seriesItems;
                for (const CDicomDirImage* image : series->m_images) {
                    const QString path = root + image->m_strFileName;
                    CDicomHeader file;
                    // The type test has to come first, because opening a FIFO could block.
                    if (!IsRegularFile(path) || !ReadHeaderLeavingLargeValues(file, path))
                        continue;
                    CDicomTag* imageRecord = BuildImageRecord(image->m_strFileName, file);
                    if (!imageRecord)
                        continue;
                    // The three level records are made together with the first image record below
                    // them. So no item is left without its level record, and all the pointers
                    // collected here end up in the sequence.
                    if (!patientRecord)
                        patientRecord = BuildLevelRecord(Level::Patient, file);
                    if (!studyRecord)
                        studyRecord = BuildLevelRecord(Level::Study, file);
                    if (!seriesRecord)
                        seriesRecord = BuildLevelRecord(Level::Series, file);
                    seriesItems.push_back(imageRecord);
                }
                // A series goes out as its record followed by its images, and the outer levels
                // repeat the pattern. One patient with one study and two series of two and one
                // images gives seven items. BuildTreeInStoredOrder can read this order without
                // offsets.
                if (seriesRecord) {
                    studyItems.push_back(seriesRecord);
                    studyItems.insert(studyItems.end(), seriesItems.begin(), seriesItems.end());
                }
            }
            if (studyRecord) {
                patientItems.push_back(studyRecord);
                patientItems.insert(patientItems.end(), studyItems.begin(), studyItems.end());
            }
        }
        if (patientRecord) {
            sequence->AddItem(patientRecord);
            for (CDicomTag* item : patientItems)
                sequence->AddItem(item);
        }
    }
    // The length can be taken only now that all items are in; an element added to a record
    // afterwards would make it wrong.
    sequence->m_Value.m_nLongLength = out.GetItemsLength(sequence);
    out.AdoptTag(sequence);
    // Needs the complete dataset, because the position of a record depends on all that is written
    // before it.
    if (!out.UpdateDirectoryRecordOffsets())
        return false;

    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream = ::open_memstream(&buffer, &size);
    if (!stream)
        return false;
    static const char preamble[128] = {};
    // A DICOM file starts with 128 preamble bytes and the four letters DICM, and directory offsets
    // count from the first byte of the preamble.
    bool ok = std::fwrite(preamble, 1, sizeof preamble, stream) == sizeof preamble
              && std::fwrite("DICM", 1, 4, stream) == 4;
    for (size_t i = 0; ok && i < out.size(); ++i)
        ok = out.WriteElement(stream, out[i]);
    // buffer and size are dependable only after fclose. It stands first in the condition so that
    // the stream is closed after a failed write as well.
    ok = std::fclose(stream) == 0 && ok;
    // Copied into the byte array before free. The buffer is the caller's to release, on failure
    // too.
    const QByteArray bytes = ok ? QByteArray(buffer, qsizetype(size)) : QByteArray();
    std::free(buffer);
    if (!ok)
        return false;
    return WriteFileKeepingMode(root + QStringLiteral("DICOMDIR"), bytes);
}
