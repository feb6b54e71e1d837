#pragma once
// The headless side of the file searches: the wildcard and date-range matches, the criteria a
// file must meet, and the walk that reads every file of a folder and hands on the matches.
#include <QImage>
#include <QString>
#include <functional>

class CDicomHeader;

// The text with only the letters a to z made upper case.
QString UpperCaseLetters(const QString& text);

// pattern against text: "*" runs up to the first later occurrence of the character after it
// (no other occurrence is tried), "?" takes one character; other characters compare exactly.
bool MatchWildcard(const QString& pattern, const QString& text);
// date between from and to, both inclusive and each optional, read as YYYYMMDD after every
// character but the digits is dropped; a date or a given bound of fewer than 8 digits fails.
bool MatchDateRange(const QString& from, const QString& to, const QString& date);

struct MCSearchCriteria {
    bool bFields = false;   // the five field criteria apply
    bool bTag = false;      // the element criterion applies (and fills the value)
    QString strPatientName, strPatientID, strPhysicianName, strStudyID, strDateFrom, strDateTo;
    int nGroup = -1;        // -1: no element
    int nElement = -1;
    QString strPattern;     // compared with the upper-cased value; empty matches any value

    // The six field texts in upper case, trimmed of white space at both ends.
    void NormalizeFields();
};

// The field criteria (normalized) on the top level of header; all empty matches.
bool MatchesFieldCriteria(const CDicomHeader& header, const MCSearchCriteria& criteria);
// The element criterion: value gets the element's trimmed value text (empty when absent).
bool MatchesTagCriteria(const CDicomHeader& header, const MCSearchCriteria& criteria, QString& value);

// One found file.
struct MCFileListRow {
    QString strPatientName;
    QString strStudyID;
    QString strStudyDate;
    QString strModality;
    QString strFrames;
    QString strValue;       // tag search only
    QString strPath;        // full path
    QImage thumbnail;       // only with thumbnails on
};

// Walks a folder (and its sub-folders) file by file in name order, reads each file's header and
// reports the files that meet the criteria. Paths stay absolute (the process's directory is not
// changed), symlinked folders are not entered and only regular files are opened, so a link loop
// or a FIFO cannot hold the walk.
class MCFileSearch {
public:
    MCSearchCriteria m_criteria;        // normalized by Run
    bool m_bThumbnails = false;         // a file must decode its first frame and gets a thumbnail
    int m_nThumbnailSize = 64;
    const int* m_pStop = nullptr;       // 1 stops the walk after the entry being handled
    int m_nExamined = 0;                // files met by the running walk

    // Before a file is read: its folder (with '/'), its name and the count including it.
    std::function<void(const QString& folder, const QString& name, int examined)> onFile;
    // A file that was taken.
    std::function<void(MCFileListRow& row)> onRow;

    void Run(const QString& folder, bool subFolders);

    // The row a taken file gets (no thumbnail); value is the tag search's value text.
    static MCFileListRow MakeRow(const CDicomHeader& header, const QString& path, const QString& value);

private:
    class Walk;
};
