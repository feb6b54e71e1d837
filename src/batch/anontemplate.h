#pragma once
// Anonymizing templates: a bare data set (".vat" in the data folder's "Templates") whose
// top-level values replace those a file already holds. The SOP Instance UID is numbered per
// file; the extended copy adds an empty element for every switched-on Anonymizing Option the
// template lacks, so those values are emptied too.
#include <QString>
#include <cstdint>
#include <memory>

class CDicomFile;
class CDicomHeader;
struct MCAnonSwitches;

class MCAnonTemplate {
public:
    enum class LoadResult { Loaded, ReadError, MemoryError };

    MCAnonTemplate();
    ~MCAnonTemplate();

    // Replaces the loaded template by the file at path, read as a bare data set, and builds
    // its extended copy with switches. After a failure none is loaded.
    LoadResult Load(const QString& path, const MCAnonSwitches& switches);
    void Clear();
    bool IsLoaded() const { return m_template && m_extended; }
    QString Path() const { return m_strPath; }
    const CDicomFile* Template() const { return m_template.get(); }
    const CDicomFile* Extended() const { return m_extended.get(); }

    // Copies the source's values (the extended copy with additionalTags, else the template as
    // read) into the file's elements of the same tags; the template adds no element and never
    // its group 7FE0. number: the file's 0-based number, the SOP Instance UID becoming
    // "<template value>.<number + 1>". False, with its reason and the file unchanged, when
    // nothing is loaded or that UID would exceed 64 characters.
    bool ApplyTemplate(CDicomHeader& file, uint32_t number, bool additionalTags, QString* reason = nullptr) const;

private:
    std::unique_ptr<CDicomFile> m_template;
    std::unique_ptr<CDicomFile> m_extended;
    QString m_strPath;
};

// Inserts into extended an empty element (dictionary VR) for each element switch that is on
// and whose tag it lacks at top level.
void BuildExtendedTemplate(CDicomHeader& extended, const MCAnonSwitches& switches);

// The data folder's "Templates" sub-folder, where the templates are chosen.
QString AnonTemplatesFolder();
