#pragma once
// What the Open Large Dataset dialog proposes, corrects, estimates and opens, apart from its
// widgets: how many average files of a series fit into the available memory, the values
// proposed when a series or one of its images is chosen, the corrections of typed values, the
// memory the choice needs, and the pruned copy of the DICOMDIR that is opened.
#include <QString>
#include <cstddef>
#include <cstdint>

class CDicomDir;

extern const char* const kLargeDatasetSelectFromTo;   // "Please select \"From\" and \"To\" files    "
extern const char* const kLargeDatasetSelectCount;    // "Please select number of files    "

// The memory of one series with images: its decoded-size estimate and the memory available.
struct MCLargeDatasetMemory {
    int64_t images = 0;
    double seriesMB = 0.0;
    double availableMB = 0.0;

    double AverageMB() const { return images > 0 ? seriesMB / double(images) : 0.0; }
    bool SeriesFits() const { return availableMB > seriesMB; }
    // How many of `wanted` files fit: all of them when they fit (or nothing is known of their
    // size), else the available memory over the average file, truncated. Never below 1: the
    // callers divide by it, and one file is the least anything can open.
    int64_t Fit(int64_t wanted) const;
    // The available memory over the average file, truncated (the number of images when the
    // average is 0); never below 1, for the same reason.
    int64_t FilesThatFit() const;
};

enum MCLargeDatasetMethod : int {
    kLargeDatasetRange = 0,
    kLargeDatasetSubSeries = 1,
    kLargeDatasetSubset = 2,
    kLargeDatasetComplete = 3,
};

// The texts of the six edits, read as decimal integers (LargeDatasetValue).
struct MCLargeDatasetFields {
    QString from;
    QString to;
    QString rangeStep;
    QString subSeriesSize;
    QString subSeriesStep;
    QString subsetStep;

    bool operator==(const MCLargeDatasetFields&) const = default;
};

enum class MCLargeDatasetField { kFrom, kTo, kRangeStep, kSubSeriesSize, kSubSeriesStep, kSubsetStep };

// Optional blanks and sign, then the digits up to the first other character; 0 without digits.
int64_t LargeDatasetValue(const QString& text);

// Files left of count when one in every step is kept (positions 0, step, 2 step, ...); a step
// of 1 or less keeps them all.
int64_t KeptOneInEvery(int64_t count, int64_t step);

// A series item with images was chosen.
void ProposeForSeries(MCLargeDatasetFields& fields, const MCLargeDatasetMemory& memory);
// An image at position of that series was clicked, with Ctrl and Shift as held; sameSeries
// when the last image clicked before was of this series too (From and To are then kept unless
// Ctrl or Shift sets them).
void ProposeForImage(MCLargeDatasetFields& fields, const MCLargeDatasetMemory& memory, int64_t position,
                     bool ctrl, bool shift, bool sameSeries);

// Where a typed value is corrected.
struct MCLargeDatasetSelection {
    // The series of the selected item when it has images (its own for an image item); null
    // otherwise.
    const MCLargeDatasetMemory* memory = nullptr;
    bool seriesItem = false;   // a series item, not an image item
    bool estimate = false;     // "Calculate memory required" is on
};

// Corrects the fields after the user changed `edited`. True when the edited text itself was
// rewritten (the dialog then selects its whole text); other fields may change as well.
bool CorrectLargeDatasetField(MCLargeDatasetFields& fields, MCLargeDatasetField edited,
                              const MCLargeDatasetSelection& selection);

// The number of files of the series that Open loads (the first sub-series for method 1), out
// of a series of `images`; 0 when the values open nothing.
int64_t LargeDatasetOpenedCount(int method, const MCLargeDatasetFields& fields, int64_t images);

// The memory required figure of a method. A missing value gives its message (shown with the
// error icon) and leaves the series' size; a range that opens nothing gives the text "0".
struct MCLargeDatasetRequired {
    QString message;
    bool zero = false;
    double mb = 0.0;
};
MCLargeDatasetRequired LargeDatasetRequired(int method, const MCLargeDatasetFields& fields,
                                            const MCLargeDatasetMemory& memory);

enum class MCLargeDatasetOpen {
    kOpen,      // copy holds one patient, one study and the series to load first
    kNothing,   // the item leads to no series with images: end without a word
    kMessage,   // a value is missing or opens nothing: show the message
};

// Makes copy a copy of source pruned to the series (patient, study, series) and then to the
// files that method and fields choose. For method 1 the study holds one series per sub-series,
// the first one to be loaded.
MCLargeDatasetOpen PruneLargeDatasetCopy(const CDicomDir& source, size_t patient, size_t study, size_t series,
                                         int method, const MCLargeDatasetFields& fields, CDicomDir& copy,
                                         QString& message);
