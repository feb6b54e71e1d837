#pragma once
// The MDI document of one open image set: one DICOM file, one series or one
// picture. It holds the image set, the per-document switches and colours,
// owns which frame is current, plays cine, converts window/level between
// stored values and modality units, and fans refreshes out to every window
// that may show the document.
#include "app/base/mdidocument.h"
#include "document/cineplayer.h"
#include "document/imageset.h"
#include "document/windowlevel.h"
#include "frame/pixelmap.h"
#include "view/tilelayout.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class CDicomDir;
class CDicomFile;
class CDicomHeader;
class CVarloDICOMView;
class MCCmdUI;
class MCDlgWaitForDICOMDIR;
class MCAnnotationObject;
class MCEditableFrame;
class MCImage;
class MCRegion;
class QFile;
class QProgressDialog;
class QTimer;
class QPainter;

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
    // After the message that a DICOM object holds no image, its header in the File Header
    // view (modal, owned by the main window) when the program has one.
    static void ShowHeaderOfFileWithoutImage(const QString& path);
    // Loading: DICOM, then 16-bit TIFF, then any picture Qt reads, then JPEG 2000;
    // a DICOM file the image set refused with a message is not tried further.
    // Storing (only while the mail-store flag is set): the attachment at archivePath.
    void Serialize(bool bStoring, const QString& archivePath);
    // Saves only while the mail-store flag is set; always true.
    bool OnSaveDocument(const QString& path);
    // The save of the close question: every file of the document written back over itself with
    // its current headers and frames (each through a temporary file renamed over it, then read
    // back). False after one message naming the files that could not be written.
    bool DoFileSave() override;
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
    // The current frame as RenderAnnotatedFrame gives it (caller deletes), or null.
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
    // Empties the image set and the thumbnails, then updates the views.
    void ResetContents();
    bool IsCT();
    bool IsMR();
    bool IsUltrasound();

    // ---- probes, statistics and calibration (varlodicomdoc_stats.cpp) ------------------------
    // Values of a display position in modality units, through the rescale of the header of the
    // file that holds that position (values as stored for non-DICOM sets and without a rescale).
    // A position without an image gives 0 (the probes false).
    // The probes answer whether the image is a colour image; red, green and blue as read.
    bool ProbePixel(uint32_t position, int32_t x, int32_t y, int32_t& value, uint8_t& red, uint8_t& green,
                    uint8_t& blue);
    // A neighbourhood of the radius with a statistic (0 the pixel alone, 1 min, 2 mean, 3 median, 4 max).
    bool ProbePixelRGB(uint32_t position, int32_t x, int32_t y, int32_t radius, int statistic, int32_t& value,
                       uint8_t& red, uint8_t& green, uint8_t& blue);
    // Smallest / largest pixel value of the current frame (made visible first) or of a position.
    int32_t GetMinPixelValue();
    int32_t GetMaxPixelValue();
    int32_t GetMinPixelValueOfFrame(uint32_t position);
    int32_t GetMaxPixelValueOfFrame(uint32_t position);
    // Over the pixels a region selects (every pixel for none); the deviation is the population form.
    int32_t GetRegionMinimum(uint32_t position, const MCRegion* region);
    int32_t GetRegionMaximum(uint32_t position, const MCRegion* region);
    double GetRegionMean(uint32_t position, const MCRegion* region);
    double GetRegionStdDev(uint32_t position, const MCRegion* region);
    // The Windows colour a modality value shows under the frame's window and palette.
    uint32_t GetDisplayColor(int32_t value);
    uint32_t GetDisplayColorInFrame(uint32_t position, int32_t value);
    // Slice Thickness of the kept header (0.5 when absent); the document's own without DICOM data,
    // then false.
    bool GetSliceThickness(double& thickness);

    // Command 32810: the values the dialog opens with (horizontal = column spacing, vertical = row
    // spacing, thickness), and OK's write into every header or the document's own fields.
    struct SpacingSetup {
        double horizontal = 1.0;
        double vertical = 1.0;
        double thickness = 0.5;
    };
    SpacingSetup GetSpacingSetup();
    void ApplySpacingSetup(const SpacingSetup& values);
    void OnPixelSpacingSetup();
    void OnUpdatePixelSpacingSetup(MCCmdUI& ui);

    // ---- local store (localdb/ui/sendtolocalstore.cpp) --------------------------------------
    // Stores the document's series (and its localizer series) in the local store: rows, files
    // named by SOP Instance UID and the series folder's DICOMDIR. Reports every failure itself.
    void SendToLocalStore();
    // name: the folder-safe patient name N. True when the row was written.
    bool StorePatientRow(const QString& name, const QString& patientId, const QString& birthDate);
    bool StoreStudyRow(const QString& name, const QString& patientId);
    // False when the SERIES row (or its folders) could not be written; true once the files were
    // copied, also when the user stopped the copy.
    bool StoreSeries(const QString& name, const QString& patientId, const QString& studyUid,
                     const QString& seriesUid);
    // True when the localizer series was written or there is no localizer image.
    bool StoreLocalizerSeries(const QString& name, const QString& patientId, const QString& studyUid,
                              const QString& localizerSeriesUid);
    // A copy loop that pumps events holds the document open until it ends. A modified document
    // asks whether to save, unless it closes itself (OnCloseDocument: nothing left to save).
    bool CanCloseFrame() override
    {
        if (m_nCopyLoops != 0)
            return false;
        if (m_bClosing && !IsAskingToSave())
            return true;
        return SaveModified();
    }
    int m_nCopyLoops = 0;

    // ---- Change UIDs (batch/changeuids.cpp) -------------------------------------------------
    // Command 33726: after the dialog, a new SOP Instance UID for each file and one new study
    // and series UID for all files and the common header; the document is marked modified.
    void OnChangeUIDs();
    // Enabled for DICOM data or a series that did not come from the local store.
    void OnUpdateChangeUIDs(MCCmdUI& ui);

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
    // Makes a hidden current position give way to the first visible one and returns the current
    // position (0 for an empty set); a visible current position stays.
    uint32_t VisibleCurrent();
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
    // ---- annotations and measurements (varlodicomdoc_annotations.cpp) -----------------------
    // Counts of the current frame, of a display position's frame (0 out of range).
    int32_t GetAnnotationCount();
    int32_t GetAnnotationCountAt(uint32_t position);
    // The first annotation of the current frame with that id, or null.
    MCAnnotationObject* FindAnnotation(int32_t id);
    // Each adds a copy of the caller's object (which the caller keeps) to the current frame, or
    // to every display position's frame: texts when allFrames is set, the others when the
    // annotation switch is on. Copies on several frames share the object's id.
    void AddTextAnnotation(const MCAnnotationObject& annotation, bool allFrames);
    void AddArrowAnnotation(const MCAnnotationObject& annotation);
    void AddDistanceMeasurement(const MCAnnotationObject& annotation);
    void AddAngleMeasurement(const MCAnnotationObject& annotation);
    // The same on one given frame alone (an MPR tile's frame, a plane frame included), selected
    // there; a null frame adds nothing.
    void AddTextAnnotationToFrame(MCEditableFrame* frame, const MCAnnotationObject& annotation);
    void AddArrowAnnotationToFrame(MCEditableFrame* frame, const MCAnnotationObject& annotation);
    void AddDistanceMeasurementToFrame(MCEditableFrame* frame, const MCAnnotationObject& annotation);
    void AddAngleMeasurementToFrame(MCEditableFrame* frame, const MCAnnotationObject& annotation);
    // Makes the annotation the only selected one of the frame and takes over its style; on the
    // other frames its copies follow the switch. Null (or a null frame) deselects.
    void SelectAnnotation(MCEditableFrame* frame, MCAnnotationObject* annotation);
    // The cancel command's reselection: the first annotation of a kind on every frame.
    void SelectFirstAnnotationOfType(int32_t type);
    // These work on every frame with the switch on, else on the current one; each pushes a
    // history state per frame it changes.
    void ReplaceSelectedAnnotations(const MCAnnotationObject& edited);
    void DeleteAnnotation(int32_t id);
    void SetAnnotationFontFace(const QString& face) override;
    void SetAnnotationFontSize(int32_t size) override;
    void SetSelectedAnnotationOffset(int32_t x, int32_t y);
    void SetSelectedAnnotationEnds(QPoint p0, QPoint p1);
    void SetSelectedAngleVertices(QPoint p0, QPoint p1, QPoint p2);
    // What command 33004 reads of the last selected annotation: kept by value, as the object
    // itself may be freed with the redo states that hold it (id 0: none).
    struct CurrentAnnotation {
        int32_t id = 0;
        int32_t type = 0;
        uint32_t color = 0;
    };
    CurrentAnnotation m_CurrentAnnotation;

    // Commands of the Annotations pane and its toolbar. Each but the toggle ends with command
    // 31113 to the main window (the colour only after OK on a document with a current frame).
    // The toggle also drops every frame's redo states.
    void OnApplyAnnotationsToAll();
    void OnUpdateApplyAnnotationsToAll(MCCmdUI& ui);
    // By the current tool: the distance, angle or annotation colour, and the selected
    // annotations of the current frame alone.
    void OnAnnotationColor();
    // In place, no history state: bold flips the weight between 400 and 800 (any other weight
    // gives 400), italic and underline flip.
    void OnAnnotationBold();
    void OnAnnotationItalic();
    void OnAnnotationUnderline();
    void OnUpdateAnnotationBold(MCCmdUI& ui);
    void OnUpdateAnnotationItalic(MCCmdUI& ui);
    void OnUpdateAnnotationUnderline(MCCmdUI& ui);
    // Every frame of the scope steps; the current frame alone decides whether they are enabled.
    void OnUndoAnnotation();
    void OnRedoAnnotation();
    void OnUpdateUndoAnnotation(MCCmdUI& ui);
    void OnUpdateRedoAnnotation(MCCmdUI& ui);
    // ---- annotated frame rendering (annotatedframe.cpp) --------------------------------------
    // Position n's display bitmap as a new 24-bit picture of the image's size with the corner
    // texts and the current frame's overlays drawn in (caller deletes), or null. n is made
    // current for the call only; no view is refreshed.
    QImage* RenderAnnotatedFrame(uint32_t n);
    // The same with the corner texts drawn from cornerHeader (none when null) instead of the
    // header of the frame.
    QImage* RenderAnnotatedFrame(uint32_t n, const CDicomHeader* cornerHeader);
    // The current frame's kept-selection outlines, one pixel each, into the bitmap.
    void DrawSelectionsOnBitmap(QImage* bitmap);
    void DrawAnnotationTexts(QPainter* graphics);
    void DrawAnnotationArrows(QPainter* graphics);
    // The same for any frame of the document, such as a resliced plane.
    void DrawAnnotationTexts(QPainter* graphics, const MCEditableFrame* frame);
    void DrawAnnotationArrows(QPainter* graphics, const MCEditableFrame* frame);

    // ---- selection export and burn-in (overlays/selectionexport.cpp) -------------------------
    // Export To Text File (33276): the pixels of the current selection as a text listing.
    void OnExportSelectionToTextFile();
    // Write Annotations In Image (33736): the drawn annotations burnt into the current frame's
    // pixels, or every frame's with the processing switch on; each burn is one image undo step.
    void OnWriteAnnotationsInImage();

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

    // ---- frame order and file commands (varlodicomdoc_files.cpp) ----------------------------
    void OnShowHideFrames();
    void OnSortFrames();
    void OnInvertFrameOrder();
    void OnUpdateFrameOrder(MCCmdUI& ui);
    void OnFileRevert();
    // Reads the Shift key, then DeleteFiles.
    void OnFileDelete();
    // After our question: to the trash, or removed with bPermanently; the document closes
    // only when every file went, else the files left are named and it stays open.
    void DeleteFiles(bool bPermanently);
    // The files Delete removes: the document's path, or every file header's of a series.
    QStringList GetDeletableFiles() const;
    void OnFileInfo();
    // The text File Info shows; false (message shown) for a series without files.
    bool GetFileInfoText(QString& text);
    void OnCineOptions();
    // OK of Cine Options: the frame time of every header; with bUpdateHeader also its element.
    void ApplyCineOptions(double frameTime, bool bUpdateHeader);
    // ---- geometry (varlodicomdoc_geometry.cpp) ----------------------------------------------
    // Cuts the current frame, or every frame of a document with more than one display
    // position, to an inclusive rectangle in image pixels, with the overlay planes of the
    // headers, Rows and Columns and each frame's image history. Nothing in large-dataset mode
    // or for a rectangle whose top-left corner lies outside the current image.
    void CropFrames(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Rows and Columns of every file header from the current image's size (the stored size
    // of a data set whose frames were resized for their pixel aspect ratio).
    void UpdateHeadersImageSize();
    // One change of the frames' geometry: what it does to a file header (may be empty) and
    // the new image it makes of a frame's image (null when it cannot).
    struct MCGeometryEdit {
        std::function<void(CDicomHeader& header)> changeHeader;
        std::function<MCImage*(const MCImage& image)> changeImage;
        bool resetHistory = true;       // every-frame road: each frame's history starts again
        bool deselect = false;          // the selection goes first (always on the every-frame road)
        bool record = true;             // the history keeps the changed header elements
        bool recordOrientation = false; // ... Patient Orientation as well as the overlay planes
        // Whether the map below places the new pixels exactly, so that the patient position,
        // orientation and spacings follow it; otherwise they are removed.
        bool exactGeometry = true;
        // Where the change takes the pixels of a frame's image, for the annotations to follow;
        // without it they stay where they were.
        std::function<MCPixelMap(const MCImage& image, const MCImage& result)> pixelMap;
    };
    // The road every geometry command shares: the current frame of a one-position document,
    // else every display position (the processing switch set on); the headers changed, each
    // new image given to its frame with a history entry, Rows and Columns rewritten, the
    // views fitted again. Annotations that cannot follow the pixels are removed with a message.
    void ApplyGeometry(const MCGeometryEdit& edit);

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

public:
    // Frames decoded behind the first: handed to their frames as they come,
    // with a progress window whose Cancel stops the decoding (frames not
    // decoded are then decoded when reached).
    void StartFramesBehind();
    void TakeFramesBehind();

private:
    void BuildFrameCommands();
    void BuildCineCommands();
    void BuildWindowCommands();
    void BuildSelectionCommands();
    void BuildStatsCommands();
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
    void BuildAnnotationCommands();
    // Every display position's frame with the annotation switch on, else the current one.
    template <typename F>
    void ForAnnotationScope(F&& f);
    bool AnnotationsToAllFrames() const;
    void BuildFileCommands();
    // The live object m_CurrentAnnotation names: on the current frame, else the first copy on
    // any frame; null once no frame holds it.
    MCAnnotationObject* CurrentAnnotationObject();
    enum class AnnotationFlag { Bold, Italic, Underline };
    void ToggleAnnotationFlag(AnnotationFlag flag);
    void UpdateAnnotationFlag(MCCmdUI& ui, AnnotationFlag flag);
    void ApplyPalette(int32_t palette, bool bGrayscaleCommand);
    void UpdateWandTolerance(uint32_t position);
    bool StoreAttachment(const QString& archivePath, const QString& ownPath);

    MCDocWindowLevel m_WindowLevel{m_ImageSet};
    std::vector<QImage> m_Thumbnails;   // 96 x 96, one per visible position
    QTimer* m_pBehindTimer = nullptr;             // a child
    QPointer<QProgressDialog> m_pBehindProgress;  // non-modal, over the main window
    bool m_bThumbnailList = false;
    MCCinePlayer* m_pCinePlayer = nullptr;   // child object
    int m_nCineSavedLayout = 0;
    bool m_bClosing = false;   // set once closing starts: the views may be going
    QString m_strStoreExtension;   // the document's own file type while an attachment is stored
};

// The title a loaded series gives its document (empty when the set has no series).
QString SeriesTitle(const MCImageSet& set);
