/*
 * Builds an office text document in memory from a DICOM document or a plain image, saves it and
 * has it opened. The two command handlers make a fresh MCWordExport for each send; its constructor
 * picks the header or, failing that, the current image, and the Send methods return early when
 * neither exists. The Write methods append tables through one shared cursor, which must be moved
 * past a table before more is written. Finish saves the result in a private folder and passes its
 * path to the installed opener or the desktop.
 */
#include "export/wordexport.h"

#include "app/base/appmessages.h"
#include "app/base/commandregistry.h"
#include "app/base/appshell.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "document/annotatedframe.h"
#include "document/varlodicomdoc.h"
#include "export/privatefolder.h"
#include "frame/editableframe.h"
#include "frame/region.h"
#include "imaging/dib.h"
#include "imaging/mcbitmap.h"
#include "imaging/mcimage.h"
#include "pixeldata/usregion.h"
#include "ui/waitcursor.h"

#include <QDesktopServices>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextTable>
#include <QUrl>
#include <memory>

namespace {

// One opener for the whole process, created empty on the first call; while it is empty, Finish
// uses the desktop.
MCOfficeDocumentOpener& Opener()
{
    static MCOfficeDocumentOpener opener;
    return opener;
}

// Qt's ODF writer gives lengths in points at 72 per 96 pixels.
constexpr double kPictureWidthPoints = 320.0;
// Turns 320 points into about 426.67 pixels, which the writer turns back into 320 points.
constexpr double kPixelsPerPoint = 96.0 / 72.0;
constexpr qsizetype kMaxValueText = 8191;

QTextCharFormat Bold()
{
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    return format;
}

void SetCell(QTextTable* table, int row, int column, const QString& text, bool bold)
{
    QTextCursor at = table->cellAt(row, column).firstCursorPosition();
    at.insertText(text, bold ? Bold() : QTextCharFormat());
}

QTextTable* AddTable(QTextCursor& cursor, int rows, int columns)
{
    QTextTableFormat format;
    format.setBorder(1);
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    return cursor.insertTable(rows, columns, format);
}

// The writing continues below the table, after an empty paragraph.
void MovePast(QTextCursor& cursor, QTextTable* table)
{
    // insertTable leaves the cursor in the first cell, so without this step the next table would
    // be nested inside this one.
    cursor = table->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
    cursor.insertBlock();
}

void PageBreak(QTextCursor& cursor)
{
    QTextBlockFormat format;
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cursor.insertBlock(format);
}

}  // namespace

void SetOfficeDocumentOpener(MCOfficeDocumentOpener opener) { Opener() = std::move(opener); }

// Header and image are borrowed from the document, so doc must outlive this object; the
// QTextDocument is owned and deleted in the destructor.
MCWordExport::MCWordExport(CVarloDICOMDoc& doc) : m_doc(doc), m_pDocument(new QTextDocument)
{
    if (doc.m_ImageSet.m_bDicom || doc.m_ImageSet.m_bSeries)
        m_pHeader = doc.m_ImageSet.m_pCommonHeaderCopy;
    if (!m_pHeader)
        m_pImage = doc.GetCurrentImage();
}

MCWordExport::~MCWordExport() { delete m_pDocument; }

QString MCWordExport::SendDocument()
{
    if (!m_pHeader && !m_pImage)
        return QString();
    QTextCursor cursor(m_pDocument);
    if (m_pHeader) {
        WriteTagTable(cursor);
        PageBreak(cursor);
    }
    WriteImages(cursor);
    return Finish();
}

QString MCWordExport::SendSelections()
{
    if (!m_pHeader && !m_pImage)
        return QString();
    QTextCursor cursor(m_pDocument);
    // Clamped before the cast, as a count of -1 would become 4294967295 positions.
    const uint32_t count = uint32_t(std::max(0, m_doc.GetFrameCount()));
    for (uint32_t p = 0; p < count; ++p) {
        if (m_doc.GetKeptSelectionCountAt(p) <= 0)
            continue;
        if (m_pHeader)
            WritePictureTable(cursor, p, 1);
        WriteStatisticsTable(cursor, p);
        if (p + 1 < count)
            PageBreak(cursor);
    }
    return Finish();
}

// Row 0 holds the headings and tag i goes to row i + 1, so 10 tags need 11 rows. A null tag leaves
// its row blank, and the numbers of the later tags do not shift.
void MCWordExport::WriteTagTable(QTextCursor& cursor)
{
    const int n = int(m_pHeader->GetTagCount());
    QTextTable* table = AddTable(cursor, n + 1, 6);
    const char* const heads[] = {"#", "Tag", "Description", "VR", "Length", "Value"};
    for (int c = 0; c < 6; ++c) SetCell(table, 0, c, QLatin1String(heads[c]), true);
    for (int i = 0; i < n; ++i) {
        const CDicomTag* tag = m_pHeader->GetTagAt(size_t(i));
        if (!tag)
            continue;
        const int row = i + 2 - 1;
        SetCell(table, row, 0, QString::number(i + 1), true);
        SetCell(table, row, 1, QString::asprintf("%04X, %04X", tag->GetGroup(), tag->GetElement()), false);
        SetCell(table, row, 2, tag->GetName(), false);
        SetCell(table, row, 3, tag->GetVR(), false);
        const uint32_t length = tag->GetLength();
        // 0xFFFFFFFF is DICOM's mark for an undefined length, so it is shown in hex and not as the
        // number 4294967295.
        SetCell(table, row, 4, length == 0xFFFFFFFFu ? QStringLiteral("FFFFFFFF") : QString::number(length), false);
        QString value = tag->GetValueText(QString());
        if (value.size() > kMaxValueText)
            value.truncate(kMaxValueText);
        SetCell(table, row, 5, value, false);
    }
    MovePast(cursor, table);
}

void MCWordExport::WriteImages(QTextCursor& cursor)
{
    // Every display position: a series of single-frame files gets all its pictures.
    const uint32_t n = m_pHeader ? uint32_t(std::max(0, m_doc.GetFrameCount())) : 1;
    // Pairs first, then a lone last frame: n = 5 gives 0-1, 2-3 and 4. Comparing k + 1 with n
    // avoids n - 1, which would wrap round for n = 0.
    for (uint32_t k = 0; k + 1 < n; k += 2) WritePictureTable(cursor, k, 2);
    if (n % 2 == 1)
        WritePictureTable(cursor, n - 1, 1);
}

void MCWordExport::WritePictureTable(QTextCursor& cursor, uint32_t first, int columns)
{
    QTextTable* table = AddTable(cursor, 2, columns);
    for (int c = 0; c < columns; ++c) {
        const uint32_t position = first + uint32_t(c);
        // A frame that cannot be rendered leaves its cell empty.
        std::unique_ptr<MCBitmap> dib(RenderAnnotatedFrameDib(m_doc, position));
        const QImage picture = dib ? DibToQImage(dib->GetDib()) : QImage();
        if (!picture.isNull() && picture.width() > 0) {
            // The name links the stored resource to the image format, so it has to differ from
            // frame to frame.
            const QString name = QStringLiteral("frame%1.png").arg(position + 1);
            m_pDocument->addResource(QTextDocument::ImageResource, QUrl(name), picture);
            QTextImageFormat format;
            format.setName(name);
            const double rows = m_pHeader ? m_pHeader->m_nRows : picture.height();
            // A zero column count falls back to the picture's width, known to be above 0 here, so
            // the division below is defined. With 512 rows and 256 columns the height is 512 * 320
            // / 256 = 640 points.
            const double cols = m_pHeader && m_pHeader->m_nColumns ? m_pHeader->m_nColumns : picture.width();
            const float height = float(rows * kPictureWidthPoints / cols);
            format.setWidth(kPictureWidthPoints * kPixelsPerPoint);
            format.setHeight(double(height) * kPixelsPerPoint);
            table->cellAt(0, c).firstCursorPosition().insertImage(format);
        }
        SetCell(table, 1, c, QString::asprintf("Image %u:", position + 1), true);
    }
    MovePast(cursor, table);
}

// Multiplies a pixel count by the spacing in both directions: 200 pixels at 0.5 by 0.5 give 50.
// DICOM spacing is in millimetres, so the caller divides by 100 for square centimetres.
double MCWordExport::CellArea(int32_t pixels, bool ultrasound)
{
    (void)ultrasound;
    double row = 0.0, column = 0.0;
    bool have = false;
    if (!m_doc.m_ImageSet.m_bDicom && !m_doc.m_ImageSet.m_bSeries) {
        row = m_doc.m_dPixelSpacingRow;
        column = m_doc.m_dPixelSpacingColumn;
        have = true;
    } else if (const CDicomFile* h = m_pHeader ? m_pHeader : m_doc.GetCurrentHeader()) {
        have = h->GetPixelSpacing(row, column);
    }
    // A missing or zero spacing counts as 1, so the area then equals the pixel count instead of 0.
    if (!have || row == 0.0) row = 1.0;
    if (!have || column == 0.0) column = 1.0;
    return double(pixels) * row * column;
}

void MCWordExport::WriteStatisticsTable(QTextCursor& cursor, uint32_t p)
{
    const bool us = m_doc.IsUltrasound();
    const int k = m_doc.GetKeptSelectionCountAt(p);
    // Ultrasound drops the last heading, the volume, as no slice thickness is looked up for it.
    const int columns = us ? 8 : 9;
    QTextTable* table = AddTable(cursor, k + 1, columns);
    const char* const heads[] = {"ROI",        "Color",          "Voxels",          "Min Value",      "Max Value",
                                 "Mean Value", "Std. Deviation", "Area (cm\u00B2)", "Volume (cm\u00B3)"};
    for (int c = 0; c < columns; ++c) SetCell(table, 0, c, QString::fromUtf8(heads[c]), true);
    MCEditableFrame* frame = m_doc.GetFrameAt(p);
    if (!frame || !m_doc.GetImageAt(p)) {
        MovePast(cursor, table);
        return;
    }
    // Ultrasound area: the last region measured in centimetres.
    double deltaX = 0.0, deltaY = 0.0;
    if (us)
        if (const CDicomFile* h = m_doc.GetCurrentHeader())
            for (const MCUSRegion* r : h->m_USRegions.m_Regions)
                if (r && r->nPhysicalUnitsX == 3) {
                    deltaX = r->dPhysicalDeltaX;
                    deltaY = r->dPhysicalDeltaY;
                }
    double thickness = 0.0;
    // With two or more files the spacing between slices is preferred, and the document's slice
    // thickness is the fallback. A thickness of 0 leaves the volume column blank.
    if (!us && !(m_doc.m_ImageSet.m_nFileCount >= 2 && m_doc.m_ImageSet.GetSliceSpacing(thickness)))
        m_doc.GetSliceThickness(thickness);
    for (int s = 0; s < k; ++s) {
        const MCRegion* region = frame->GetKeptSelection(s);
        if (!region)
            continue;
        const int row = s + 1;
        const int32_t c = region->pixelCount;
        SetCell(table, row, 0, QString::number(s + 1), true);
        // Red sits in the lowest byte: 0x000000FF gives QColor(255, 0, 0).
        const uint32_t bgr = region->outlineColor;
        QTextTableCellFormat swatch;
        swatch.setBackground(QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)));
        table->cellAt(row, 1).setFormat(swatch);
        SetCell(table, row, 2, QString::number(c), false);
        SetCell(table, row, 3, QString::asprintf("%.2f", double(m_doc.GetRegionMinimum(p, region))), false);
        SetCell(table, row, 4, QString::asprintf("%.2f", double(m_doc.GetRegionMaximum(p, region))), false);
        SetCell(table, row, 5, QString::asprintf("%.2f", m_doc.GetRegionMean(p, region)), false);
        SetCell(table, row, 6, QString::asprintf("%.2f", m_doc.GetRegionStdDev(p, region)), false);
        if (us) {
            // The deltas are centimetres per pixel, so nothing is converted: 1000 pixels at 0.05
            // by 0.05 give 2.50. Without a matching region both are 0 and the cell stays blank.
            if (deltaX != 0.0 && deltaY != 0.0)
                SetCell(table, row, 7, QString::asprintf("%.2f", double(c) * deltaX * deltaY), false);
            continue;
        }
        const double area = CellArea(c, false);
        SetCell(table, row, 7, QString::asprintf("%.2f", area / 100.0), false);
        // Square millimetres times millimetres, over 1000 for cubic centimetres: an area of 50 at
        // a thickness of 5 gives 0.25.
        if (thickness != 0.0)
            SetCell(table, row, 8, QString::asprintf("%.2f", area * thickness / 1000.0), false);
    }
    MovePast(cursor, table);
}

QString MCWordExport::Finish()
{
    const QString folder = MakePrivateFolder(QStringLiteral("vlviewer-office"), true);
    QString title = m_doc.GetTitle();
    // An untitled document is named after the last part of its path, /data/scan.dcm giving
    // scan.dcm.
    if (title.isEmpty())
        title = m_doc.GetPathName().section(QLatin1Char('/'), -1);
    const QString path = folder.isEmpty() ? QString() : folder + SafeNameComponent(title) + QStringLiteral(".odt");
    bool ok = false;
    if (!path.isEmpty()) {
        QTextDocumentWriter writer(path, "odf");
        ok = writer.write(m_pDocument);
        if (ok)
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    if (ok) {
        const MCOfficeDocumentOpener& opener = Opener();
        ok = opener ? opener(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    // A missing folder, a failed write and a failed opening all end here, and the caller gets an
    // empty path.
    if (!ok) {
        VLShowMessage(QStringLiteral("MS Word failed to start!"), MCMessageIcon::None);
        return QString();
    }
    return path;
}

void BuildWordExportCommands(CVarloDICOMDoc& doc)
{
    // The handlers keep this pointer, so the document must live as long as the command map can
    // call them.
    CVarloDICOMDoc* d = &doc;
    MCCommandMap& map = doc.Commands();
    map.On(vlshell::kCmdSendToWord, [d] {
        const MCWaitCursor wait;
        MCWordExport(*d).SendDocument();
    });
    map.OnUpdate(vlshell::kCmdSendToWord,
                 [d](MCCmdUI& ui) { ui.Enable(!d->m_ImageSet.m_bLargeDataset && d->GetCurrentImage()); });
    map.On(vlshell::kCmdSendSelectionsToWord, [d] {
        const MCWaitCursor wait;
        MCWordExport(*d).SendSelections();
    });
    map.OnUpdate(vlshell::kCmdSendSelectionsToWord,
                 [d](MCCmdUI& ui) { ui.Enable(AppShell().m_bShowSelections && d->GetKeptSelectionCount() > 0); });
}
