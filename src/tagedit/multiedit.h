#pragma once
// The Multi-File Editor without widgets: the elements every file of a DICOMDIR series holds
// with equal values (the common data set), edited in the File Editor's list, and the save that
// carries the edits into each file in place.
#include "tagedit/taglist.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CDicomDir;
class CDicomFile;
class MCTagDialogFactory;
class QWidget;

// Told once per file before it is read or written: position, upper bound of the bar, message.
using MultiEditProgress = std::function<void(int position, int upper, const QString& text)>;

class MCMultiFileEditor {
public:
    explicit MCMultiFileEditor(MCTagDialogFactory& factory);
    ~MCMultiFileEditor();

    MCTagDialogFactory& Factory() const { return m_factory; }
    // The list the common data set is shown in; the dialog hands in its control's model.
    void SetModel(MCTagListModel* model);
    MCTagListModel& List() const { return *m_pModel; }

    CDicomFile* Common() const { return m_pCommon.get(); }
    CDicomFile* CommonAsLoaded() const { return m_pCommonAsLoaded.get(); }
    // Full paths of the files whose headers were read, in the series' image order.
    const QStringList& FilePaths() const { return m_filePaths; }
    bool Loaded() const { return m_pCommon && !m_filePaths.isEmpty(); }
    bool Changed() const { return m_pModel->Changed(); }

    // Drops the series: no paths, no data sets, an empty list, nothing changed.
    void Clear();

    // Reads the header of every file of the chosen series and keeps the elements all of them
    // hold equal (group 7FE0 and group lengths left out). Files outside the DICOMDIR's folder
    // (after links are followed) are not read. Messages go through the factory. True when a
    // common data set was built; the list is refilled and the changed flag cleared either way.
    bool LoadSeriesFiles(CDicomDir& dicomDir, int patient, int study, int series, QWidget* parent,
                         const MultiEditProgress& progress = {});
    // The same over files named relative to root (root ends with '/').
    bool LoadFiles(const QString& root, const QStringList& relativeNames, QWidget* parent,
                   const MultiEditProgress& progress = {});

    // Carries the changes of the common data set into every file: elements that differ from
    // it are replaced, elements deleted from it are deleted; group lengths are each file's
    // own. Each file is replaced atomically. A file gone from disk is skipped; files that
    // cannot be read or written are named in one message, and the changed flag then stays.
    // The paths that could not be saved.
    QStringList Save(QWidget* parent, const MultiEditProgress& progress = {});

    // The file a listed path writes to: its canonical path when that lies inside the root
    // folder, else empty.
    static QString ContainedPath(const QString& root, const QString& path);

private:
    MCTagDialogFactory& m_factory;
    MCTagListModel m_ownModel{TagListRules::FileEditor};
    MCTagListModel* m_pModel = &m_ownModel;
    QString m_strRoot;
    QStringList m_filePaths;
    std::unique_ptr<CDicomFile> m_pCommon;
    std::unique_ptr<CDicomFile> m_pCommonAsLoaded;
};
