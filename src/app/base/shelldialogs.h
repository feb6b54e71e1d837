#pragma once
// The dialogs of other subsystems that the application's Open, DICOMDIR Editor and dictionary
// commands run, and the header views that dialogs below the tag editors open. Each subsystem that builds one sets its entry (startupparts.cpp); a command
// whose dialog is not set shows disabled. Tests set fakes here.
#include <QString>
#include <functional>

class CDicomFile;
class CDicomHeader;
class CDicomTag;
class MCCDDrives;
class QDialog;
class QWidget;

struct MCShellDialogs {
    // Select CD-Rom Drive over the drives that hold a disc (several): the chosen index, or -1
    // on Cancel.
    std::function<int(const MCCDDrives& drives, QWidget* owner)> chooseCDDrive;
    // Open Large Dataset, modal, over the folder of the DICOMDIR (ending with '/') and the
    // file read whole.
    std::function<void(const QString& folder, CDicomFile& file, QWidget* owner)> openLargeDataset;
    // Open Series, modal, over a folder ending with '/'.
    std::function<void(const QString& folder, QWidget* owner)> openSeries;
    // Open Study/Series, modeless: the window, made once as a child of the main window (so it
    // goes with the frame). Close only hides it; a memory warning blinks again when it is shown.
    std::function<QDialog*(QWidget* mainWindow)> createOpenStudy;
    // Open By Header, modal; it opens files itself.
    std::function<void(QWidget* owner)> openByHeader;
    // Open From Internet, modal: true on OK with the downloaded file's path in localFile.
    std::function<bool(QWidget* owner, QString& localFile)> openFromInternet;
    // Edit DICOMDIR, modal, over the data set read whole: true on OK, the data set edited in
    // place with its record offsets computed again.
    std::function<bool(CDicomHeader& dataset, QWidget* owner)> editDicomDir;
    // The File Header view, modal, over a data set its caller read and keeps (no document).
    std::function<void(CDicomHeader& dataset, const QString& caption, QWidget* owner)> viewFileHeader;
    // The File Header view as an element picker over a copy of a document's header (pixel data
    // left out), the row of group and element preselected (-1: none): true on OK, with the
    // chosen row's group, element and value text.
    std::function<bool(const CDicomHeader& header, const QString& caption, bool largeDataset, QWidget* owner,
                       int& group, int& element, QString& value)> pickFromHeader;
    // The read-only sequence viewer over one sequence element of owner (which holds it), in
    // owner's character set, its first item listed.
    std::function<void(CDicomHeader& owner, CDicomTag& sequence, QWidget* parent)> viewSequence;
    // Edit Dictionary, modal, over the dictionary file at path; it writes the file on OK.
    std::function<void(const QString& path, QWidget* owner)> editDictionary;
};

// The program's one set of entries.
MCShellDialogs& VLShellDialogs();

// The name the Open Study/Series window carries among the main window's children.
extern const char* const kOpenStudyDialogName;
