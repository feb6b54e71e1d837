/*
 * Builds an HTML page from a data set and a list of pictures, and writes it with the pictures as
 * numbered JPEG files. The document command renders the frames into memory first, then the export
 * numbers the slots, writes the page and saves the pictures under the same numbers, so links and
 * file names agree. An empty slot has number 0 and gets neither a link nor a file. Anonymizing is
 * done on copies of elements or of the whole header, with optional hooks that another layer
 * installs in one shared global.
 */
#include "export/htmlreport.h"

#include "app/base/appmessages.h"
#include "app/base/profile.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomheader.h"
#include "document/varlodicomdoc.h"
#include "export/currentfolder.h"
#include "export/frameexport.h"
#include "export/headertext.h"
#include "export/savedialog.h"
#include "platform/pathparts.h"
#include "platform/replacefile.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

#include <QDir>
#include <new>

namespace {

// Shared by the whole program and empty until SetReportAnonymization runs, so each hook is tested
// for null before it is called.
MCReportAnonymization g_hooks;

// The page's pieces with "\n" as CR LF.
class MCPage {
public:
    MCPage& operator<<(const char* piece) { return Add(QByteArray(piece)); }
    MCPage& operator<<(const QString& text) { return Add(text.toUtf8()); }
    QByteArray Bytes() const { return m_bytes; }

private:
    // Works on the UTF-8 bytes, which cannot split a character, because a byte of value 0x0A
    // occurs in UTF-8 only as the line feed itself. Pieces must use a bare "\n"; one that already
    // holds "\r\n" would come out with two carriage returns.
    MCPage& Add(const QByteArray& piece)
    {
        for (const char c : piece) {
            if (c == '\n')
                m_bytes.append('\r');
            m_bytes.append(c);
        }
        return *this;
    }
    QByteArray m_bytes;
};

// One decimal character reference per code point, each closed by its semicolon (a reference
// without one is a parse error to strict readers); "&nbsp;" for nothing.
QString CharacterReferences(const QString& value)
{
    if (value.isEmpty())
        return QStringLiteral("&nbsp;");
    QString out;
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = value.at(i).unicode();
        char32_t cp = unit;
        // A valid pair is joined and its second half skipped: D83D DE00 becomes U+1F600, written
        // as &#128512;. The i + 1 < n test comes before the look at the next unit, so a high half
        // at the end of the text falls to the branch below.
        if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(value.at(i + 1).unicode())) {
            cp = QChar::surrogateToUcs4(unit, value.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            cp = 0xFFFD;   // half a pair names no character
        }
        // Plain letters and markup characters are treated alike: "A" becomes &#65; and "<" becomes
        // &#60;, so a value cannot open a tag and needs no HTML escaping by the caller.
        out += QStringLiteral("&#%1;").arg(uint(cp));
    }
    return out;
}

// The first top-level element of the pair as the export getter hands it out, its value
// trimmed display text.
QString ExportedValue(const CDicomHeader& header, uint16_t group, uint16_t element, const QString& charset)
{
    // Only the first match counts. If it cannot be copied the result is empty, with no search for
    // a later one, and the page then shows "&nbsp;" in its place.
    for (size_t i = 0; i < header.size(); ++i) {
        const CDicomTag* e = header[i];
        if (!e || e->m_nGroup != group || e->m_nElement != element)
            continue;
        CDicomTag* copy = nullptr;
        if (!header.GetTagForExport(i, copy, true) || !copy)
            return QString();
        const QString text = copy->GetValueText(charset).trimmed();
        // The getter hands over a new element that the caller must delete; the text is taken out
        // before that.
        delete copy;
        return text;
    }
    return QString();
}

QString FrameReference(const QString& name, int number)
{
    // For "scan" and 7 this gives "scan_files/scan_0007.jpg". The same string is the link in the
    // page and, behind the export folder, the path of the picture file, so changing the pattern
    // here changes both together.
    return QStringLiteral("%1_files/%1_%2.jpg").arg(name).arg(number, 4, 10, QLatin1Char('0'));
}

}  // namespace

void SetReportAnonymization(const MCReportAnonymization& hooks) { g_hooks = hooks; }
const MCReportAnonymization& ReportAnonymization() { return g_hooks; }

std::vector<int> HtmlReportFrameNumbers(const std::vector<QImage>& frames, bool continual)
{
    // For the slots picture, empty, picture the result is 1, 0, 2 when continual and 1, 0, 3
    // otherwise. The vector keeps one entry per slot so that it can be indexed in step with
    // frames.
    std::vector<int> numbers(frames.size(), 0);
    int written = 0;
    for (size_t k = 0; k < frames.size(); ++k)
        if (!frames[k].isNull()) {
            ++written;
            numbers[k] = continual ? written : int(k) + 1;
        }
    return numbers;
}

namespace {

// The page; without a header only its frame tables.
QByteArray ReportPage(const QString& name, const CDicomHeader* dataSet, const std::vector<MCHtmlFrameLink>& frames,
                      int cellPadding, bool anonymize)
{
    // The name goes into the page as markup text, so it is escaped here once for both the title
    // and the heading.
    const QString title = name.toHtmlEscaped();
    MCPage page;
    page << "<HTML>\n<HEAD>\n<TITLE>" << title << "</TITLE>\n"
         << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>\n"
         << "<STYLE type=\"text/css\">\n<!--\n\nTABLE{\n\tfont-family : Verdana;\n\tfont-weight : normal;\n"
            "\ttext-decoration : none;\n\tfont-size:90%;\n}\n-->\n</STYLE>\n"
         << "</HEAD>\n"
         << "\n<BODY bgcolor=\"#dedeff\">"
         << "\n<HR><H2 ALIGN=\"left\"><FONT face=\"Verdana\">File: " << title << "</FONT></H2>";
    if (dataSet) {
        const CDicomHeader& header = *dataSet;
        const QString charset = header.GetSpecificCharacterSet();
        // When anonymizing, these three lines use the same export getter as the table below; the
        // direct getters would print a patient name that the table shows as blank.
        const QString patient = anonymize ? ExportedValue(header, 0x0010, 0x0010, charset) : header.GetPatientName();
        const QString study = anonymize ? ExportedValue(header, 0x0020, 0x0010, charset) : header.GetStudyID();
        const QString date = anonymize ? ExportedValue(header, 0x0008, 0x0020, charset) : header.GetStudyDate();
        page << "<FONT face=\"Verdana\" size=\"+1\">"
             << "Patient Name: " << CharacterReferences(patient) << "<BR>\n"
             << "Study ID: " << CharacterReferences(study) << "<BR>\n"
             << "Study Date: " << CharacterReferences(date) << "<BR>\n"
             << "</FONT>" << "\n<HR><BR><BR>";

        page << "\n<TABLE width=\"90%\" BORDER=\"1\" bordercolor=\"#666666\" rules=\"rows,columns\" cellpadding=\"5\" "
                "cellspacing=\"0\">"
             << "\n<TBODY>" << "\n<TR bgcolor=\"#96aeff\">";
        for (const char* label : {"<B>Group, Element</B>", "<B>Tag Description</B>", "<B>VR</B>", "<B>Length</B>",
                                  "<B>Value</B>"})
            page << "\n<TD ALIGN=\"CENTER\">" << label << "</TD>";
        page << "\n</TR>";

        int row = 0;
        for (size_t i = 0; i < header.size(); ++i) {
            CDicomTag* copy = nullptr;
            // An element that yields no copy leaves no row, and row is not advanced, so the two
            // background colours still alternate from one written row to the next.
            if (!header.GetTagForExport(i, copy, anonymize) || !copy)
                continue;
            const std::unique_ptr<CDicomTag> element(copy);
            // An undefined length is a marker and not a size, so it is shown as FFFFFFFF; real
            // lengths are shown in decimal.
            const uint32_t length = element->GetLength();
            page << (row % 2 == 0 ? "\n<TR bgcolor=\"#e8e8e8\">" : "\n<TR bgcolor=\"#c8ffd2\">")
                 << "\n<TD>"
                 << QStringLiteral("%1,%2")
                        .arg(element->m_nGroup, 4, 16, QLatin1Char('0'))
                        .arg(element->m_nElement, 4, 16, QLatin1Char('0'))
                        .toUpper()
                 << "</TD>"
                 << "\n<TD>" << element->GetName().toHtmlEscaped() << "</TD>"
                 << "\n<TD>" << element->GetVR().toHtmlEscaped() << "</TD>"
                 << "\n<TD>"
                 << (length == CTagData::kUndefinedLength ? QStringLiteral("FFFFFFFF") : QString::number(length))
                 << "</TD>"
                 << "\n<TD>" << CharacterReferences(element->GetValueText(charset)) << "</TD>"
                 << "\n</TR>";
            ++row;
        }
        page << "\n</TBODY>" << "\n</TABLE>" << "\n<BR><BR>";
    }

    // Built once, since every frame table opens with the same tag; only the padding differs
    // between callers.
    const QString tableStart =
        QStringLiteral("\n<TABLE BORDER=\"1\" bordercolor=\"#666666\" rules=\"rows,columns\" cellpadding=\"%1\" "
                       "cellspacing=\"0\">")
            .arg(cellPadding);
    for (const MCHtmlFrameLink& frame : frames) {
        page << tableStart << "\n<TBODY>"
             << "\n<TR bgcolor=\"#96aeff\">" << "\n<TD ALIGN=\"CENTER\">"
             << QStringLiteral("Frame : %1").arg(frame.number, 4, 10, QLatin1Char('0')) << "\n</TD>" << "\n</TR>"
             << "\n<TR>" << "\n<TD ALIGN=\"CENTER\">"
             << QStringLiteral("<IMG SRC=\"%1\">").arg(frame.reference.toHtmlEscaped())
             << "\n</TD>" << "\n</TR>" << "\n</TBODY>" << "\n</TABLE>" << "\n<BR>";
    }
    page << "\n<BR><BR><HR><BR><BR>" << "\n</BODY>" << "\n</HTML>";
    return page.Bytes();
}

// The frame tables of the slots that hold a picture, linking their numbered files.
std::vector<MCHtmlFrameLink> NumberedLinks(const QString& name, const std::vector<int>& frameNumbers)
{
    // Slots numbered 0 are dropped here, so the page code can write a table for each link it gets.
    std::vector<MCHtmlFrameLink> links;
    for (const int number : frameNumbers)
        if (number > 0)
            links.push_back({number, FrameReference(name, number)});
    return links;
}

}  // namespace

QByteArray HtmlReportPage(const QString& name, const CDicomHeader& header, const std::vector<int>& frameNumbers,
                          bool anonymize)
{
    return ReportPage(name, &header, NumberedLinks(name, frameNumbers), 5, anonymize);
}

QByteArray HtmlReportPage(const QString& name, const CDicomHeader* header, const std::vector<MCHtmlFrameLink>& frames,
                          int cellPadding, bool anonymize)
{
    // The flag counts only with a header, as there are no values to blank without one.
    return ReportPage(name, header, frames, cellPadding, header && anonymize);
}

void ExportHtmlReport(const QString& folder, const QString& name, const CDicomHeader* header,
                      const std::vector<QImage>& frames, bool continual, bool anonymize, int quality)
{
    // File names are appended directly to this prefix, so it has to end with a separator.
    const QString base = WithTrailingSlash(folder);
    QDir().mkpath(base + name + QStringLiteral("_files"));
    const std::vector<int> numbers = HtmlReportFrameNumbers(frames, continual);
    // The page is written before the pictures, so when it fails no JPEG has been written yet.
    if (!WriteFileReplacing(base + name + QStringLiteral(".html"),
                            ReportPage(name, header, NumberedLinks(name, numbers), 5, header && anonymize))) {
        VLShowMessage(QStringLiteral("I cannot create file   "), MCMessageIcon::Error);
        return;
    }
    QByteArray jpeg;
    if (!FindEncoderClsid(QStringLiteral("image/jpeg"), jpeg))
        return;
    // numbers has an entry for each slot of frames, so the same k finds a picture and the number
    // its link already uses.
    for (size_t k = 0; k < frames.size(); ++k)
        if (numbers[k] > 0)
            SavePictureFile(frames[k], base + FrameReference(name, numbers[k]), jpeg, quality);
}

std::unique_ptr<CDicomFile> MakeAnonymizedHeaderCopy(const CDicomHeader& header)
{
    // The nothrow form turns a failed allocation of the object into a null result, which
    // RenderFrameForExport answers with an empty picture.
    std::unique_ptr<CDicomFile> copy(new (std::nothrow) CDicomFile(&header));
    if (!copy)
        return nullptr;
    CDicomTagList& elements = copy->GetTagList();
    for (size_t i = 0; i < elements.size(); ++i) {
        CDicomTag* blanked = nullptr;
        // The replacement is made from the element still in the list, so the old one may be
        // deleted only afterwards. The list then owns the new element.
        if (copy->GetTagForExport(i, blanked, true) && blanked) {
            delete elements[i];
            elements[i] = blanked;
        }
    }
    // Runs after the loop, so the installed rule sees the elements already replaced.
    if (g_hooks.blankCopy)
        g_hooks.blankCopy(elements);
    return copy;
}

QImage RenderFrameForExport(CVarloDICOMDoc& doc, uint32_t n, bool anonymize)
{
    const CDicomFile* header = doc.GetHeaderOfFrame(n);
    // Declared outside the if because the rendering below borrows its raw pointer; it has to live
    // until that call returns.
    std::unique_ptr<CDicomFile> anonymized;
    if (anonymize && header) {
        anonymized = MakeAnonymizedHeaderCopy(*header);
        if (!anonymized)
            return QImage();   // never the plain texts in an anonymized export
    }
    // The rendered picture belongs to this function. Returning *picture is cheap, since QImage
    // shares its pixel data between copies, and the unique_ptr then frees the original object.
    std::unique_ptr<QImage> picture(doc.RenderAnnotatedFrame(n, anonymized ? anonymized.get() : header));
    return picture ? *picture : QImage();
}

void ExportDocumentHtml(CVarloDICOMDoc& doc)
{
    const MCKeepCurrentFolder keep;
    QString proposed = GetExportBaseName(doc.GetPathName());
    if (proposed.isEmpty())
        proposed = QStringLiteral("Untitled.html");
    const QString start =
        AppShell().GetProfile().GetProfileString(QStringLiteral("Settings"), QStringLiteral("HTML Export Directory"));
    const QString initial = start.isEmpty() ? proposed : start + proposed;
    MCSaveDialog dialog(QStringLiteral("html"), initial,
                        MCFileDialogBase::kHideReadOnly | MCFileDialogBase::kOverwritePrompt,
                        QStringLiteral("HTML File (*.html)|*.html||"), UiShell().MainWindow());
    if (!start.isEmpty())
        dialog.m_strInitialDir = GetFolderPart(initial);
    if (dialog.DoModal() != IDOK)
        return;
    const QString chosen = dialog.GetPathName();
    const QString folder = GetFolderPart(chosen);
    const QString name = ChosenBaseName(chosen);
    // The page's single table comes from this header, whereas each picture takes its corner texts
    // from the header of its own frame. Without it nothing is written.
    const CDicomFile* header = doc.m_ImageSet.m_pCommonHeaderCopy;
    if (!header)
        return;
    if (g_hooks.criticalFieldsWarning)
        g_hooks.criticalFieldsWarning();
    {
        // The inner block ends the wait cursor's life before the burned-in warning is called.
        const MCWaitCursor wait;
        // All frames are held in memory until the export has finished, so memory use grows with
        // their number. One that cannot be rendered stays a null image and, with continual
        // numbering, leaves no gap in the file names.
        std::vector<QImage> frames(doc.m_ImageSet.GetFrameCount());
        for (uint32_t n = 0; n < frames.size(); ++n)
            frames[n] = RenderFrameForExport(doc, n, false);
        ExportHtmlReport(folder, name, header, frames, true, false, dialog.m_nCompression);
    }
    if (g_hooks.burnedInWarning)
        g_hooks.burnedInWarning(*header, name);
}
