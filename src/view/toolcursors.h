#pragma once
// The mouse-tool cursors: the program's 32 x 32 two-colour cursor pictures, drawn in code
// and kept by resource number, plus the system cursors the tools use.
#include <QCursor>
#include <QImage>

// Cursor ids: the positive values are the program's cursor resource numbers.
constexpr int kCursorWindowDefault = 0;   // leave the cursor to the window (unsetCursor)
constexpr int kCursorSystemArrow = -1;
constexpr int kCursorSystemCross = -2;

constexpr int kCursorStop = 138;
constexpr int kCursorSizeNWSE = 143;       // top-left to bottom-right
constexpr int kCursorEraser = 144;         // outline: over an annotation
constexpr int kCursorDynamicZoom = 168;
constexpr int kCursorCrossIntersect = 169;
constexpr int kCursorCrossAdd = 170;
constexpr int kCursorCrossSubtract = 171;
constexpr int kCursorZoomIn = 172;
constexpr int kCursorZoomOut = 173;
constexpr int kCursorLevelWindow = 175;
constexpr int kCursorPolygonSubtract = 176;
constexpr int kCursorPolygonIntersect = 177;
constexpr int kCursorPolygonAdd = 178;
constexpr int kCursorPolygon = 180;
constexpr int kCursorFreeHandIntersect = 181;
constexpr int kCursorFreeHandAdd = 182;
constexpr int kCursorFreeHandSubtract = 183;
constexpr int kCursorFreeHand = 184;
constexpr int kCursorWandIntersect = 185;
constexpr int kCursorWandAdd = 186;
constexpr int kCursorWandSubtract = 187;
constexpr int kCursorWand = 188;
constexpr int kCursorText = 189;
constexpr int kCursorColorPicker = 191;
constexpr int kCursorEyedropper = 192;
constexpr int kCursorEyedropperAdd = 193;
constexpr int kCursorEyedropperSubtract = 194;
constexpr int kCursorEyedropperIntersect = 195;
constexpr int kCursorCrop = 198;
constexpr int kCursorSizeNESW = 200;       // top-right to bottom-left
constexpr int kCursorSizeNS = 201;
constexpr int kCursorSizeWE = 202;
constexpr int kCursorPointingHand = 203;
constexpr int kCursorEraserFilled = 205;   // not over an annotation
constexpr int kCursorOpenHand = 218;
constexpr int kCursorZoomLimit = 379;
constexpr int kCursorPlaneCentre = 380;     // over an MPR plane centre

// The cursor for an id; the same id always gives the same QCursor (same pixmap cache key).
// An unknown id gives the system arrow.
QCursor VLToolCursor(int id);
// The 32 x 32 picture of a program cursor (null image for system ids and unknown numbers).
QImage VLToolCursorImage(int id);
// Hot spot of a program cursor in its picture.
QPoint VLToolCursorHotSpot(int id);
// Every program cursor number, ascending.
const int* VLToolCursorIds(int* count);
