#pragma once
// The in-memory directory of a DICOM file set: patients, studies, series and
// images whose files are named relative to one root folder. Built from the
// directory records of a DICOMDIR or from a scan of a folder.
//
// Paths use '/': the root folder ends with '/', and relative image names use
// '/' between components (Referenced File IDs keep '\' only inside the
// DICOMDIR file and are mapped to the names found on disk when read).
#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <vector>

class CDicomHeader;
class CDicomFile;
class CDicomTag;
class CFileNames;
class MediaProgress;
class CDicomDir;
class CDicomDirPatient;
class CDicomDirStudy;
class CDicomDirSeries;
class CDicomDirImage;

// When on, rows and columns take part in series grouping (option "Use Sizes In DICOMDIR").
extern bool g_bUseSizesInDicomDir;

// Folder listings kept while the file IDs of one DICOMDIR are resolved, so
// that a folder is listed once however many of its files are named.
struct FolderListingCache;

// Maps a Referenced File ID (components separated by '\') to a relative name
// under root ('/' between components), matching each component against the
// names on disk without regard to case. False when the ID would leave the
// root: an empty, ".", ".." or absolute component. A component that is not
// on disk is kept as written.
bool ResolveReferencedFileID(const QString& root, const QString& fileID, QString& relativeName,
                             FolderListingCache* cache = nullptr);

// The Referenced File ID of a relative name ('/' between components) in the ANSI code
// page, '\' between components, unpadded. False for a name it cannot hold as it stands:
// empty, an empty component, a control character, a '\' inside a component, or a
// character the code page lacks.
bool EncodeReferencedFileID(const QString& relativeName, QByteArray& fileID);

// One component of a Referenced File ID as strict readers take it: 1 to 8 of A-Z, 0-9 and '_'.
bool IsFileIdComponent(QStringView name);
// A relative name ('/' between components) whose every component is one, and at most 8 of them.
bool IsFileIdPath(QStringView relativeName);

// The name the program gives a file it writes where a DICOMDIR will list it: wanted as it stands
// when it is a valid component and suffix is empty; else its stem (the extension dropped) in upper
// case with every other character made '_', cut so that suffix (valid characters, at most 7) fits
// in 8; a number follows the stem (taking the place of its tail when 8 would be passed) while
// taken says the name is in use; empty when no number fits.
QString FileIdComponentFor(const QString& wanted, const QString& suffix,
                           const std::function<bool(const QString&)>& taken);

// The root of a scan one level up: the folder's parent (ending with '/'), or the folder
// itself (with a trailing '/') when it has no parent part.
QString OneLevelUpRoot(const QString& folder);

// The numeric value of a series number text: optional leading white space and
// sign, then digits up to the first other character; 0 without digits.
int64_t SeriesNumberValue(const QString& text);

class CDicomDirContent {
public:
    virtual ~CDicomDirContent() = default;
};

class CDicomDirImage : public CDicomDirContent {
public:
    // Keeps a private copy of the record (none for a scanned file) and its estimate.
    CDicomDirImage(CDicomDirSeries* series, const CDicomHeader* record);
    ~CDicomDirImage() override;
    CDicomDirImage(const CDicomDirImage&) = delete;
    CDicomDirImage& operator=(const CDicomDirImage&) = delete;

    QString GetFileName() const { return m_strFileName; }
    QString GetImageType() const { return m_strImageType; }
    QString GetFullPath() const;
    QString GetRootFolder() const;

    CDicomHeader* m_pRecord = nullptr;   // owned
    CDicomDirSeries* m_pSeries = nullptr;
    QString m_strFileName;
    QString m_strImageType;
    uint64_t m_nSortKey = 0;
    uint64_t m_nEstimatedBytes = 0;
};

class CDicomDirSeries : public CDicomDirContent {
public:
    CDicomDirSeries(CDicomDirStudy* study, CDicomHeader* record);
    ~CDicomDirSeries() override;
    CDicomDirSeries(const CDicomDirSeries&) = delete;
    CDicomDirSeries& operator=(const CDicomDirSeries&) = delete;

    // Files the data set (read header-only, named by its relative name) when it
    // belongs to this series; the template elements decide as well.
    bool TryAddFile(CDicomHeader& file, uint64_t sortKey, const CDicomHeader* templ);
    // Appends an image holding a copy of the record; no reordering.
    void AddImageRecord(const QString& fileName, uint64_t sortKey, const CDicomHeader* record);
    void RemoveImage(const QString& fileName);
    void RemoveImageAt(size_t index);
    void RenameImage(const QString& oldName, const QString& newName);
    QString GetImageFileName(size_t index) const;
    QString GetImageType(size_t index) const;
    void SetImageType(size_t index, const QString& text);
    void SetFrameOfReferenceUID(const QString& text) { m_strFrameOfReferenceUID = text; }
    QString GetFrameOfReferenceUID() const { return m_strFrameOfReferenceUID; }
    // Sum of the images' estimated bytes, cached; reads at most the first
    // readable file of the images without an estimate.
    uint64_t ComputeTotalBytes();
    void Clear();
    void CopyFrom(const CDicomDirSeries& other);

    QString GetSeriesInstanceUID() const { return m_strSeriesInstanceUID; }
    QString GetSeriesNumber() const { return m_strSeriesNumber; }
    QString GetDescription() const { return m_strSeriesDescription; }
    QString GetModality() const { return m_strModality; }
    QString GetPatientName() const;
    QString GetStudyDescription() const;
    QString GetRootFolder() const;
    size_t GetImageCount() const { return m_images.size(); }
    CDicomDirImage* GetImage(size_t index) const { return index < m_images.size() ? m_images[index] : nullptr; }

    CDicomHeader* m_pRecord = nullptr;   // not owned
    CDicomDirStudy* m_pStudy = nullptr;
    QString m_strSeriesInstanceUID;
    QString m_strSeriesNumber;
    // SeriesNumberValue(m_strSeriesNumber), read when the text is set or the
    // series is added to its study: the study's order compares these.
    int64_t m_nSeriesNumberValue = 0;
    QString m_strFrameOfReferenceUID;
    QString m_strSeriesDescription;
    QString m_strModality;
    int32_t m_nRows = 0;
    int32_t m_nColumns = 0;
    int32_t m_nBitsAllocated = 0;
    int32_t m_nBitsStored = 0;
    int32_t m_nHighBit = 0;
    uint64_t m_nTotalBytes = 0;
    std::vector<CDicomTag*> m_templateTags;     // owned
    std::vector<CDicomDirImage*> m_images;      // owned

private:
    void AddScannedImage(const CDicomHeader& file, uint64_t sortKey);
};

class CDicomDirStudy : public CDicomDirContent {
public:
    CDicomDirStudy(CDicomDirPatient* patient, CDicomHeader* record);
    ~CDicomDirStudy() override;
    CDicomDirStudy(const CDicomDirStudy&) = delete;
    CDicomDirStudy& operator=(const CDicomDirStudy&) = delete;

    // Appends (ownership passes) and keeps the list in series-number order, as
    // one exchange pass over the whole list would; null is ignored.
    void AddSeries(CDicomDirSeries* series);
    CDicomDirSeries* GetSeries(size_t index) const { return index < m_series.size() ? m_series[index] : nullptr; }
    void Clear();
    void CopyFrom(const CDicomDirStudy& other);
    void CopySeriesFrom(const CDicomDirStudy& other, size_t seriesIndex);
    QString GetStudyDate() const { return m_strStudyDate; }
    QString GetStudyDescription() const { return m_strStudyDescription; }
    QString GetPatientName() const;
    QString GetRootFolder() const;

    CDicomHeader* m_pRecord = nullptr;   // not owned
    CDicomDirPatient* m_pPatient = nullptr;
    std::vector<CDicomDirSeries*> m_series;   // owned
    QString m_strStudyDate;
    QString m_strStudyID;
    QString m_strStudyInstanceUID;
    QString m_strStudyDescription;

private:
    void CopyTexts(const CDicomDirStudy& other);
};

class CDicomDirPatient : public CDicomDirContent {
public:
    CDicomDirPatient(CDicomDir* owner, CDicomHeader* record);
    ~CDicomDirPatient() override;
    CDicomDirPatient(const CDicomDirPatient&) = delete;
    CDicomDirPatient& operator=(const CDicomDirPatient&) = delete;

    void Clear();
    void CopyFrom(const CDicomDirPatient& other);
    void CopyStudySeriesFrom(const CDicomDirPatient& other, size_t studyIndex, size_t seriesIndex);
    QString GetPatientName() const { return m_strPatientName; }
    QString GetRootFolder() const;

    CDicomHeader* m_pRecord = nullptr;   // not owned
    CDicomDir* m_pDicomDir = nullptr;
    std::vector<CDicomDirStudy*> m_studies;   // owned
    QString m_strPatientName;
    QString m_strPatientID;
};

class CDicomDir {
public:
    CDicomDir();
    virtual ~CDicomDir();
    CDicomDir(const CDicomDir&) = delete;
    CDicomDir& operator=(const CDicomDir&) = delete;

    // Reads folder + fileName whole and builds the tree; a failed read leaves
    // an empty tree with the folder set.
    void LoadFile(const QString& folder, const QString& fileName);
    void LoadFromDataset(const QString& folder, CDicomFile& file);
    // Collects and files the folder's DICOM files (no result: an empty
    // m_patients means none were found). False only when cancelled.
    bool ScanFolder(const QString& folder, bool includeSubFolders, const QString& templateFile,
                    bool rootOneLevelUp, MediaProgress* progress = nullptr);
    bool AddFiles(const CFileNames& names, const QString& templateFile, MediaProgress* progress = nullptr);
    bool AddFilesAtRoot(const QString& root, const CFileNames& names, const QString& templateFile,
                        MediaProgress* progress = nullptr);
    void Clear();
    // Builds the tree from m_records: by the record offsets when they are
    // sound, else in stored order.
    void BuildTree();
    QString GetFolder() const { return m_strFolder; }
    CDicomDirSeries* GetSeriesAt(size_t n) const;
    bool SelectSeries(size_t patient, size_t study, size_t series);
    CDicomDirSeries* GetSelectedSeries() const;
    void RemoveStudy(CDicomDirStudy* study);
    void RemoveSeries(CDicomDirSeries* series);
    CDicomDir& CopyFrom(const CDicomDir& other);
    void CopySeriesFrom(const CDicomDir& other, size_t patient, size_t study, size_t series);
    // Number of images in the whole tree.
    size_t CountImages() const;
    // Writes "DICOMDIR" into the root folder with records built afresh from the image
    // files: unreadable files, files without SOP class or instance UID and names that a
    // Referenced File ID cannot hold are left out with every level left empty. The file is
    // replaced whole (a read-only one too, keeping its mode); false, with the old file as
    // it was, when the root is empty or the file cannot be written.
    bool Save();

    QString m_strFolder;
    std::vector<CDicomDirPatient*> m_patients;   // owned
    std::vector<CDicomHeader*> m_records;        // owned, in stored order
    // File offset of each record's item (parallel to m_records; 0 when unknown).
    std::vector<uint64_t> m_recordOffsets;
    // Offset of the first root record, (0004,1200); 0 when unknown.
    uint64_t m_nFirstRecordOffset = 0;
    size_t m_nSelPatient = 0;
    size_t m_nSelStudy = 0;
    size_t m_nSelSeries = 0;

private:
    void BuildTreeInStoredOrder();
    bool BuildTreeFromOffsets();
    void FileRecordAsPatient(CDicomHeader* record);
    CDicomDirStudy* MakeStudy(CDicomDirPatient* patient, CDicomHeader* record);
    CDicomDirSeries* MakeSeries(CDicomDirStudy* study, CDicomHeader* record);
    void AddImageFromRecord(CDicomDirSeries* series, CDicomHeader* record);

    FolderListingCache* m_pListings = nullptr;   // while BuildTree runs
};
