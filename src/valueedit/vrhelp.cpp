// The help texts of the value representations, worded after the definitions of
// the DICOM standard's table of value representations.
#include "valueedit/dlgtagvalue.h"

#include <QStringList>

namespace {

// Shared by the LO, LT, PN, SH, ST and UT rows, so a change of wording here shows in six help
// texts. The rows keep a pointer to this array, not a copy, so it has to live as long as the table
// does.
const char kDefaultRepertoire[] = "Default Character Repertoire and/or as defined by (0008,0005).";
// The definition in the LT, ST and UT rows, which differ from one another only in heading and
// length limit. It permits the backslash because such an element holds a single value, while
// kStringDefinition forbids it as the separator of values, so the two texts cannot stand in for
// each other. The quoted backslash takes six characters in the source and comes out as three.
const char kTextDefinition[] =
    "A character string that may contain one or more paragraphs. It may contain the Graphic Character set "
    "and the Control Characters, CR, LF, FF, and ESC. It may be padded with trailing spaces, which may be "
    "ignored, but leading spaces are considered to be significant. Data Elements with this VR shall not be "
    "multi-valued and therefore character code 5CH (the BACKSLASH \"\\\" in ISO-IR 6) may be used.";
// The definition in the LO and SH rows. PN has the same backslash rule but spells it out in its
// own text, among the rules for name components, so a change to that sentence has to be made in
// both places.
const char kStringDefinition[] =
    "A character string that may be padded with leading and/or trailing spaces. The character code 5CH "
    "(the BACKSLASH \"\\\" in ISO-IR 6) shall not be present, as it is used as the delimiter between values "
    "in multiple valued data elements. The string shall not have Control Characters except for ESC.";

// One help text cut into the paragraphs that VRHelpText joins. The rows of kRows fill these fields
// by position and all are of the same type, so swapping two fields or two strings still compiles
// and merely puts a paragraph in the wrong place. The strings go through fromLatin1, so they must
// stay within Latin-1: a character stored as two UTF-8 bytes would show as two wrong characters.
struct HelpRow {
    // The lookup key, compared exactly and with case; it is not printed, which is why the heading
    // repeats it.
    const char* vr;
    const char* heading;
    // May hold line breaks of its own, written as \r\n to match the separator used between
    // paragraphs; the AS row, for instance, puts its example on a second line this way.
    const char* definition;
    const char* repertoire;
    // A finished line with its "Length: " prefix, printed as it stands. It is display text only:
    // VRHelpText checks no value against the limit named in it.
    const char* length;
    // Null when the row has no note; the note paragraph and the blank line before it are then both
    // left out. It is the one field tested for null, so the others must be filled in. Only DA has
    // a note.
    const char* note;
};

// The representations whose help follows the common pattern of heading, definition, repertoire and
// length. The search runs from the top and stops at the first match, so a code belongs here once,
// and not also in the fixed list of VRHelpText, where it would never be reached. The order of the
// rows has no other effect.
const HelpRow kRows[] = {
    {"AE", "AE Application Entity",
     "A string of characters that identifies an Application Entity with leading and trailing spaces (20H) "
     "being non-significant. A value consisting solely of spaces shall not be used.",
     "Default Character Repertoire excluding character code 5CH (the BACKSLASH \"\\\" in ISO-IR 6), and "
     "control characters LF, FF, CR and ESC.",
     "Length: 16 bytes maximum", nullptr},
    {"AS", "AS Age String",
     "A string of characters with one of the following formats -- nnnD, nnnW, nnnM, nnnY; where nnn shall "
     "contain the number of days for D, weeks for W, months for M, or years for Y.\r\nExample: \"018M\" "
     "would represent an age of 18 months.",
     "\"0\"-\"9\", \"D\", \"W\", \"M\", \"Y\" of Default Character Repertoire.", "Length: 4 bytes fixed", nullptr},
    {"CS", "CS Code String",
     "A string of characters with leading or trailing spaces (20H) being non-significant.",
     "Uppercase characters, \"0\"-\"9\", the SPACE character, and underscore \"_\", of the Default "
     "Character Repertoire.",
     "Length: 16 bytes maximum", nullptr},
    {"DA", "DA Date",
     "A string of characters of the format YYYYMMDD; where YYYY shall contain year, MM shall contain the "
     "month, and DD shall contain the day, interpreted as a date of the Gregorian calendar system.\r\n"
     "Example: \"19930822\" would represent August 22, 1993.",
     "\"0\"-\"9\" of Default Character Repertoire.", "Length: 8 bytes fixed",
     "Note: The ACR-NEMA Standard 300 (predecessor to DICOM) supported a string of characters of the "
     "format YYYY.MM.DD for this VR. Use of this format is not compliant."},
    {"DS", "DS Decimal String",
     "A string of characters representing either a fixed point number or a floating point number. A fixed "
     "point number shall contain only the characters 0-9 with an optional leading \"+\" or \"-\" and an "
     "optional \".\" to mark the decimal point. A floating point number shall be conveyed as defined in "
     "ANSI X3.9, with an \"E\" or \"e\" to indicate the start of the exponent. Decimal Strings may be padded "
     "with leading or trailing spaces. Embedded spaces are not allowed.",
     "\"0\"-\"9\", \"+\", \"-\", \"E\", \"e\", \".\" and the SPACE character of Default Character Repertoire.",
     "Length: 16 bytes maximum", nullptr},
    {"DT", "DT Date Time",
     "A concatenated date-time character string in the format:\r\nYYYYMMDDHHMMSS.FFFFFF&ZZXX\r\nThe "
     "components of this string, from left to right, are YYYY = Year, MM = Month, DD = Day, HH = Hour "
     "(range \"00\" - \"23\"), MM = Minute (range \"00\" - \"59\"), SS = Second (range \"00\" - \"60\"). "
     "FFFFFF = Fractional Second contains a fractional part of a second as small as 1 millionth of a "
     "second (range \"000000\" - \"999999\"). &ZZXX is an optional suffix for offset from Coordinated "
     "Universal Time (UTC), where & = \"+\" or \"-\", and ZZ = Hours and XX = Minutes of offset. The year, "
     "month, and day shall be interpreted as a date of the Gregorian calendar system. A 24-hour clock is "
     "used. Midnight shall be represented by only \"0000\" since \"2400\" would violate the hour range. "
     "The Fractional Second component, if present, shall contain 1 to 6 digits.",
     "\"0\"-\"9\", \"+\", \"-\", \".\" and the SPACE character of Default Character Repertoire.",
     "Length: 26 bytes maximum", nullptr},
    {"IS", "IS Integer String",
     "A string of characters representing an Integer in base-10 (decimal), shall contain only the "
     "characters 0 - 9, with an optional leading \"+\" or \"-\". It may be padded with leading and/or "
     "trailing spaces. Embedded spaces are not allowed.\r\nThe integer, n, represented shall be in the "
     "range: -2^31 <= n <= (2^31 - 1).",
     "\"0\"-\"9\", \"+\", \"-\" and the SPACE character of Default Character Repertoire.",
     "Length: 12 bytes maximum", nullptr},
    {"LO", "LO Long String", kStringDefinition, kDefaultRepertoire, "Length: 64 chars maximum", nullptr},
    {"LT", "LT Long Text", kTextDefinition, kDefaultRepertoire, "Length: 10240 chars maximum", nullptr},
    {"PN", "PN Person Name",
     "A character string encoded using a 5 component convention. The character code 5CH (the BACKSLASH "
     "\"\\\" in ISO-IR 6) shall not be present, as it is used as the delimiter between values in multiple "
     "valued data elements. The string may be padded with trailing spaces. For human use, the five "
     "components in their order of occurrence are: family name complex, given name complex, middle name, "
     "name prefix, name suffix. Any of the five components may be an empty string. The component "
     "delimiter shall be the caret \"^\" character (5EH). Delimiters are required for interior null "
     "components. Trailing null components and their delimiters may be omitted.\r\nExample: "
     "\"Adams^John Robert Quincy^^Rev.^B.A. M.Div.\"",
     kDefaultRepertoire, "Length: 64 chars maximum per component group", nullptr},
    {"SH", "SH Short String", kStringDefinition, kDefaultRepertoire, "Length: 16 chars maximum", nullptr},
    {"ST", "ST Short Text", kTextDefinition, kDefaultRepertoire, "Length: 1024 chars maximum", nullptr},
    {"TM", "TM Time",
     "A string of characters of the format HHMMSS.FFFFFF; where HH contains hours (range \"00\" - \"23\"), "
     "MM contains minutes (range \"00\" - \"59\"), SS contains seconds (range \"00\" - \"60\"), and FFFFFF "
     "contains a fractional part of a second as small as 1 millionth of a second (range \"000000\" - "
     "\"999999\"). A 24-hour clock is used. Midnight shall be represented by only \"0000\" since \"2400\" "
     "would violate the hour range. The string may be padded with trailing spaces. Leading and embedded "
     "spaces are not allowed.\r\nExamples: \"070907.0705 \" represents a time of 7 hours, 9 minutes and "
     "7.0705 seconds; \"1010\" represents a time of 10 hours, and 10 minutes.",
     "\"0\"-\"9\", \".\" and the SPACE character of Default Character Repertoire.",
     "Length: 16 bytes maximum", nullptr},
    {"UI", "UI Unique Identifier (UID)",
     "A character string containing a UID that is used to uniquely identify a wide variety of items. The "
     "UID is a series of numeric components separated by the period \".\" character. If a Value Field "
     "containing one or more UIDs is an odd number of bytes in length, the Value Field shall be padded "
     "with a single trailing NULL (00H) character to ensure that the Value Field is an even number of "
     "bytes in length.",
     "\"0\"-\"9\", \".\" of Default Character Repertoire.", "Length: 64 bytes maximum", nullptr},
    {"UR", "UR Universal Resource Identifier or Universal Resource Locator (URI/URL)",
     "A string of characters that identifies a URI or a URL as defined in RFC 3986. Leading spaces are not "
     "allowed. Trailing spaces shall be ignored. Data Elements with this VR shall not be multi-valued.",
     "The subset of the Default Character Repertoire required for the URI as defined in RFC 3986, plus the "
     "space (20H) character permitted only as trailing padding.",
     "Length: 2^32-2 bytes maximum", nullptr},
    {"UT", "UT Unlimited Text", kTextDefinition, kDefaultRepertoire, "Length: 2^32-2 chars maximum", nullptr},
};

}  // namespace

// Looks the code up in kRows, where the text is put together from paragraphs, and then in the
// fixed list, where it is stored complete. Both kinds use \r\n line ends and finish with one, so
// the caller gets the same shape from either. The match is exact: "DA" finds its text, while "da"
// or "DA " with a trailing space finds none.
QString VRHelpText(const QString& vr)
{
    // A linear search is enough for sixteen rows, and the loop variable is a reference, so no row
    // is copied.
    for (const HelpRow& row : kRows) {
        if (vr != QLatin1String(row.vr))
            continue;
        // The empty strings become blank lines once joined. Without a note there are seven entries
        // and so six separators: for AS the result is the heading, a blank line, the definition, a
        // blank line, the repertoire, a blank line and "Length: 4 bytes fixed".
        QStringList lines{QString::fromLatin1(row.heading), QString(), QString::fromLatin1(row.definition),
                          QString(), QString::fromLatin1(row.repertoire), QString(), QString::fromLatin1(row.length)};
        // Adds two entries, a blank line and the note, so that the note is set off like the other
        // paragraphs.
        if (row.note)
            lines << QString() << QString::fromLatin1(row.note);
        // join puts the separator between entries only, so the last line gets its line end here.
        return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    }
    // The binary representations, which have no character repertoire and so do not fit HelpRow.
    // Their layouts differ too: FD and FL are a single sentence with no heading, and AT alone
    // states a length. Each text is therefore stored whole.
    const struct {
        const char* vr;
        // Returned unchanged, so it must carry all its line breaks, including the one at the end
        // that the kRows branch appends for itself.
        const char* text;
    } fixed[] = {
        {"AT", "AT Attribute Tag\r\n\r\nOrdered pair of 16-bit unsigned integers that is the value of a Data "
               "Element Tag (Group - Element).\r\n\r\nLength: 4 bytes fixed\r\n"},
        {"FD", "Double precision binary floating point number represented in IEEE 754:1985 64-bit Floating "
               "Point Number Format.\r\n"},
        {"FL", "Single precision binary floating point number represented in IEEE 754:1985 32-bit Floating "
               "Point Number Format.\r\n"},
        {"SL", "SL Signed Long\r\n\r\nSigned binary integer 32 bits long in 2's complement form.\r\nRepresents "
               "an integer, n, in the range:\r\n- 2^31 <= n <= (2^31 - 1).\r\n"},
        {"SS", "SS Signed Short\r\n\r\nSigned binary integer 16 bits long in 2's complement form.\r\nRepresents "
               "an integer, n, in the range:\r\n- 2^15 <= n <= (2^15 - 1).\r\n"},
        {"UL", "UL Unsigned Long\r\n\r\nUnsigned binary integer 32 bits long.\r\nRepresents an integer, n, in "
               "the range: 0 <= n < 2^32.\r\n"},
        {"US", "US Unsigned Short\r\n\r\nUnsigned binary integer 16 bits long.\r\nRepresents an integer, n, in "
               "the range:\r\n0 <= n < 2^16.\r\n"},
        {"SV", "SV Signed 64-bit Very Long\r\n\r\nSigned binary integer 64 bits long in 2's complement "
               "form.\r\nRepresents an integer, n, in the range:\r\n- 2^63 <= n <= (2^63 - 1).\r\n"},
        {"UV", "UV Unsigned 64-bit Very Long\r\n\r\nUnsigned binary integer 64 bits long.\r\nRepresents an "
               "integer, n, in the range:\r\n0 <= n < 2^64.\r\n"},
    };
    // Reached only when no row of kRows matched.
    for (const auto& row : fixed)
        if (vr == QLatin1String(row.vr))
            return QString::fromLatin1(row.text);
    // A code in neither list, such as SQ or OB, gives a null string, which also tests as empty;
    // the caller can tell from that that there is no help to show.
    return QString();
}
