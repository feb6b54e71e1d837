#pragma once
// The content of one document: the DICOM files read, every frame of them as
// an editable frame, the display-order map, the current display position and
// the file that holds it, the scout images and the common header of a series.
#include "media/dicomdir.h"
#include "mpr/core/cutline.h"
#include "mpr/core/reslice.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class CDicomFile;
class MCBackgroundFileFacts;
class MCBackgroundFrames;
class MCDlgWaitForDICOMDIR;
class MCEditableFrame;
class MCImage;
class QImage;

struct MCFrameOrderEntry {
    uint32_t nFrameIndex = 0;   // into the frames array
    uint8_t bVisible = 1;       // 0 hidden by the frame-order commands
    int32_t nFileIndex = 0;     // file the frame was read from; stays with the position
};

// What loading needs of the surroundings: error messages, the memory left,
// progress with Cancel and the message pump. The default shows nothing, never
// cancels and reads the available memory from /proc/meminfo.
class MCImageSetHost {
public:
    virtual ~MCImageSetHost() = default;
    virtual void ShowError(const QString& text) { (void)text; }
    virtual double AvailableMemoryMB();
    virtual void BeginProgress(int maximum) { (void)maximum; }
    virtual void SetProgress(int position, const QString& text)
    {
        (void)position;
        (void)text;
    }
    virtual void EndProgress() {}
    // Checked between files and frames of a series load.
    virtual bool IsCancelled() { return false; }
    virtual void Pump() {}
};

// The installed host; never null (a default object until one is installed).
MCImageSetHost& ImageSetHost();
void SetImageSetHost(MCImageSetHost* host);   // not owned; null restores the default

class MCImageSet {
public:
    MCImageSet();
    ~MCImageSet();
    MCImageSet(const MCImageSet&) = delete;
    MCImageSet& operator=(const MCImageSet&) = delete;

    void Clear();
    // One frame from a non-DICOM image (ownership passes); false for null.
    bool SetSingleImage(MCImage* image);
    // One DICOM file; false without a message when it is not DICOM. A DICOM
    // file without an image to show (no frames, pixel data no decoder supports,
    // a first frame that does not decode) gets one message and false, and
    // LoadRefusalShown() tells the caller not to try it as another format.
    bool LoadDicomFile(const QString& path);
    bool LoadRefusalShown() const { return m_bLoadRefusalShown; }
    // The refusal was of a DICOM object that holds no image (a report, a plan, a pixel
    // module without rows, columns or pixel data): its header is all it has to show.
    bool LoadRefusedWithoutImage() const { return m_bRefusedWithoutImage; }
    static constexpr const char* kHoldsNoImage = "The file holds no image    ";
    // The files of one series in the series' order. Missing files and files
    // that do not open are skipped and counted; Cancel empties the set. With
    // a caller's wait dialog that has a window, its second bar and text show
    // the progress and its Cancel stops the load; otherwise the host's.
    bool LoadSeriesFiles(const QStringList& paths, MCDlgWaitForDICOMDIR* dialog = nullptr);
    // Copies the DICOMDIR whole (indices kept) or only the one series
    // (indices 0, 0, 0), then loads that series.
    bool LoadFromDicomDir(const CDicomDir& source, size_t patient, size_t study, size_t series,
                          MCDlgWaitForDICOMDIR* dialog, bool copyWhole);
    bool LoadFromDicomDir(const CDicomDir& source, size_t patient, size_t study, size_t series, bool copyWhole)
    {
        return LoadFromDicomDir(source, patient, study, series, nullptr, copyWhole);
    }
    // One series of the set's own DICOMDIR; afterwards the scouts of a CT or
    // MR series come from a localizer series of the same study.
    bool LoadSeries(size_t patient, size_t study, size_t series, MCDlgWaitForDICOMDIR* dialog = nullptr);
    // Looks through the other series of the series' study for a localizer
    // (by description, else image type) unless the series is one itself.
    void FindLocalizerSeries(CDicomDirSeries* series);
    // Scouts from a localizer series: the first image (CT) or the first three
    // (MR) in the current file's frame of reference. True when all were found.
    bool LoadLocalizer(CDicomDirSeries* series);
    // Writes the whole set as one DICOM file: a new SOP Instance UID, the
    // pixel description in step with (0028,0008). False when nothing was written.
    bool SaveDicomFile(const QString& path);
    // The headers that stand for the whole set (the common header and the display header the
    // exports show) take the file headers' geometry after a geometry change or its undo, by the
    // rule a save follows: each element the geometry commands rewrite as every file holds it
    // alike, or not at all, and the files' frame size.
    void FollowFileGeometry();

    // ---- frames decoded behind the first ----
    // A multi-frame file opens with its first frame; the others are decoded on
    // the cores behind it and handed to their frames on this (the user
    // interface) thread: as they are reached (GetFrameAt waits for a frame not
    // yet decoded), by TakeDecodedFrames, or all by WaitForAllFrames.
    bool IsDecodingFrames() const { return m_pBehind != nullptr || m_pFileFacts != nullptr; }
    // Files whose frames (with their display copies) decode to fewer bytes are decoded whole.
    static inline uint64_t s_nDecodeBehindBytes = uint64_t(16) << 20;
    // The frame at position still waits for its decoded image (or, not decoding, to say so).
    bool IsFramePending(uint32_t position) const;
    // Frames decoded so far (of GetFrameCount()).
    uint32_t FramesDecoded() const;
    // Hands the frames decoded by now to their frames without waiting; their
    // display positions are appended to handed. The decoding ends once every
    // frame is in.
    void TakeDecodedFrames(std::vector<uint32_t>* handed = nullptr);
    // Every frame in, with the host's progress and Cancel; false when cancelled
    // (the decoding goes on behind).
    bool WaitForAllFrames();
    // No more frames decoded behind; those not decoded are decoded when reached.
    void StopDecodingFrames();
    // A series opened for decoding on demand learns each file's window and value range
    // behind its first image; this takes them all (waiting for them), after which the
    // window limits shared over the series are final. Whatever shows or applies those
    // limits calls it first.
    void FinishFileFacts();
    // The workers that learn them start (after the first image is shown).
    void BeginFileFacts();
    // Some file's facts are still to come: the series' window limits are not known yet.
    bool IsLearningFileFacts() const { return m_pFileFacts != nullptr; }
    // Every frame's window/level limits become those of the whole series, so that the
    // level-window controls cover all its frames (once every file's facts are in).
    void ShareWindowLevelLimits();
    // Series at or above this many bytes open for decoding on demand learn their files'
    // facts behind the first image; smaller ones decode every file's first frame at once.
    static inline uint64_t s_nFileFactsBehindBytes = uint64_t(16) << 20;

    QImage* GetDisplayBitmap(uint32_t position);
    MCImage* GetFrameImageAt(uint32_t position);
    MCEditableFrame* GetFrameAt(uint32_t position) const;
    void SelectFirstVisibleFrame();
    // A hidden current position gives way to the first visible one; a visible (or unset) one
    // stays. Returns the current position, 0 when none is set.
    uint32_t MakeCurrentVisible();
    void UpdateFileIndex();
    // Header of the file that holds a display position: the first whose
    // running frame count exceeds it; the first file past the end; null without files.
    CDicomFile* GetHeaderOfFrame(uint32_t position) const;
    CDicomFile* GetCurrentHeader();
    // The one header the set keeps for all its files when it keeps one, else the current
    // file's header; null without files. Spacing and thickness are read from it.
    CDicomFile* GetKeptHeader() const;
    bool GetPixelSpacing(double& row, double& column) const;
    bool GetSliceSpacing(double& spacing) const;
    void SetHeadersToRgb();
    void SetScout(CDicomFile* file);
    void SetScoutAt(CDicomFile* file, uint32_t index);
    bool AllFramesHaveVOILUT() const;

    // ---- orthogonal MPR ----
    // Plane rows per display position: the slice spacing of a series or the Slice Thickness
    // over the row pixel spacing, used when finite and within 0.01 ... 100, else 1.
    double GetSliceRatio() const;
    // The frames in display order, the current position and the slice ratio.
    MCResliceStack GetResliceStack() const;
    // Through the centre of the image at display position 0, not raw.
    MCResliceResult ResetReslice();
    // Rebuilds the six cut lines and both plane frames through (x, y) of the current frame,
    // one worker thread per plane; raw keeps the planes at their sampled size. The calling
    // thread waits for both; when a plane's memory was missing it then shows "There is not
    // enough memory!    " through the host itself (callers show nothing more) and returns
    // OutOfMemory, the other plane built.
    MCResliceResult Reslice(int32_t x, int32_t y, bool raw);
    // Plane frame index (0 or 1) alone, in the calling thread; false when memory was short.
    bool BuildReslicedPlane(int index, bool raw);
    // Every frame sampled along cut line index (the caller's image), or null; shows the
    // memory message when memory was short. Call it from the user-interface thread.
    MCImage* ResampleCutLine(int index, bool raw);
    // The same along a given line, always at the line's display size (the save command).
    MCImage* ResliceAlongLine(MCCutLine* line);
    int GetVOILUTCount() const;

    uint32_t GetFrameCount() const { return m_nFrameCount; }
    uint32_t GetFileCount() const { return m_nFileCount; }
    bool IsValidPosition(uint32_t position) const { return position < m_nFrameCount; }
    // Files of the series that could not be read (missing or not opening).
    uint32_t GetMissingFileCount() const { return m_nMissingFiles; }
    // Series whose files hold more than this many MB open for decoding on
    // demand even when they fit in memory: decoding them whole would keep
    // the first image waiting for seconds.
    static constexpr double kWholeDecodeBudgetMB = 512.0;

    uint32_t m_nFileCount = 0;
    int32_t m_nCurrentFileIndex = 0;
    bool m_bDicom = false;
    bool m_bSeries = false;
    std::vector<CDicomFile*> m_FileHeaders;
    std::vector<CDicomFile*> m_InitialHeaders;
    CDicomFile* m_pCommonHeader = nullptr;
    CDicomFile* m_pCommonHeaderCopy = nullptr;
    CDicomFile* m_pScout = nullptr;
    CDicomFile* m_pScouts[3] = {};
    uint64_t m_nPatientIndex = 0;
    uint64_t m_nStudyIndex = 0;
    uint64_t m_nSeriesIndex = 0;
    uint32_t m_nFrameCount = 0;
    int32_t m_nCurrentPosition = 0;
    std::vector<MCEditableFrame*> m_Frames;
    MCEditableFrame* m_pScoutFrame = nullptr;
    MCEditableFrame* m_pScoutFrames[3] = {};
    MCEditableFrame* m_pReslicedFrames[2] = {};
    MCCutLineList m_CutLines;           // the six lines of the last reslicing, 0 to 5
    MCCutLineGroupList m_CutLineGroups; // kept empty
    MCReslicePoints m_ReslicePoints;    // reslice point and the two plane centres
    std::vector<MCFrameOrderEntry> m_FrameOrder;
    bool m_bLargeDataset = false;
    bool m_bUseVOILUT = false;
    CDicomDir m_DicomDir;

private:
    MCImage* ResliceAlong(MCCutLine* line, bool raw);
    void ShowLoadRefusal(const QString& text);
    bool AppendFrame(MCEditableFrame* frame, int32_t fileIndex);
    bool BuildFramesOfFile(CDicomFile* file, int32_t fileIndex);
    bool PrepareOnDemandFrames(CDicomFile* file, std::vector<MCEditableFrame*>& frames);
    void CreateDefaultHeaders();
    void SortFilesByInstanceNumber();
    void BuildCommonHeader();
    void DeleteFrames();
    void SettleFrame(uint32_t index, bool report) const;
    void SettleFileFacts(uint32_t index) const;
    void SayWhenUndecoded(uint32_t index) const;
    // GetFrameAt; a walk over the series behind the user's back says no file undecoded.
    MCEditableFrame* FrameAt(uint32_t position, bool sayUndecoded) const;
    bool FileFactsPending(uint32_t index) const
    {
        return index < m_FileFactsOfFrame.size() && m_FileFactsOfFrame[index] >= 0;
    }
    void EndDecodingWhenDone();
    enum : uint8_t { kSettledPending, kSettled, kSettledFailed };
    std::unique_ptr<MCBackgroundFrames> m_pBehind;
    std::vector<uint8_t> m_FrameSettled;   // per frame index while frames are decoded behind
    uint32_t m_nFramesSettled = 0;
    // Files of a series on demand whose facts are learnt behind: per frame index its source
    // (-1 once settled), and per source its file index.
    std::unique_ptr<MCBackgroundFileFacts> m_pFileFacts;
    std::vector<int32_t> m_FileFactsOfFrame;
    std::vector<uint32_t> m_FileFactsFile;
    uint32_t m_nFileFactsPending = 0;
    // Frame indices whose file did not decode when its facts were learnt, until reached.
    std::vector<uint32_t> m_FileFactsUndecoded;
    bool m_bShareLimitsWhenFactsIn = false;
    uint32_t m_nMissingFiles = 0;
    bool m_bLoadRefusalShown = false;
    bool m_bRefusedWithoutImage = false;
};

// A title or file-name component made from outside text (patient names):
// path separators, control characters and leading dots replaced by "_",
// at most maxLength characters; "_" for an empty result.
QString SafeNameComponent(const QString& text, int maxLength = 64);
