#pragma once
// Every command id of the program in one place. A command id stays a number so that menus,
// toolbars, accelerators, the hand-over between copies and windows of every subsystem agree
// on it; the registry (commandregistry.h) gives each id its text, shortcut, icon and handlers.

namespace vlshell {
// Internal commands sent between windows.
constexpr int kCmdCancelTool = 31101;                // to views: abandon the running mouse operation
constexpr int kTimerSelectionAnimation = 31101;      // the main frame's 75 ms timer
constexpr int kCmdRefreshFrameToolbars = 31113;      // document to main frame after annotation changes
constexpr int kCmdOptionsChanged = 31114;            // to every view after General Options
constexpr int kCmdFileOpenFromRunningCopy = 31118;   // open the file handed over by a second start
constexpr int kCmdInfoBarSliderMoved = 31119;        // the information bar's slider moved (to its host)
constexpr int kCmdOpenSeriesInWorkingFolder = 31120; // Open Series dialog over the working folder

// Display toggles (View menu of the document menu).
constexpr int kCmdShowAnnotations = 32800;
constexpr int kCmdShowMeasurements = 32801;
constexpr int kCmdShowSelections = 32802;
constexpr int kCmdShowROIs = 32803;
constexpr int kCmdShowTextsAndArrows = 33738;
constexpr int kCmdShowOverlays = 33499;

// Selection commands of the document and its view.
constexpr int kCmdDeselect = 32935;
constexpr int kCmdKeepSelection = 32942;
constexpr int kCmdSeparateAndKeepSelections = 33523;
constexpr int kCmdSelectionToTextFile = 33276;

// Rulers, grid and palette of the child frame.
constexpr int kCmdRulers = 32804;
constexpr int kCmdGrid = 32805;
constexpr int kCmdHorizontalRuler = 32990;
constexpr int kCmdVerticalRuler = 32991;
constexpr int kCmdPaletteGrayscalePopup = 33432;
constexpr int kCmdHelpLevelWindow = 33540;
constexpr int kCmdPaletteGrayscale = 32877;
constexpr int kCmdCustomPaletteNotFound = 32891;
constexpr int kCmdCustomPaletteFirst = 37001;        // 37001 + k, handled by the document
constexpr int kCmdCustomPaletteLast = 37400;
constexpr int kCmdApplyPalettesToAll = 33658;

// Zoom.
constexpr int kCmdZoomActualSize = 32806;
constexpr int kCmdZoomFitOnScreen = 32832;
constexpr int kCmdZoomFitWidth = 33070;
constexpr int kCmdZoomFitHeight = 33071;
constexpr int kCmdZoomApplyToAll = 33576;
constexpr int kCmdZoomCombo = 32987;

// Zoom policy.
constexpr int kCmdZoomPolicyNone = 33052;
constexpr int kCmdZoomPolicyFitAlways = 33053;
constexpr int kCmdZoomPolicyEnlarge = 33054;
constexpr int kCmdZoomPolicyShrink = 33055;
constexpr int kCmdZoomPolicyKeep = 33057;

// Rotation.
constexpr int kCmdRotateLeft = 32855;
constexpr int kCmdRotateRight = 32856;
constexpr int kCmdFlipHorizontal = 32859;
constexpr int kCmdFlipVertical = 32860;

// Image processing without dialogs, Image>Mode and the geometry commands.
constexpr int kCmdRotate180 = 32857;
constexpr int kCmdRotateCustom = 32858;
constexpr int kCmdImageSize = 32861;
constexpr int kCmdCanvasSize = 32862;
constexpr int kCmdModeGrayscale = 32869;
constexpr int kCmdModeRGBColor = 32870;
constexpr int kCmdFilterBlur = 32923;
constexpr int kCmdFilterBlurMore = 32924;
constexpr int kCmdFilterSharpen = 32927;
constexpr int kCmdFilterSharpenMore = 32928;
constexpr int kCmdFilterLaplacian = 32930;
constexpr int kCmdFilterPrewitt = 32931;
constexpr int kCmdFilterSobel = 32932;
constexpr int kCmdFilterKirsch = 32933;
constexpr int kCmdCropToSelection = 32940;
constexpr int kCmdSelectionClear = 32941;
constexpr int kCmdImageCrop = 33033;
constexpr int kCmdEqualize = 33035;
constexpr int kCmdEqualizePerChannel = 33036;
constexpr int kCmdInvert = 33037;
constexpr int kCmdAutoLevels = 33039;
constexpr int kCmdFilterLaplacianEnhancement = 33075;
constexpr int kCmdFilterPrewittEnhancement = 33076;
constexpr int kCmdFilterSobelEnhancement = 33077;
constexpr int kCmdFilterKirschEnhancement = 33078;
constexpr int kCmdFilterGaussianBlur = 33096;
constexpr int kCmdFilterLaplacianOfGaussian = 33097;
constexpr int kCmdAutoContrast = 33099;
constexpr int kCmdFilterEnhanceFocus = 33548;

// Image processing with parameter dialogs.
constexpr int kCmdBrightnessContrast = 33040;
constexpr int kCmdHueSaturationValue = 33226;
constexpr int kCmdGammaCorrection = 33100;
constexpr int kCmdCurves = 33101;
constexpr int kCmdThreshold = 33038;
constexpr int kCmdModeDiscoloration = 33263;
constexpr int kCmdFilterSmoothing = 33073;
constexpr int kCmdFilterLocalAveraging = 32926;
constexpr int kCmdFilterUnsharpMask = 32929;
constexpr int kCmdFilterEdgeEnhancement = 33079;
constexpr int kCmdFilterMinMask = 32919;
constexpr int kCmdFilterMedianMask = 32920;
constexpr int kCmdFilterMaxMask = 32921;
constexpr int kCmdFilterDustAndScratches = 33074;
constexpr int kCmdFilterSubtraction = 33546;
constexpr int kCmdFilterSimpleMask = 33098;
constexpr int kCmdFilterCustomMask = 32922;

// Image > View Histogram.
constexpr int kCmdViewHistogram = 32852;

// Frames and cine.
constexpr int kCmdPreviousFrame = 32846;
constexpr int kCmdNextFrame = 32847;
constexpr int kCmdFirstFrame = 32848;
constexpr int kCmdLastFrame = 32849;
constexpr int kCmdFrameCombo = 33026;
constexpr int kCmdFullScreenFrameCombo = 33577;
constexpr int kCmdCinePlay = 32835;
constexpr int kCmdCineReverse = 32836;
constexpr int kCmdCineLoop = 32837;
constexpr int kCmdCineSweep = 32838;
constexpr int kCmdCineFastForward = 32839;
constexpr int kCmdCineRewind = 33690;
constexpr int kCmdCineOptions = 32809;
constexpr int kCmdCineOptionsSmall = 33683;          // the 4D view's small cine options
constexpr int kCmdShowHideFrames = 32842;
constexpr int kCmdSortFrames = 32840;
constexpr int kCmdInvertFrameOrder = 33456;
// Options > Pixel Spacing & Slice Thickness Setup (the document's calibration).
constexpr int kCmdPixelSpacingSetup = 32810;

// Mouse tools.
constexpr int kCmdToolPan = 32952;
constexpr int kCmdToolLevelWindow = 32953;
constexpr int kCmdToolAreaMove = 32954;
constexpr int kCmdToolEraseAnnotation = 32955;
constexpr int kCmdToolRectangle = 32959;
constexpr int kCmdToolPolygon = 32960;
constexpr int kCmdToolCircle = 32961;
constexpr int kCmdToolEllipse = 32962;
constexpr int kCmdToolMagicWand = 32963;
constexpr int kCmdToolColorPicker = 32964;
constexpr int kCmdToolEyedropper = 32965;
constexpr int kCmdToolAnnotationText = 32967;
constexpr int kCmdToolAnnotationArrow = 32968;
constexpr int kCmdToolMoveAnnotation = 32969;
constexpr int kCmdToolDistance = 32970;
constexpr int kCmdToolAngle = 32971;
constexpr int kCmdToolProfile = 32972;
constexpr int kCmdToolCrop = 32973;
constexpr int kCmdToolTransform = 32974;
constexpr int kCmdToolZoomInOut = 32976;
constexpr int kCmdToolZoomWindow = 32977;
constexpr int kCmdToolDynamicZoom = 32978;
constexpr int kCmdToolFreeHand = 33001;
constexpr int kCmdToolZoom = 33067;
constexpr int kCmdTransformFree = 32864;
constexpr int kCmdTransformSkew = 32865;
constexpr int kCmdTransformDistort = 32866;
constexpr int kCmdTransformPerspective = 32867;

// DICOMDIR navigation.
constexpr int kCmdViewDicomDir = 33484;
constexpr int kCmdFirstPatient = 33485;              // 33485..33496: patient, study, series x first..last
constexpr int kCmdLastSeries = 33496;

// Window menu and display mode.
constexpr int kCmdEditWindow = 33458;
constexpr int kCmdTileWindow = 33459;
constexpr int kCmdFullScreen = 33460;
constexpr int kCmdFirstWindow = 33864;
constexpr int kCmdPreviousWindow = 33865;
constexpr int kCmdNextWindow = 33866;
constexpr int kCmdLastWindow = 33867;
constexpr int kCmdWindowCloseAll = 32980;            // Window > Close All
constexpr int kCmdCloseAllOtherWindows = 33517;
constexpr int kCmdWindowList = 33524;
constexpr int kCmdMoreWindows = 33562;
constexpr int kCmdWindowArrange = 57649;
constexpr int kCmdWindowCascade = 57650;
constexpr int kCmdWindowTileHorz = 57651;
constexpr int kCmdWindowTileVert = 57652;            // Window > Tile Vertically
constexpr int kCmdCustomize = 35001;

// Secondary windows hosted by the main frame.
constexpr int kCmdViewLocalizer = 33870;
constexpr int kCmdViewExtraWindow1 = 33503;          // 33503..33506: extra windows 1..4
constexpr int kCmdViewExtraWindow4 = 33506;
constexpr int kCmdComparisonWindow = 33508;
constexpr int kCmdMultiSeriesViewer = 33664;
constexpr int kCmdOrthoMPRWindow = 33616;

// Options, utilities and launchers of the main frame.
constexpr int kCmdGeneralOptions = 32958;
constexpr int kCmdLevelWindowPresets = 33081;
constexpr int kCmdLevelWindowPresetFirst = 36000;    // 36000 + k
constexpr int kCmdLevelWindowPresetLast = 36400;
constexpr int kCmdExternalTools = 33257;
constexpr int kCmdExternalToolsNotConfigured = 33258;
constexpr int kCmdExternalToolFirst = 37500;         // 37500 + k
constexpr int kCmdExternalToolLast = 37900;
constexpr int kCmdRemoveCustomMasks = 33380;
constexpr int kCmdNetworkSetup = 33631;

// The four row-move buttons of the list dialogs (external tools, default annotations).
constexpr int kCmdMoveDown = 33290;
constexpr int kCmdMoveFirst = 33291;
constexpr int kCmdMoveUp = 33292;
constexpr int kCmdMoveLast = 33293;
constexpr int kCmdEditDicomFile = 33536;
constexpr int kCmdEditManyDicomFiles = 33728;
constexpr int kCmdChangeUIDs = 33726;
constexpr int kCmdUidGenerator = 33549;
constexpr int kCmdViewDictionary = 33555;

// Launchers of other subsystems' dialogs and the utility commands (launchercommands.h).
constexpr int kCmdSearchForFiles = 32997;
constexpr int kCmdSearchForTag = 33302;
constexpr int kCmdBatchAnonymize = 32789;
constexpr int kCmdBatchAnonymizeWithTemplate = 33413;
constexpr int kCmdBatchConvert = 32790;
constexpr int kCmdBatchConvertToAvi = 33731;
constexpr int kCmdBatchExportHeaders = 33311;
constexpr int kCmdBatchSaveFrames = 33400;
constexpr int kCmdAnonymizingOptions = 33032;
constexpr int kCmdCompareFiles = 33262;
constexpr int kCmdFileHexEditor = 33309;
constexpr int kCmdDicomHexViewer = 33372;
constexpr int kCmdMouseOptions = 33370;
constexpr int kCmdDefaultAnnotations = 33373;
constexpr int kCmdSystemInfo = 32982;
constexpr int kCmdEmptyClipboard = 33031;
constexpr int kCmdCalculator = 32957;
constexpr int kCmdContactByMail = 32983;
constexpr int kCmdOpenWebPage = 32984;

// File, edit and help.
constexpr int kCmdFileNew = 57600;
constexpr int kCmdFileOpen = 57601;                  // File > Open > Open File...
constexpr int kCmdFileClose = 57602;
constexpr int kCmdFileSave = 57603;
constexpr int kCmdFileSaveAs = 57604;
constexpr int kCmdFilePrintSetup = 57606;
constexpr int kCmdFilePrint = 57607;
constexpr int kCmdFilePrintPreview = 57609;
constexpr int kCmdRecentFile1 = 57616;               // first entry of the recent-file list
constexpr int kCmdEditCopy = 57634;
constexpr int kCmdEditUndo = 57643;
constexpr int kCmdEditRedo = 57644;
constexpr int kCmdAppAbout = 57664;                  // Help > About
constexpr int kCmdAppExit = 57665;                   // File > Exit
constexpr int kCmdHelpFinder = 57667;
constexpr int kCmdOpenSeries = 33265;                // File > Open > Open Series...
constexpr int kCmdOpenDicomDir = 33061;
constexpr int kCmdOpenDicomCd = 33388;
constexpr int kCmdQuickOpenDicomDir = 33389;
constexpr int kCmdOpenLargeDataset = 33572;
constexpr int kCmdOpenManySeries = 33609;
constexpr int kCmdSearchFolderForSeries = 33740;
constexpr int kCmdOpenByHeader = 33250;
constexpr int kCmdOpenFromInternet = 33043;
constexpr int kCmdNewDicomDir = 33356;                // File > New > DICOMDIR...
constexpr int kCmdDicomDirEditor = 33362;            // Utilities > DICOMDIR Editor...
constexpr int kCmdCreateDictionary = 33360;
constexpr int kCmdEditDictionary = 33361;
constexpr int kCmdLoadExternalDictionary = 33283;    // Options
constexpr int kCmdLoadDefaultDictionary = 33284;
constexpr int kCmdQueryLocalStore = 33646;
constexpr int kCmdQueryCStoreScp = 33554;
constexpr int kCmdSendToLocalStore = 33636;
constexpr int kCmdSendToCStoreScp = 33552;
constexpr int kCmdSendToDicomCdr = 33633;
constexpr int kCmdCopyAnnotatedImage = 33350;
// Picture exports, Save As Image and Copy Patient Data (src/export).
constexpr int kCmdFramesToBitmap = 32787;
constexpr int kCmdFramesToJpeg = 32785;
constexpr int kCmdFramesToTiff = 32786;
constexpr int kCmdFramesToPng = 33316;
constexpr int kCmdSelectedFramesToOtherFormats = 32782;
constexpr int kCmdFramesToJpeg2000 = 33304;
constexpr int kCmdFramesToJpeg2000Gray16 = 33691;
constexpr int kCmdExportHtml = 32783;
constexpr int kCmdExportHeaders = 33869;
constexpr int kCmdExportMovie = 32784;
constexpr int kCmdSaveAsImage = 33531;
constexpr int kCmdCopyPatientData = 33687;
// Headerless frame files and the VTK volume (src/export).
constexpr int kCmdFramesToTiff16 = 33697;
constexpr int kCmdFramesToRaw = 32788;
constexpr int kCmdFramesToBinary = 33436;
constexpr int kCmdVolumeForVtk = 33429;
// Sharing: the office document, the DICOM copies and the e-mail attachment (src/export).
constexpr int kCmdSendToWord = 32794;
constexpr int kCmdSendSelectionsToWord = 33428;
constexpr int kCmdSendToFolder = 33648;
constexpr int kCmdSaveSeriesInNewFolder = 33716;
constexpr int kCmdMergeToSingleDicomFile = 33718;
constexpr int kCmdSendMail = 57612;
constexpr int kCmdAnonymizeFile = 33315;
constexpr int kCmdAnonymizeHeader = 33314;
constexpr int kCmdAnonymizeAllHeaders = 33529;
constexpr int kCmdViewFileHeader = 32808;
constexpr int kCmdFileInfo = 32807;
constexpr int kCmdFileRevert = 32775;
constexpr int kCmdFileDelete = 32776;
constexpr int kCmdHeaderExternalViewer = 33440;
constexpr int kRecentFileCount = 6;

// Pane commands: each pane's id is the command that shows it.
constexpr int kPaneNavigation = 649;
constexpr int kPaneToolProperties = 650;
constexpr int kPaneDocuments = 651;
constexpr int kPaneDicomDir = 652;
constexpr int kPaneLevelWindow = 653;
constexpr int kPaneAnnotations = 654;
constexpr int kPaneTilesLayout = 656;
constexpr int kPaneColorScheme = 657;
constexpr int kPaneColors = 658;
constexpr int kPaneThumbnails = 659;
constexpr int kPaneDocumentList = 697;
constexpr int kPaneTransferredSeries = 1013;
constexpr int kPaneNetworkStatus = 1014;

// Annotations pane: handled by the document for the selected annotations.
constexpr int kCmdAnnotationColor = 33004;
constexpr int kCmdAnnotationBold = 33005;
constexpr int kCmdAnnotationItalic = 33006;
constexpr int kCmdAnnotationUnderline = 33007;
constexpr int kCmdAnnotationsApplyToAll = 33246;
constexpr int kCmdAnnotationUndo = 33247;
constexpr int kCmdAnnotationRedo = 33248;

// Menus and bars.
constexpr int kMenuNoDocument = 128;
constexpr int kMenuDicomDocument = 129;
constexpr int kStatusBarId = 59393;
}  // namespace vlshell
