/*
 * Turns the dialog's texts into numbers, keeps them within the series and applies them to a copy
 * of the DICOMDIR. The estimates rest on the average file size: Fit and FilesThatFit turn memory
 * into a number of files, and the proposals and corrections derive steps and sizes from that. The
 * fields stay texts throughout and are read again at each use, so the order in which they are
 * written matters. The opened count feeds the memory figure, while the pruning step checks the
 * fields again itself before it removes images.
 */
#include "media/largedataset.h"

#include "media/dicomdir.h"

#include <algorithm>
#include <cmath>
#include <limits>

const char* const kLargeDatasetSelectFromTo = "Please select \"From\" and \"To\" files    ";
const char* const kLargeDatasetSelectCount = "Please select number of files    ";

namespace {

// A quarter of the range leaves room to add a position or a typed value to a capped result without
// wrapping.
constexpr int64_t kMaxValue = std::numeric_limits<int64_t>::max() / 4;

// Rounds up for a >= 0 and b > 0: 10 / 3 gives 4. Testing the remainder avoids the overflow that a
// + b - 1 could cause. b must not be 0, which is why the fitting counts never go below 1.
int64_t CeilDiv(int64_t a, int64_t b)
{
    return a / b + (a % b != 0 ? 1 : 0);
}

// Typed values reach 2^40 at most, but step x files must not wrap.
int64_t SaturatingMul(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r) || r > kMaxValue) return kMaxValue;
    return std::max(r, -kMaxValue);
}

QString Number(int64_t value)
{
    return QString::number(value);
}

// Writes value into text when it differs; true when it did.
bool Put(QString& text, int64_t value)
{
    // Compares the texts, not the numbers: "007" differs from "7" and would be rewritten.
    const QString next = Number(value);
    if (text == next) return false;
    text = next;
    return true;
}

QString& FieldText(MCLargeDatasetFields& fields, MCLargeDatasetField which)
{
    switch (which) {
    case MCLargeDatasetField::kFrom: return fields.from;
    case MCLargeDatasetField::kTo: return fields.to;
    case MCLargeDatasetField::kRangeStep: return fields.rangeStep;
    case MCLargeDatasetField::kSubSeriesSize: return fields.subSeriesSize;
    case MCLargeDatasetField::kSubSeriesStep: return fields.subSeriesStep;
    case MCLargeDatasetField::kSubsetStep: break;
    }
    return fields.subsetStep;
}

// The range step that fits a range of length files.
int64_t RangeStepFor(int64_t length, const MCLargeDatasetMemory& memory)
{
    // A reversed range counts as one file. With 100 files of which 30 fit, the step is 4, which
    // keeps 25; a step of 3 would keep 34 and exceed the memory.
    length = std::max<int64_t>(length, 1);
    return CeilDiv(length, memory.Fit(length));
}

// Keeps the images at first, first + step, ... within first .. first + count - 1 and deletes
// every other image of the series. One pass: removing them one by one from the front would
// take quadratic time on the series this dialog is for.
void KeepImages(CDicomDirSeries& series, int64_t first, int64_t count, int64_t step)
{
    step = std::max<int64_t>(step, 1);
    std::vector<CDicomDirImage*> kept;
    for (size_t i = 0; i < series.m_images.size(); ++i) {
        const int64_t pos = int64_t(i);
        // Comparing pos - first with count avoids forming first + count, and a count reaching past
        // the last image does no harm. First 2, count 7 and step 3 keep positions 2, 5 and 8.
        if (pos >= first && pos - first < count && (pos - first) % step == 0)
            kept.push_back(series.m_images[i]);
        else
            delete series.m_images[i];
    }
    // The old list still holds pointers to deleted images until this replaces it.
    series.m_images = std::move(kept);
    series.m_nTotalBytes = 0;   // as after any removal: counted again on demand
}

}  // namespace

int64_t MCLargeDatasetMemory::Fit(int64_t wanted) const
{
    const double average = AverageMB();
    // With 1000 MB available and 3 MB per file, 200 wanted files need 600 MB and are all granted;
    // 500 would need 1500 MB, so the result is 333.
    if (average <= 0.0 || availableMB > double(wanted) * average) return std::max<int64_t>(wanted, 1);
    const double fits = std::floor(availableMB / average);
    // The limit is tested while the number is still a double, because converting one beyond the
    // int64_t range is undefined.
    return std::max<int64_t>(1, fits >= double(kMaxValue) ? kMaxValue : int64_t(fits));
}

int64_t MCLargeDatasetMemory::FilesThatFit() const
{
    // Unlike Fit, this is not capped by a wanted number, so it can exceed the images of the
    // series; callers limit the product themselves.
    const double average = AverageMB();
    if (average <= 0.0) return std::max<int64_t>(images, 1);
    const double fits = std::floor(availableMB / average);
    return std::max<int64_t>(1, fits >= double(kMaxValue) ? kMaxValue : int64_t(fits));
}

int64_t LargeDatasetValue(const QString& text)
{
    // The same reading as a series number's.
    return SeriesNumberValue(text);
}

int64_t KeptOneInEvery(int64_t count, int64_t step)
{
    if (count <= 0) return 0;
    return step <= 1 ? count : CeilDiv(count, step);
}

void ProposeForSeries(MCLargeDatasetFields& fields, const MCLargeDatasetMemory& memory)
{
    const int64_t n = memory.images;
    // With 100 images of 2 MB and 100 MB available, fit is 50: the sub-series size becomes 50 and
    // the subset step 2, while the range step, quotient plus one, becomes 3.
    const int64_t fit = memory.Fit(n);
    const bool fits = memory.SeriesFits();
    fields.from = Number(0);
    fields.to = Number(n - 1);
    fields.rangeStep = Number(fits ? 1 : n / fit + 1);
    fields.subSeriesSize = Number(fits ? n : fit);
    fields.subsetStep = Number(CeilDiv(n, fit));
    fields.subSeriesStep = Number(1);
}

void ProposeForImage(MCLargeDatasetFields& fields, const MCLargeDatasetMemory& memory, int64_t position,
                     bool ctrl, bool shift, bool sameSeries)
{
    const int64_t n = memory.images;
    if (ctrl)
        fields.from = Number(position);
    else if (!sameSeries)
        fields.from = Number(0);
    if (shift)
        fields.to = Number(position);
    else if (!sameSeries)
        fields.to = Number(n - 1);
    // From and To must be settled before this, since the length is read back from their texts. A
    // Shift click in front of From makes it negative; it is then taken as 0 and the step becomes
    // 1.
    const int64_t length = LargeDatasetValue(fields.to) - LargeDatasetValue(fields.from) + 1;
    fields.rangeStep =
        Number(memory.SeriesFits() ? 1 : std::max<int64_t>(length, 0) / memory.Fit(n) + 1);
}

bool CorrectLargeDatasetField(MCLargeDatasetFields& fields, MCLargeDatasetField edited,
                              const MCLargeDatasetSelection& selection)
{
    const MCLargeDatasetMemory* memory = selection.memory;
    const bool seriesOnly = edited != MCLargeDatasetField::kRangeStep && edited != MCLargeDatasetField::kSubsetStep;
    // For an image item only the range step and the subset step are corrected; the other edits
    // keep what was typed.
    if (seriesOnly && !selection.seriesItem) return false;
    QString& text = FieldText(fields, edited);
    int64_t value = LargeDatasetValue(text);
    bool corrected = false;
    // Keeps value and text in step, so later checks and estimates see the corrected number. Put
    // stands first in the || because it must run even when an earlier correction has already set
    // the flag.
    auto set = [&](int64_t v) {
        value = v;
        corrected = Put(text, v) || corrected;
    };
    const int64_t n = memory ? memory->images : 0;

    switch (edited) {
    case MCLargeDatasetField::kFrom: {
        const int64_t to = LargeDatasetValue(fields.to);
        if (value < 0) set(0);
        // From may not pass To: 50 typed against a To of 20 becomes 20, a range of one file.
        if (value > to) set(to);
        if (selection.estimate && memory) fields.rangeStep = Number(RangeStepFor(to - value + 1, *memory));
        break;
    }
    case MCLargeDatasetField::kTo:
        // Only the upper end is corrected. A To below From stays as typed, and the estimate then
        // treats the range as one file.
        if (memory && value > n - 1) set(n - 1);
        if (selection.estimate && memory)
            fields.rangeStep = Number(RangeStepFor(value - LargeDatasetValue(fields.from) + 1, *memory));
        break;
    case MCLargeDatasetField::kRangeStep:
        if (value <= 0) set(1);
        if (memory && value > n) set(n);
        if (selection.estimate && memory) {
            // Here the step is given and To follows: from 10 with step 3 and room for 30 files,
            // the range may span 90 files and ends at 99, or at the last image if that comes
            // first.
            const int64_t widest = LargeDatasetValue(fields.from) + SaturatingMul(value, memory->FilesThatFit()) - 1;
            fields.to = Number(std::min(n - 1, widest));
        }
        break;
    case MCLargeDatasetField::kSubSeriesSize:
        if (value <= 0) {
            set(1);
        } else if (memory) {
            // Reached only for a positive size; a size just rewritten to 1 leaves the sub-series
            // step as it was.
            if (value > n) set(n);
            if (selection.estimate) fields.subSeriesStep = Number(RangeStepFor(value, *memory));
        }
        break;
    case MCLargeDatasetField::kSubSeriesStep: {
        const int64_t size = LargeDatasetValue(fields.subSeriesSize);
        if (value <= 0) set(1);
        // An empty or non-positive size would drag the step below 1.
        if (size >= 1 && value > size) set(size);
        // Step 2 with room for 30 files gives a size of 60, capped at the number of images.
        if (selection.estimate && memory)
            fields.subSeriesSize = Number(std::min(n, SaturatingMul(value, memory->FilesThatFit())));
        break;
    }
    case MCLargeDatasetField::kSubsetStep:
        if (value <= 0) set(1);
        // This case also runs for image items, for which the upper limit is not applied.
        if (selection.seriesItem && memory && value > n) set(n);
        break;
    }
    return corrected;
}

int64_t LargeDatasetOpenedCount(int method, const MCLargeDatasetFields& fields, int64_t images)
{
    switch (method) {
    case kLargeDatasetRange: {
        if (fields.from.isEmpty() || fields.to.isEmpty()) return 0;
        const int64_t from = LargeDatasetValue(fields.from);
        const int64_t to = LargeDatasetValue(fields.to);
        const int64_t step = LargeDatasetValue(fields.rangeStep);
        if (from < 0 || to - from + 1 <= 0 || step < 1) return 0;
        // To is cut to the last image first. From 5 to 20 with step 2 in 10 images leaves 5 files,
        // of which 5, 7 and 9 open. A From past the end makes the count zero or negative, which
        // yields 0.
        return KeptOneInEvery(std::min(to, images - 1) - from + 1, step);
    }
    case kLargeDatasetSubSeries: {
        if (fields.subSeriesSize.isEmpty()) return 0;
        const int64_t size = LargeDatasetValue(fields.subSeriesSize);
        if (size <= 0) return 0;
        // An empty step reads as 0 and so keeps the whole sub-series.
        return KeptOneInEvery(std::min(size, images), LargeDatasetValue(fields.subSeriesStep));
    }
    case kLargeDatasetSubset:
        if (fields.subsetStep.isEmpty()) return 0;
        return KeptOneInEvery(images, LargeDatasetValue(fields.subsetStep));
    default:
        return images;
    }
}

MCLargeDatasetRequired LargeDatasetRequired(int method, const MCLargeDatasetFields& fields,
                                            const MCLargeDatasetMemory& memory)
{
    MCLargeDatasetRequired result;
    // The series' full size stands for the early returns with a message and for methods without a
    // case of their own.
    result.mb = memory.seriesMB;
    switch (method) {
    case kLargeDatasetRange: {
        if (fields.from.isEmpty() || fields.to.isEmpty()) {
            result.message = QString::fromLatin1(kLargeDatasetSelectFromTo);
            return result;
        }
        const int64_t length = LargeDatasetValue(fields.to) - LargeDatasetValue(fields.from) + 1;
        if (LargeDatasetValue(fields.rangeStep) <= 0 || length <= 0) {
            result.zero = true;
            result.mb = 0.0;
            return result;
        }
        break;
    }
    case kLargeDatasetSubSeries:
        if (fields.subSeriesSize.isEmpty()) {
            result.message = QString::fromLatin1(kLargeDatasetSelectCount);
            return result;
        }
        break;
    case kLargeDatasetSubset:
        if (fields.subsetStep.isEmpty()) {
            result.message = QString::fromLatin1(kLargeDatasetSelectCount);
            return result;
        }
        break;
    default:
        return result;
    }
    // The files Open loads, counted as it counts them: a range of 10 files thinned by 3 opens
    // 4, not 10 / 3.
    result.mb = double(LargeDatasetOpenedCount(method, fields, memory.images)) * memory.AverageMB();
    return result;
}

MCLargeDatasetOpen PruneLargeDatasetCopy(const CDicomDir& source, size_t patient, size_t study, size_t series,
                                         int method, const MCLargeDatasetFields& fields, CDicomDir& copy,
                                         QString& message)
{
    message.clear();
    // Pruning starts before the values are checked, so after any result but kOpen the copy may be
    // whole or partly pruned and should not be used as the chosen series.
    copy.CopyFrom(source);
    if (patient >= copy.m_patients.size()) return MCLargeDatasetOpen::kNothing;
    CDicomDirPatient* p = copy.m_patients[patient];
    if (study >= p->m_studies.size()) return MCLargeDatasetOpen::kNothing;
    CDicomDirStudy* st = p->m_studies[study];
    if (series >= st->m_series.size() || st->m_series[series]->m_images.empty())
        return MCLargeDatasetOpen::kNothing;
    CDicomDirSeries* chosen = st->m_series[series];

    for (CDicomDirPatient* other : copy.m_patients)
        if (other != p) delete other;
    copy.m_patients.assign(1, p);
    // The old selection may point past the single patient that is left.
    if (copy.m_nSelPatient >= copy.m_patients.size()) copy.m_nSelPatient = copy.m_nSelStudy = copy.m_nSelSeries = 0;
    // Walks a snapshot of the list, so that removing a study cannot disturb the iteration; the
    // series below are handled alike.
    for (CDicomDirStudy* other : std::vector<CDicomDirStudy*>(p->m_studies))
        if (other != st) copy.RemoveStudy(other);
    for (CDicomDirSeries* other : std::vector<CDicomDirSeries*>(st->m_series))
        if (other != chosen) copy.RemoveSeries(other);

    const int64_t n = int64_t(chosen->m_images.size());
    switch (method) {
    case kLargeDatasetRange: {
        const int64_t from = LargeDatasetValue(fields.from);
        const int64_t to = LargeDatasetValue(fields.to);
        if (fields.from.isEmpty() || fields.to.isEmpty() || from < 0 || to - from + 1 <= 0) {
            message = QString::fromLatin1(kLargeDatasetSelectFromTo);
            return MCLargeDatasetOpen::kMessage;
        }
        const int64_t step = LargeDatasetValue(fields.rangeStep);
        if (step < 1) {
            message = QString::fromLatin1(kLargeDatasetSelectCount);
            return MCLargeDatasetOpen::kMessage;
        }
        // A range past the last image would open an empty series.
        if (from >= n) {
            message = QString::fromLatin1(kLargeDatasetSelectFromTo);
            return MCLargeDatasetOpen::kMessage;
        }
        KeepImages(*chosen, from, to - from + 1, step);
        break;
    }
    case kLargeDatasetSubSeries: {
        const int64_t size = LargeDatasetValue(fields.subSeriesSize);
        // A negative size (typed while an image item was selected) is as unusable as 0.
        if (fields.subSeriesSize.isEmpty() || size <= 0) {
            message = QString::fromLatin1(kLargeDatasetSelectCount);
            return MCLargeDatasetOpen::kMessage;
        }
        // 10 images with size 4 give 3 sub-series of 4, 4 and 2 images before thinning.
        const int64_t count = CeilDiv(n, size);
        // Empty copies: each is given its share below, so a series of n images never becomes
        // n / size full copies of itself first.
        std::vector<CDicomDirImage*> images = std::move(chosen->m_images);
        // A moved-from vector is valid but not guaranteed empty, and the copies made below must
        // start without images.
        chosen->m_images.clear();
        for (int64_t i = 1; i < count; ++i) {
            auto* part = new CDicomDirSeries(st, nullptr);
            part->CopyFrom(*chosen);
            st->AddSeries(part);
        }
        const int64_t step = std::max<int64_t>(LargeDatasetValue(fields.subSeriesStep), 1);
        for (size_t i = 0; i < st->m_series.size(); ++i) {
            CDicomDirSeries* part = st->m_series[i];
            const int64_t first = int64_t(i) * size;
            // Each part's step counts from its own first image: 10 images, size 4 and step 2 give
            // 0, 2, then 4, 6, then 8. Every image is either handed to a part or deleted, and its
            // slot is cleared.
            for (int64_t pos = first; pos < std::min(n, first + size); ++pos) {
                CDicomDirImage* image = images[size_t(pos)];
                images[size_t(pos)] = nullptr;
                if ((pos - first) % step == 0) {
                    // The image's back pointer has to follow it into the new series.
                    image->m_pSeries = part;
                    part->m_images.push_back(image);
                } else {
                    delete image;
                }
            }
            part->m_nTotalBytes = 0;
        }
        break;
    }
    case kLargeDatasetSubset:
        if (fields.subsetStep.isEmpty()) {
            message = QString::fromLatin1(kLargeDatasetSelectCount);
            return MCLargeDatasetOpen::kMessage;
        }
        // A step of 0 or less is raised to 1 by KeepImages, so the whole series stays.
        KeepImages(*chosen, 0, n, LargeDatasetValue(fields.subsetStep));
        break;
    default:
        break;
    }
    return MCLargeDatasetOpen::kOpen;
}
