#pragma once
// The MDI document of one open image set: one DICOM file, one series or one
// picture. It holds the image set, the per-document switches and colours,
// owns which frame is current, plays cine, converts window/level between
// stored values and modality units, and fans refreshes out to every window
// that may show the document.
#include "app/mdidocument.h"
#include "document/cineplayer.h"
#include "document/imageset.h"
#include "document/windowlevel.h"
#include "view/tilelayout.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class CDicomDir;
class CDicomFile;
class CVarloDICOMView;
class MCCmdUI;
class MCDlgWaitForDICOMDIR;
class MCEditableFrame;
class MCImage;
class QFile;

class CVarloDICOMDoc : public MCDocument, public MCCineTarget {
    Q_OBJECT
public:
    CVarloDICOMDoc();
    ~CVarloDICOMDoc() override;

    // The document template's factory.
    static MCDocument* CreateObject();
    // Builders that add the commands of other parts to each new document's command map.
    static std::vector<std::function<void(CVarloDICOMDoc&)>>& CommandBuilders();

    // ---- framework overrides --------------------------------------------------------------
    bool IsDicomDocument() const override { return true; }
    bool OnNewDocument() override;
    // Sets the path name, runs the load chain, builds thumbnails and colours.
    // False (path name emptied) when no loader takes the file.
    bool OnOpenDocument(const QString& path) override;
    // The path of the last open that failed after its own message (a DICOM
    // file without an image to show); the openers then add no second one.
    static QString LastReportedOpenFailure();
    // Loading: DICOM, then 16-bit TIFF, then any picture Qt reads, then JPEG 2000;
    // a DICOM file the image set refused with a message is not tried further.
    // Storing (only while the mail-store flag is set): the attachment at archivePath.
    void Serialize(bool bStoring, const QString& archivePath);
    // Saves only while the mail-store flag is set; always true.
    bool OnSaveDocument(const QString& path);
    // Leaves the file alone while the mail-store flag is set; otherwise closes and deletes it.
    void ReleaseFile(QFile* file, bool bAbort);
    void OnCloseDocument();

    // The one view (the view registers itself with MCDocument::SetView).
    CVarloDICOMView* GetDicomView() const;

    // ---- loaders ---------------------------------------------------------------------------
    bool LoadTiff();
    bool LoadGdiplusImage();
    bool LoadJpeg2000();
    bool SaveJpeg2000(int quality);

    // ---- accessors -------------------------------------------------------------------------
    MCImage* GetCurrentImage();
    MCImage* GetImageAt(uint32_t position);
    MCEditableFrame* GetCurrentFrame();
    MCEditableFrame* GetFrameAt(uint32_t position);
    // The current frame rendered for export (caller deletes), or null.
    QImage* RenderCurrentFrame();
    CDicomFile* GetCurrentHeader();
    CDicomFile* GetHeaderOfFrame(uint32_t position);
    int32_t GetForegroundValue();
    int32_t GetBackgroundValue();
    int32_t* GetFillValue(int32_t* value);
    void ResetColors();
    void RefreshViews();
    void RefreshMainFrameViews();
    // One source file with its current frames (caller owns), or null.
    CDicomFile* BuildDicomFile(uint32_t fileIndex, bool bStripMeta);
    // Smallest / largest pixel value of a frame in modality units (0 without image).
    int32_t GetMinPixelValueOfFrame(uint32_t position);
    int32_t GetMaxPixelValueOfFrame(uint32_t position);
    bool IsCT();
    bool IsMR();
    bool IsUltrasound();

    // ---- series and DICOMDIR (varlodicomdoc_series.cpp) ------------------------------------
    int LoadSeries(const CDicomDir& source, size_t patient, size_t study, size_t series,
                   MCDlgWaitForDICOMDIR* dialog, bool copyWhole);
    bool OpenDicomDirSeries(size_t patient, size_t study, size_t series);
    // Registers the DICOMDIR navigation commands and Open Scout File.
    void BuildSeriesCommands();
    // Open Scout File (33515): a scout for a CT document, one of three for an MR document.
    void OnOpenScoutFile();

    // ---- current frame, navigation and refresh ---------------------------------------------
    int GetFrameCount() const override { return static_cast<int>(m_ImageSet.m_nFrameCount); }
    // Makes the current position visible, then returns it.
    int GetCurrentFrameIndex() override;
    void SetCurrentPosition(int position) override { m_ImageSet.m_nCurrentPosition = position; }
    bool IsFrameVisible(int position) const override;
    void SelectFirstVisibleFrame() override { m_ImageSet.SelectFirstVisibleFrame(); }
    void UpdateFileIndex() override { m_ImageSet.UpdateFileIndex(); }
    // Clamps to the last position, makes it current, then the fan-out.
    void GoToFrame(int position) override;
    // The same clamping without notification.
    void SetCurrentFrameIndex(uint32_t position);
    void GoToFirstFrame();
    void OnCurrentFrameChanged() override;
    void UpdateFrameStatus();
    void SyncPaneTiles() override;
    // The Navigation pane's queries about the tile that shows the current frame;
    // the out values stay as the caller set them when no tile shows it.
    void GetCurrentTileSize(MCRect& rect);
    void GetCurrentImageDisplaySize(MCRect& rect);
    double GetCurrentTileScroll(QPoint& scroll, double& zoom);
    void BuildAllDisplayBitmaps() override;
    void DiscardDisplayBitmaps() override;
    void RefitViews();
    void ReleaseUnshownFrames();
    void BuildThumbnails();
    const std::vector<QImage>& GetThumbnails() const { return m_Thumbnails; }
    bool HasThumbnailList() const { return m_bThumbnailList; }

    const CDicomHeader* GetSeriesHeader() const override;
    bool IsLargeDataset() const override { return m_ImageSet.m_bLargeDataset; }
    bool HasCurrentImage() const override;
    int GetCurrentPaletteIndex() const override;

    void OnFirstFrame();
    void OnPreviousFrame();
    void OnNextFrame();
    void OnLastFrame();
    void OnUpdateFirstFrame(MCCmdUI& ui);
    void OnUpdateNextFrame(MCCmdUI& ui);
    void OnApplyProcessingToAll();
    void OnApplySelectionToAll();
    void OnApplyWindowToAll();
    void OnApplyZoomToAll();
    void OnUpdateApplyToAll(MCCmdUI& ui, bool bSwitch);

    // ---- cine ------------------------------------------------------------------------------
    // Starts a mode (1 play .. 5 fast forward); with startTimer false the caller ticks.
    void StartCine(int mode, bool startTimer = true);
    void OnCinePlay();
    void OnCineReverse();
    void OnCineLoop();
    void OnCineSweep();
    void OnCineFastForward();
    void OnCineRewind();
    void OnUpdateCine(MCCmdUI& ui, int mode);
    void OnUpdateCineRewind(MCCmdUI& ui);
    // Frame Time (0018,1063) of the common header in ms; 0 when absent.
    double GetFrameTime() const;
    MCCinePlayer& CinePlayer() { return *m_pCinePlayer; }

    // MCCineTarget
    int32_t CineFrameCount() override;
    int32_t CineCurrentPosition() override;
    void CineSetPosition(int32_t position) override;
    void CinePrepareFrame(int32_t position) override;
    void CineStopped(bool reachedEnd) override;

    // ---- window/level in modality units ----------------------------------------------------
    int32_t GetWindowCenter();
    int32_t GetWindowWidth();
    int32_t GetFrameWindowCenter(uint32_t position);
    int32_t GetFrameWindowWidth(uint32_t position);
    int32_t GetDefaultWindowCenter();
    int32_t GetDefaultWindowWidth();
    int32_t GetWindowCenterMin();
    int32_t GetWindowCenterMax();
    int32_t GetWindowWidthMin();
    int32_t GetWindowWidthMax();
    int32_t GetScoutCenterMin();
    int32_t GetScoutCenterMax();
    int32_t GetScoutWidthMax();
    int32_t GetScoutCenterMinAt(uint32_t scout);
    int32_t GetScoutCenterMaxAt(uint32_t scout);
    int32_t GetScoutWidthMaxAt(uint32_t scout);

    // The main entry: every frame (apply-to-all on, Ctrl not held) or the current one.
    void SetWindowLevel(int centre, int width) override;
    // The same with the Ctrl state given (the level-window tool, tests).
    void SetWindowLevelEx(int32_t centre, int32_t width, bool bCtrlHeld);
    void SetCurrentFrameWindowLevel(int32_t centre, int32_t width);
    void SetScoutWindowLevel(int32_t centre, int32_t width);
    void SetScoutWindowLevelAt(uint32_t scout, int32_t centre, int32_t width);
    void SetVOILUT(bool bEnable, uint32_t index);

    bool CanUndoWindowLevel();
    bool CanRedoWindowLevel();
    bool UndoWindowLevel();
    bool RedoWindowLevel();
    void OnApplyDefaultWindow();
    void OnUpdateApplyDefaultWindow(MCCmdUI& ui);

    // ---- selections (varlodicomdoc_selection.cpp) -------------------------------------------
    // Each works on the current frame, or on every display position's frame when the
    // selection switch is on and there is more than one position; none repaints.
    void SelectPolygon(int32_t count, QPoint* points);
    void AddPolygonToSelection(int32_t count, QPoint* points);
    void IntersectSelectionWithPolygon(int32_t count, QPoint* points);
    void SubtractPolygonFromSelection(int32_t count, QPoint* points);
    void SelectRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void AddRectangleToSelection(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void IntersectSelectionWithRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SubtractRectangleFromSelection(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SelectCircle(int32_t cx, int32_t cy, int32_t r);
    void AddCircleToSelection(int32_t cx, int32_t cy, int32_t r);
    void IntersectSelectionWithCircle(int32_t cx, int32_t cy, int32_t r);
    void SubtractCircleFromSelection(int32_t cx, int32_t cy, int32_t r);
    void SelectEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry);
    void AddEllipseToSelection(int32_t cx, int32_t cy, int32_t rx, int32_t ry);
    void IntersectSelectionWithEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry);
    void SubtractEllipseFromSelection(int32_t cx, int32_t cy, int32_t rx, int32_t ry);
    // Pixels within the wand tolerance of the seed: the part connected to it (wand) or all (colour).
    void SelectWandArea(int32_t x, int32_t y);
    void AddWandAreaToSelection(int32_t x, int32_t y);
    void IntersectSelectionWithWandArea(int32_t x, int32_t y);
    void SubtractWandAreaFromSelection(int32_t x, int32_t y);
    void SelectColorArea(int32_t x, int32_t y);
    void AddColorAreaToSelection(int32_t x, int32_t y);
    void IntersectSelectionWithColorArea(int32_t x, int32_t y);
    void SubtractColorAreaFromSelection(int32_t x, int32_t y);
    // Remembers a new-selection click of the wand or eyedropper (only when valid and on the image).
    void SetWandSeed(const QPoint& point, bool valid);
    // Stores the tolerance and redoes the remembered click on the current frame; refreshes.
    void SetWandTolerance(int32_t tolerance);

    void Deselect();
    void InvertSelection();
    // The dialogs first, then the By forms.
    void FeatherSelection();
    void ExpandSelection();
    void ContractSelection();
    void TraceSelectionContour();
    void SurroundSelection();
    void FeatherSelectionBy(int32_t n);
    void ExpandSelectionBy(int32_t n);
    void ContractSelectionBy(int32_t n);
    void TraceSelectionContourBy(int32_t n);
    void SurroundSelectionBy(int32_t n);
    void SelectSimilar();
    void GrowSelection();
    void SelectSmartSimilar();
    void SmartGrowSelection();
    void AddSelectionInterior();
    bool UndoSelection();
    bool RedoSelection();

    bool HasSelection();
    bool AnyFrameHasSelection();
    bool CanInvertSelection();
    bool CanUndoSelection();
    bool CanRedoSelection();

    void KeepSelection();
    void OnKeepSelection() { KeepSelection(); }
    void OnSeparateAndKeepSelections();
    void OnUpdateSelectionCommand(MCCmdUI& ui);
    int32_t GetKeptSelectionCount();
    int32_t GetKeptSelectionCountAt(uint32_t position);
    void SetKeptSelectionColor(int32_t index, uint32_t color);
    void RemoveKeptSelection(int32_t index);
    void ClearKeptSelections();
    // ---- palettes (varlodicomdoc_palettes.cpp) ----------------------------------------------
    // Applies a palette id to the current frame or, with "Apply Palettes To All" and more than
    // one frame, to every frame (hidden ones included); the colour-scheme pane is left alone.
    void SetPalette(int palette) override;
    // A built-in palette command (32877 + id), then the pane shows the id.
    void OnPaletteCommand(int palette);
    void OnCustomPalette(int id);
    void OnUpdatePaletteCommand(MCCmdUI& ui, int palette);
    void OnViewPalettes();
    void OnExtractPalette();
    void OnUpdateExtractPalette(MCCmdUI& ui);
    void OnViewPalette();
    // The current image has pixels and is grey (the palette commands' condition).
    bool HasGreyCurrentImage();
    // ---- histogram (dlghistogram.cpp) -------------------------------------------------------
    // Image > View Histogram: the histogram dialog over the current frame or its selection.
    void OnViewHistogram();

    // ---- fields, in declared order ----------------------------------------------------------
    int32_t m_nForegroundValue = -1;
    int32_t m_nBackgroundValue = -1;
    bool m_bProcessingToAll = false;
    bool m_bSelectionToAll = false;
    bool m_bAnnotationsToAll = false;
    bool m_bWindowToAll = true;
    bool m_bZoomToAll = true;
    int32_t m_nWandTolerance = 10;
    bool m_bSeedValid = false;
    int32_t m_nSeedTool = 0;
    QPoint m_ptSeed{0, 0};
    MCImageSet m_ImageSet;
    int32_t m_nJpegQuality = 96;
    bool m_bMailStore = false;
    bool m_bFromLocalStore = false;
    double m_dPixelSpacingRow = 1.0;
    double m_dPixelSpacingColumn = 1.0;
    double m_dSliceThickness = 0.5;
    // The window last shown by UpdateFrameStatus, in modality units.
    int32_t m_nStatusCenter = 0;
    int32_t m_nStatusWidth = 0;

private:
    void BuildFrameCommands();
    void BuildCineCommands();
    void BuildWindowCommands();
    void BuildSelectionCommands();
    // Every display position's frame, or the current one ((V): made visible first).
    template <typename F>
    void ForSelectionScope(bool visibleRule, F&& f);
    bool SelectionToAllFrames() const;
    enum class SimilarityKind { Wand, Color };
    void ApplySimilarity(SimilarityKind kind, int mode, int32_t x, int32_t y);
    enum class SimilarKind { Similar, Grow, SmartSimilar, SmartGrow };
    void ApplySimilar(SimilarKind kind);
    // After Keep and Separate: the view's Deselect (command 32935), or Deselect and a refresh.
    void DeselectThroughView();
    void BuildPaletteCommands();
    void ApplyPalette(int32_t palette, bool bGrayscaleCommand);
    // Makes the current position visible and returns it (0 for an empty set).
    uint32_t VisibleCurrent();
    void UpdateWandTolerance(uint32_t position);
    bool StoreAttachment(const QString& archivePath, const QString& ownPath);

    MCDocWindowLevel m_WindowLevel{m_ImageSet};
    std::vector<QImage> m_Thumbnails;   // 96 x 96, one per visible position
    bool m_bThumbnailList = false;
    MCCinePlayer* m_pCinePlayer = nullptr;   // child object
    int m_nCineSavedLayout = 0;
    bool m_bClosing = false;   // set once closing starts: the views may be going
    QString m_strStoreExtension;   // the document's own file type while an attachment is stored
};
