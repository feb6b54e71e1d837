#pragma once
// The topic tabs and hide switches of the header lists, and the cell texts of one list row.
// The dialogs that list a data set by topic share these, so the list is tested without a display.
#include <QString>
#include <QStringList>

class CDicomTag;

// Tab indices in the order the tabs are shown.
enum MCHeaderTopic : int {
    kTopicAll = 0,
    kTopicPatient = 1,
    kTopicStudy = 2,
    kTopicPhysician = 3,
    kTopicImage = 4,
};
constexpr int kHeaderTopicCount = 5;
// "All", "Patient", "Study", "Physician", "Image".
extern const char* const kHeaderTopicNames[kHeaderTopicCount];

// Whether the tab lists the element; an index outside the tabs lists everything.
bool HeaderTopicShows(const CDicomTag& element, int topic);

struct MCHeaderListFilter {
    int topic = kTopicAll;
    bool hideZeroLength = false;   // drops values of length 0
    bool hidePrivate = false;      // drops odd groups
    bool Shows(const CDicomTag& element) const;
};

// The longest value text a list cell shows whole; a longer one keeps its first
// kListValueKept characters followed by "...".
constexpr qsizetype kListValueLimit = 8191;
constexpr qsizetype kListValueKept = 8188;
QString CutListValueText(const QString& text);

// The six cells: group and element "%04X", the dictionary name, the VR, the value length
// ("FFFFFFFF" when undefined) and the value text under charset, cut.
QStringList HeaderListRowTexts(const CDicomTag& element, const QString& charset);
