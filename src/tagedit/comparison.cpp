/*
 * Turns two tag lists into paired rows and renders those rows as cell texts, cell colours or a
 * whole HTML page. MergeTagLists does the pairing for both the on-screen list and ComparisonHtml,
 * so the two show the same rows in the same order. ComparisonHtml appends fixed markup through Put
 * and data through PutCell, after escaping whatever came from a file or path. WriteComparisonHtml
 * builds the full page in memory before anything touches the disk. No state is kept between calls.
 */
#include "tagedit/comparison.h"

#include "dicom/dicomfile.h"
#include "platform/replacefile.h"

namespace {
constexpr uint32_t kUndefined = 0xFFFFFFFFu;

// The group fills the high 16 bits, so comparing two keys orders by group first and element
// second: (0008, 0018) becomes 0x00080018, below 0x00100010.
uint32_t TagKey(const CDicomTag* e) { return (uint32_t(e->GetGroup()) << 16) | e->GetElement(); }

// The report's line ends are CR LF whatever the platform writes for a line feed.
void Put(QByteArray& out, const char* text)
{
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') out += '\r';
        out += *p;
    }
}

void PutCell(QByteArray& out, const char* open, const QByteArray& text)
{
    Put(out, open);
    // The text goes in as it is, without escaping or line end conversion, so the caller must have
    // escaped it already.
    out += text;
    out += "</TD>";
}
}  // namespace

std::vector<MCCompareRow> MergeTagLists(const CDicomTagList* left, const CDicomTagList* right)
{
    std::vector<MCCompareRow> rows;
    const size_t nl = left ? left->size() : 0;
    const size_t nr = right ? right->size() : 0;
    size_t il = 0, ir = 0;
    while (il < nl || ir < nr) {
        // A list that has run out gives null, which the branches below read as "the other side
        // goes next".
        CDicomTag* l = il < nl ? (*left)[il] : nullptr;
        CDicomTag* r = ir < nr ? (*right)[ir] : nullptr;
        // Only one element is taken from each side, so a tag repeated within a list pairs up one
        // by one. Left {0008,0018; 0010,0010} with right {0010,0010} gives a left-only row, then a
        // shared one. An unsorted list would leave equal tags on separate rows.
        if (l && r && TagKey(l) == TagKey(r)) {
            rows.push_back({l, r});
            ++il;
            ++ir;
        } else if (l && (!r || TagKey(l) < TagKey(r))) {
            rows.push_back({l, nullptr});
            ++il;
        } else {
            rows.push_back({nullptr, r});
            ++ir;
        }
    }
    return rows;
}

QString CompareTagText(uint16_t group, uint16_t element) { return QString::asprintf("%04X, %04X", group, element); }

QString CompareLengthText(const CDicomTag& element)
{
    const uint32_t length = element.GetLength();
    return length == kUndefined ? QStringLiteral("FFFFFFFF") : QString::number(length);
}

QString CompareListValueText(const QString& text)
{
    // The dots count towards the limit: 8188 + 3 = 8191, so a text of 8192 characters comes out as
    // 8191 and one of exactly 8191 stays whole.
    return text.size() > 8191 ? text.left(8188) + QStringLiteral("...") : text;
}

MCCompareState CompareRowState(bool bothLoaded, const CDicomTag* left, const CDicomTag* right, bool equal)
{
    // This test comes first: with one file loaded, its rows would otherwise all be coloured as
    // missing from the other side.
    if (!bothLoaded) return MCCompareState::kUnpaired;
    if (left && right) return equal ? MCCompareState::kEqual : MCCompareState::kDiffer;
    if (left) return MCCompareState::kLeftOnly;
    if (right) return MCCompareState::kRightOnly;
    return MCCompareState::kUnpaired;
}

QColor CompareCellColor(MCCompareState state, int column)
{
    if (column == 0) return QColor(224, 224, 224);
    // Column 0 has already returned, so this means columns 1 and 2. For one-sided rows it decides
    // which half is tinted and which stays white.
    const bool leftColumn = column <= 2;
    switch (state) {
    case MCCompareState::kDiffer:
        return QColor(255, 192, 192);
    case MCCompareState::kLeftOnly:
        return leftColumn ? QColor(192, 255, 192) : QColor(Qt::white);
    case MCCompareState::kRightOnly:
        return leftColumn ? QColor(Qt::white) : QColor(192, 255, 255);
    default:
        return QColor(Qt::white);
    }
}

QByteArray HtmlCharacterReferences(const QString& text)
{
    if (text.isEmpty()) return QByteArrayLiteral("&nbsp;");
    QByteArray out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = text.at(i).unicode();
        uint32_t cp = unit;
        // A valid pair is joined and its second half skipped: D83D DE00 becomes 0x1F600 and is
        // written once, as 128512. The bound on i + 1 keeps a high half at the end of the text
        // from reading past it.
        if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            cp = QChar::surrogateToUcs4(unit, text.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            cp = 0xFFFD;   // a lone half of a pair names no character
        }
        out += "&#";
        out += QByteArray::number(cp);
        out += ';';
    }
    return out;
}

QByteArray HtmlEscaped(const QString& text)
{
    QByteArray out;
    // Going byte by byte is sound because the bytes of a multi-byte UTF-8 character are all 0x80
    // or above and cannot match the four ASCII cases.
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

QByteArray ComparisonHtml(const QString& leftPath, const QString& rightPath, CDicomFile& left, CDicomFile& right)
{
    QByteArray out;
    Put(out, "<HTML>\n<HEAD>\n<TITLE>File comparison</TITLE>\n");
    Put(out, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>\n");
    Put(out,
        "<STYLE type=\"text/css\">\n<!--\n\nTABLE{\n\tfont-family : Verdana;\n\tfont-weight : normal;\n"
        "\ttext-decoration : none;\n\tfont-size:90%;\n}\n-->\n</STYLE>\n");
    Put(out, "</HEAD>\n");
    Put(out, "\n<BODY bgcolor=\"#dedeff\">");
    Put(out, "\n<HR><H3 ALIGN=\"left\"><FONT face=\"Verdana\">Left File: ");
    out += HtmlEscaped(leftPath);
    Put(out, "</FONT></H3>");
    Put(out, "\n<H3 ALIGN=\"left\"><FONT face=\"Verdana\">Right File: ");
    out += HtmlEscaped(rightPath);
    Put(out, "</FONT></H3><HR><BR>");
    Put(out,
        "\n<TABLE BORDER=\"1\" bordercolor=\"#666666\" rules=\"rows,columns\" cellpadding=\"5\" cellspacing=\"0\">");
    Put(out, "\n<TBODY>");
    Put(out, "\n<TR bgcolor=\"#96aeff\">");
    for (const char* label : {"Group, Element", "Tag Description", "VR", "Length", "Value", "Length", "Value"}) {
        Put(out, "\n<TD ALIGN=\"center\"><B>");
        Put(out, label);
        Put(out, "</B></TD>");
    }
    Put(out, "\n</TR>");

    const QString leftCharset = left.GetSpecificCharacterSet();
    const QString rightCharset = right.GetSpecificCharacterSet();
    for (const MCCompareRow& row : MergeTagLists(&left.GetTagList(), &right.GetTagList())) {
        // A shared row takes its name and VR from the left element, since Any prefers that side.
        const CDicomTag* first = row.Any();
        Put(out, "\n<TR bgcolor=\"#ffffee\">");
        PutCell(out, "\n<TD>", QString::asprintf("%04X,%04X", first->GetGroup(), first->GetElement()).toLatin1());
        PutCell(out, "\n<TD>", HtmlEscaped(first->GetName()));
        PutCell(out, "\n<TD>", HtmlEscaped(first->GetVR()));
        // Writes the length and value cells of one side. Each side's text is decoded with its own
        // file's character set, as the two may differ.
        auto side = [&](const char* open, const CDicomTag* e, const QString& charset) {
            PutCell(out, open, CompareLengthText(*e).toLatin1());
            PutCell(out, open, HtmlCharacterReferences(e->GetValueText(charset)));
        };
        if (row.left && row.right) {
            const bool equal = CDicomFile::CompareTags(&left, row.left, &right, row.right);
            const char* open = equal ? "\n<TD>" : "\n<TD bgcolor=\"#ffdddd\">";
            side(open, row.left, leftCharset);
            side(open, row.right, rightCharset);
        } else if (row.left) {
            side("\n<TD bgcolor=\"#ddffdd\">", row.left, leftCharset);
            // Two filler cells stand for the absent side, so the row keeps its seven columns and
            // the values stay under their headings.
            Put(out, "\n<TD>&nbsp;</TD>\n<TD>&nbsp;</TD>");
        } else {
            Put(out, "\n<TD>&nbsp;</TD>\n<TD>&nbsp;</TD>");
            side("\n<TD bgcolor=\"#bbeeff\">", row.right, rightCharset);
        }
        Put(out, "\n</TR>");
    }
    Put(out, "\n</TBODY>\n</TABLE>\n<BR><BR>\n<BR><BR><HR><BR><BR>\n</BODY>\n</HTML>");
    return out;
}

bool WriteComparisonHtml(const QString& reportPath, const QString& leftPath, const QString& rightPath,
                         CDicomFile* left, CDicomFile* right)
{
    // Checked before the references are formed below; without both files nothing is written and an
    // existing report is untouched.
    if (!left || !right) return false;
    return WriteFileReplacing(reportPath, ComparisonHtml(leftPath, rightPath, *left, *right));
}
