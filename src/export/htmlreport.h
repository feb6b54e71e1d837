#pragma once
// The HTML report: a page with the patient lines, the table of a data set's top-level
// elements and the frames as JPEG files in a "<name>_files" folder beside it, and the
// document command File > Export > DICOM To Html File.
#include "dicom/dicomtag.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class CDicomFile;
class CDicomHeader;
class CVarloDICOMDoc;

// Writes folder + name + ".html" and the frame files folder + name + "_files/name_%04d.jpg"
// for the slots that hold a picture (a null QImage is an empty slot), at their own size and
// the JPEG quality. Frames are numbered 1, 2, ... in slot order when continual, else by
// slot + 1. With anonymize, every value of the page (the patient lines too) is taken through
// CDicomHeader::GetTagForExport, so a selected value shows as a blank. Without a header
// the page holds the frame tables alone; a page that cannot be written shows "I cannot create file   " and
// writes no frame file. The page is written to a temporary file and renamed over the target.
void ExportHtmlReport(const QString& folder, const QString& name, const CDicomHeader* header,
                      const std::vector<QImage>& frames, bool continual, bool anonymize, int quality);

// The page's text alone, with the image references it would hold for the given frame
// numbers (0 for an empty slot): what ExportHtmlReport writes.
QByteArray HtmlReportPage(const QString& name, const CDicomHeader& header, const std::vector<int>& frameNumbers,
                          bool anonymize);
// One frame table of a page: "Frame : %04d" of number over the picture at reference (relative
// to the page, '/' separated).
struct MCHtmlFrameLink {
    int number = 0;
    QString reference;
};
// The page with one frame table per link, the tables' cellpadding given (the batch pages use
// 3); without a header only the frame tables.
QByteArray HtmlReportPage(const QString& name, const CDicomHeader* header, const std::vector<MCHtmlFrameLink>& frames,
                          int cellPadding, bool anonymize);
// The frame numbers of the slots (0 for an empty one) by the numbering rule.
std::vector<int> HtmlReportFrameNumbers(const std::vector<QImage>& frames, bool continual);

// A copy of the header for drawing the corner texts of an anonymized export: every value
// the Anonymizing Options select is blank, as in the element table (and, once the
// anonymization layer has installed its rule, blanked by that rule wherever it occurs).
std::unique_ptr<CDicomFile> MakeAnonymizedHeaderCopy(const CDicomHeader& header);

// Display position n rendered like CVarloDICOMDoc::RenderAnnotatedFrame; with anonymize the
// corner texts come from MakeAnonymizedHeaderCopy of the frame's header. Null when nothing
// was rendered.
QImage RenderFrameForExport(CVarloDICOMDoc& doc, uint32_t n, bool anonymize);

// What the anonymization layer (which builds on this one) lends the report: its blanking
// rule over a copy's elements and its two warnings. Unset members do nothing.
struct MCReportAnonymization {
    void (*blankCopy)(CDicomTagList& elements) = nullptr;
    void (*criticalFieldsWarning)() = nullptr;
    // The burned-in warning over the header's top-level elements, naming name.
    void (*burnedInWarning)(const CDicomHeader& header, const QString& name) = nullptr;
};
void SetReportAnonymization(const MCReportAnonymization& hooks);
const MCReportAnonymization& ReportAnonymization();

// The handler of command 32783 on the document.
void ExportDocumentHtml(CVarloDICOMDoc& doc);
