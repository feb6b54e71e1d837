#pragma once
// File > Export > DICOM To Movie File (AVI): the "Export movie" sheet, then every included
// frame rendered with its annotations, made 24-bit at the frame-size page's size, written
// through MCAviWriter, and the movie opened with the desktop's program when asked.
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class CVarloDICOMDoc;
class MCBitmap;
class MCCmdUI;
class QUrl;

// What the sheet's pages hand over after OK.
struct MCMovieJob {
    double frameTime = 100;        // milliseconds
    bool showCodecs = true;        // ask for the compressor
    bool openAfterCreation = true;
    int colorMode = 0;             // 1: each frame's luminance
    QString path;                  // the movie
    std::vector<uint8_t> include;  // one flag per display position; empty: all
    int width = 0, height = 0;     // the frame-size page's size (0: the frame's own)
    int resample = 0;              // 0 nearest, 1 bilinear, 2 bicubic
};

// Opens the finished movie with the desktop's program (QDesktopServices::openUrl unless a
// test replaces it); false when that fails.
std::function<bool(const QUrl&)>& MovieOpener();

// The frame rule: 24 bits, resampled to width x height when its size differs (nearest for
// resample 0, bicubic for both interpolations), then its luminance when monochrome. False
// when the bitmap could not be converted.
bool PrepareMovieFrame(MCBitmap& bitmap, int width, int height, int resample, bool monochrome);

// The "Export movie" sheet; false after Cancel, else the job is filled.
bool RunExportMovieSheet(CVarloDICOMDoc& doc, MCMovieJob& job);
// Writes the job's movie and opens it when asked; true when the movie is complete. The frame
// time becomes the display header's and every file header's.
bool ExportMovie(CVarloDICOMDoc& doc, const MCMovieJob& job);

// Command 32784 and its enabling rule.
void OnExportMovie(CVarloDICOMDoc& doc);
void OnUpdateExportMovie(CVarloDICOMDoc& doc, MCCmdUI& ui);
void BuildMovieExportCommands(CVarloDICOMDoc& doc);
