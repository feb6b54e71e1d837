/*
 * Searches a folder for DICOM image files whose headers meet the given criteria and reports each
 * hit as a list row. Run normalizes the criteria and starts a Walk, whose Folder method recurses
 * through the folders and passes each file to File. There a file has to pass one test after
 * another, and the first failure drops it. The matchers upper-case the header's text but take the
 * criteria as they are, so NormalizeFields has to come first. Progress, rows and the stop request
 * pass through the callbacks and the flag of the MCFileSearch object.
 */
#include "media/filesearch.h"

#include "dicom/charset.h"
#include "dicom/dicomfile.h"
#include "frame/render.h"
#include "media/filenames.h"
#include "media/folderentries.h"

#include <cstdio>
#include <vector>

namespace {

// Changes a to z only and maps one code unit to one, so a text keeps its length and its other
// letters stay as they are.
char16_t UpperLetter(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

bool EqualIgnoringLetterCase(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (UpperLetter(a[i].unicode()) != UpperLetter(b[i].unicode()))
            return false;
    return true;
}

// Lets dates with different separators compare: "2024.01.31" and "2024-01-31" both become
// "20240131".
QString DigitsOnly(const QString& text)
{
    QString digits;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

// Year, month and day as one comparable number (further digits are ignored).
int DateKey(const QString& digits) { return digits.left(8).toInt(); }

// The element's value text under the file's character set, trimmed; false when absent.
bool ElementText(const CDicomHeader& header, uint16_t group, uint16_t element, QString& text)
{
    const CDicomTag* tag = header.FindTag(group, element);
    if (!tag)
        return false;
    text = TrimWhiteSpace(tag->GetValueText(header.GetSpecificCharacterSet()));
    return true;
}

// A lone "?" also counts as no criterion here, so it never reaches MatchWildcard as a demand for
// exactly one character.
bool IsWildcardOnly(const QString& criterion)
{
    return criterion.isEmpty() || criterion == QLatin1String("*") || criterion == QLatin1String("?");
}

bool NamesDicomDir(const QString& name) { return name.compare(QLatin1String("DICOMDIR"), Qt::CaseInsensitive) == 0; }

}  // namespace

QString UpperCaseLetters(const QString& text)
{
    QString upper = text;
    for (QChar& c : upper)
        c = QChar(UpperLetter(c.unicode()));
    return upper;
}

bool MatchWildcard(const QString& pattern, const QString& text)
{
    const qsizetype n = pattern.size();
    const qsizetype m = text.size();
    const bool star = pattern.contains(QLatin1Char('*'));
    const bool wild = star || pattern.contains(QLatin1Char('?'));
    // This comparison ignores the case of a to z, but the walk further down compares exactly. A
    // pattern with wildcards therefore needs pattern and text in the same case beforehand.
    const bool equal = EqualIgnoringLetterCase(pattern, text);
    if (!equal && !wild)
        return false;
    // Without a star each pattern character stands for exactly one text character, so the lengths
    // must agree.
    if (n != m && !star)
        return false;
    if (equal)
        return true;

    qsizetype i = 0;
    qsizetype k = 0;
    while (i < n && k < m) {
        const QChar p = pattern[i];
        if (p == u'*') {
            while (i < n && pattern[i] == u'*')
                ++i;
            if (i == n)
                return true;
            if (pattern[i] == u'?')
                continue;
            // After a star the text position jumps to the next place where the following literal
            // occurs. For "SM*TH" and "SMITH", k is 2 at the star; 'T' is found at 3, and 'H' then
            // matches at 4.
            const QChar c = pattern[i];
            if (text[k] != c) {
                const qsizetype found = text.indexOf(c, k + 1);
                if (found < 0)
                    return false;
                k = found;
            }
            ++i;
            ++k;
            continue;
        }
        if (p != u'?' && p != text[k])
            return false;
        ++i;
        ++k;
        if (i == n && k < m)
            return false;
    }
    if (m == 0) {
        for (QChar c : pattern)
            if (c != u'*' && c != u'?')
                return false;
    }
    // The text is used up here, and what remains of the pattern may only be stars, which can stand
    // for nothing: "DOE*" matches "DOE".
    for (; i < n; ++i)
        if (pattern[i] != u'*')
            return false;
    return true;
}

bool MatchDateRange(const QString& from, const QString& to, const QString& date)
{
    const QString d = DigitsOnly(date);
    const QString lo = DigitsOnly(from);
    const QString hi = DigitsOnly(to);
    // An empty bound leaves that side open, but a bound with 1 to 7 digits is incomplete and makes
    // every date fail, as does a file date with fewer than 8 digits.
    if (d.size() < 8 || (!lo.isEmpty() && lo.size() < 8) || (!hi.isEmpty() && hi.size() < 8))
        return false;
    // With the year first, the numbers sort like the dates: 20240131 is less than 20240201. Both
    // bounds are inclusive.
    const int key = DateKey(d);
    if (!lo.isEmpty() && key < DateKey(lo))
        return false;
    if (!hi.isEmpty() && key > DateKey(hi))
        return false;
    return true;
}

void MCSearchCriteria::NormalizeFields()
{
    // The loop goes over pointers so that the members themselves are changed. strPattern is not
    // among them.
    for (QString* text : {&strPatientName, &strPatientID, &strPhysicianName, &strStudyID, &strDateFrom, &strDateTo})
        *text = TrimWhiteSpace(UpperCaseLetters(*text));
}

bool MatchesFieldCriteria(const CDicomHeader& header, const MCSearchCriteria& c)
{
    // Holds a reference to the criterion and not a copy, so the table must not outlive c.
    struct Field {
        const QString& criterion;
        uint16_t group, element;
    };
    const Field fields[] = {{c.strPatientName, 0x0010, 0x0010},
                            {c.strPatientID, 0x0010, 0x0020},
                            {c.strPhysicianName, 0x0008, 0x1050},
                            {c.strStudyID, 0x0020, 0x0010}};
    // All criteria in use must hold, and a file lacking an element that is asked for fails. Unused
    // ones are skipped before the lookup, so a missing element does no harm there.
    for (const Field& f : fields) {
        if (IsWildcardOnly(f.criterion))
            continue;
        QString text;
        if (!ElementText(header, f.group, f.element, text)
            || !MatchWildcard(f.criterion, TrimWhiteSpace(UpperCaseLetters(text))))
            return false;
    }
    // With both bounds unused the date is not looked up, so files without a study date still pass.
    if (!IsWildcardOnly(c.strDateFrom) || !IsWildcardOnly(c.strDateTo)) {
        const QString from = IsWildcardOnly(c.strDateFrom) ? QString() : c.strDateFrom;
        const QString to = IsWildcardOnly(c.strDateTo) ? QString() : c.strDateTo;
        QString date;
        if (!ElementText(header, 0x0008, 0x0020, date) || !MatchDateRange(from, to, UpperCaseLetters(date)))
            return false;
    }
    return true;
}

bool MatchesTagCriteria(const CDicomHeader& header, const MCSearchCriteria& c, QString& value)
{
    value.clear();
    // A group or element of -1 means that no tag was chosen: the file passes and its value stays
    // empty.
    if (c.nGroup == -1 || c.nElement == -1)
        return true;
    if (!ElementText(header, uint16_t(c.nGroup), uint16_t(c.nElement), value))
        return false;
    // Only a copy is upper-cased for the comparison; value keeps its own case for the row. The
    // pattern is used as given, so its letters must already be upper case when it holds wildcards.
    return c.strPattern.isEmpty() || MatchWildcard(c.strPattern, UpperCaseLetters(value));
}

MCFileListRow MCFileSearch::MakeRow(const CDicomHeader& header, const QString& path, const QString& value)
{
    MCFileListRow row;
    row.strPatientName = header.GetPatientName();
    row.strStudyDate = header.GetStudyDate();
    row.strModality = header.GetModality();
    row.strStudyID = header.GetStudyID();
    row.strValue = value;
    row.strFrames = QString::number(header.m_nFrames);
    row.strPath = path;
    return row;
}

// Lives for one run. The visited folders are shared by all levels of the recursion and start out
// empty with the next run.
class MCFileSearch::Walk {
public:
    explicit Walk(MCFileSearch& search) : s(search) {}

    void Folder(const QString& folder, bool subFolders)
    {
        std::vector<MCFolderEntry> entries;
        if (!ListFolderEntries(folder, m_visited, entries))
            return;
        const QString base = AppendBackslash(folder);
        for (const MCFolderEntry& entry : entries) {
            if (entry.bFolder) {
                if (subFolders)
                    Folder(base + entry.name, true);
            } else {
                File(base, entry.name);
            }
            // Checked after each entry, including the return from a sub-folder, so a stop request
            // unwinds every level. The file in progress is finished first.
            if (Stopped())
                return;
        }
    }

private:
    // Without a flag the search cannot be stopped, and only the value 1 counts as a request.
    bool Stopped() const { return s.m_pStop && *s.m_pStop == 1; }

    void File(const QString& folder, const QString& name)
    {
        // Counts and reports the file before any test, so the number covers rejected files and
        // DICOMDIR as well.
        ++s.m_nExamined;
        if (s.onFile)
            s.onFile(folder, name, s.m_nExamined);
        if (NamesDicomDir(name))
            return;
        const QString path = folder + name;
        CDicomFile file;
        std::FILE* stream = OpenRegularFile(path);
        if (!stream)
            return;
        const bool read = file.ReadHeaderOnly(stream);
        // Closed before the result is looked at, so that the early return below cannot leave the
        // stream open.
        std::fclose(stream);
        if (!read)
            return;
        file.SetFilePath(path);
        file.DetectContentKind();
        if (file.m_nContentKind != kContentImage)
            return;
        // Declared outside the condition because the thumbnail step below takes its image from it.
        // The frame is fetched only after the criteria have passed, which spares that work for
        // files that do not match.
        CDicomFile frame;
        if (s.m_bThumbnails && !frame.OpenFirstFrame(path))
            return;
        if (s.m_criteria.bFields && !MatchesFieldCriteria(file, s.m_criteria))
            return;
        QString value;
        if (s.m_criteria.bTag && !MatchesTagCriteria(file, s.m_criteria, value))
            return;
        MCFileListRow row = MakeRow(file, path, value);
        if (s.m_bThumbnails) {
            MCImage* image = frame.GetDecodedFrame(0);
            // A first frame that does not decode keeps the file out of the list.
            if (!image || !CreateSquareThumbnail(row.thumbnail, &frame, image, s.m_nThumbnailSize))
                return;
        }
        // The row is a local object, so a receiver must copy what it wants to keep beyond the
        // call.
        if (s.onRow)
            s.onRow(row);
    }

    MCFileSearch& s;
    MCVisitedFolders m_visited;
};

// Works synchronously: the callbacks run inside this call, and the search is over when it returns.
// The criteria are normalized in place, so the caller's m_criteria stays changed. An unusable
// folder text leaves the count at 0.
void MCFileSearch::Run(const QString& folder, bool subFolders)
{
    m_nExamined = 0;
    m_criteria.NormalizeFields();
    if (folder.isEmpty() || folder == QLatin1String(".") || folder == QLatin1String(".."))
        return;
    Walk walk(*this);
    walk.Folder(folder, subFolders);
}
