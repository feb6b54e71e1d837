#include "tagedit/multiedit.h"

#include "dicom/dicomfile.h"
#include "media/dicomdir.h"
#include "platform/replacebatch.h"
#include "tagedit/tagdialogfactory.h"

#include <QFile>
#include <QFileInfo>

#include <map>
#include <set>
#include <vector>

namespace {

const char* const kNotFound = "DICOM file(s) not found.    ";
const char* const kNotSaved = "These files could not be saved:\n%1";

bool IsGroupLength(const CDicomTag* tag) { return tag && tag->GetElement() == 0x0000; }

void Report(const MultiEditProgress& progress, int position, int upper, const QString& text)
{
    if (progress)
        progress(position, upper, text);
}

}  // namespace

MCMultiFileEditor::MCMultiFileEditor(MCTagDialogFactory& factory) : m_factory(factory) {}

MCMultiFileEditor::~MCMultiFileEditor()
{
    // The model keeps a pointer into the common data set, which goes first.
    m_pModel->SetDataSet(nullptr);
}

void MCMultiFileEditor::SetModel(MCTagListModel* model)
{
    m_pModel = model ? model : &m_ownModel;
    m_pModel->SetDataSet(m_pCommon.get());
}

void MCMultiFileEditor::Clear()
{
    m_pModel->SetDataSet(nullptr);
    m_filePaths.clear();
    m_pCommon.reset();
    m_pCommonAsLoaded.reset();
    // A new series starts unchanged: Save would otherwise rewrite it with nothing edited.
    m_pModel->SetChanged(false);
    m_pModel->Fill();
}

QString MCMultiFileEditor::ContainedPath(const QString& root, const QString& path)
{
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonical.isEmpty())
        return {};
    const QString prefix = canonicalRoot.endsWith(u'/') ? canonicalRoot : canonicalRoot + u'/';
    return canonical.startsWith(prefix) && QFileInfo(canonical).isFile() ? canonical : QString();
}

bool MCMultiFileEditor::LoadSeriesFiles(CDicomDir& dicomDir, int patient, int study, int series, QWidget* parent,
                                        const MultiEditProgress& progress)
{
    Clear();
    if (patient < 0 || study < 0 || series < 0 || !dicomDir.SelectSeries(size_t(patient), size_t(study), size_t(series)))
        return false;
    const CDicomDirSeries* chosen = dicomDir.GetSelectedSeries();
    if (!chosen || chosen->GetImageCount() == 0)
        return false;
    QStringList names;
    for (size_t i = 0; i < chosen->GetImageCount(); ++i)
        names << chosen->GetImageFileName(i);
    return LoadFiles(chosen->GetRootFolder(), names, parent, progress);
}

bool MCMultiFileEditor::LoadFiles(const QString& root, const QStringList& relativeNames, QWidget* parent,
                                  const MultiEditProgress& progress)
{
    Clear();
    m_strRoot = root;
    const int n = int(relativeNames.size());
    QStringList paths;
    bool anyExists = false;
    for (const QString& name : relativeNames) {
        const QString path = root + name;
        // A name that leads out of the DICOMDIR's folder (a link out) is not one of its files.
        const bool inside = !name.isEmpty() && !ContainedPath(root, path).isEmpty();
        paths << (inside ? path : QString());
        anyExists = anyExists || inside;
    }
    if (!anyExists) {
        m_factory.ShowError(parent, QString::fromLatin1(kNotFound));
        return false;
    }

    std::vector<std::unique_ptr<CDicomFile>> read;
    for (int k = 0; k < n; ++k) {
        Report(progress, k, n - 1, QStringLiteral("Open File %1 from %2 Files").arg(k + 1).arg(n));
        const QString& path = paths[k];
        if (path.isEmpty() || !QFileInfo(path).isFile())
            continue;
        auto file = std::make_unique<CDicomFile>();
        if (!file->ReadHeaderOnly(path))
            continue;
        read.push_back(std::move(file));
        m_filePaths << path;
    }
    if (read.empty()) {
        m_filePaths.clear();
        m_factory.ShowError(parent, QString::fromLatin1(kNotFound));
        return false;
    }

    auto common = std::make_unique<CDicomFile>(read.front().get());
    // Group lengths are each file's own (the writer recomputes them); the common set has none
    // and makes none when edited.
    for (size_t i = common->size(); i-- > 0;)
        if (IsGroupLength((*common)[i]))
            common->DeleteTagAt(i);
    common->m_bKeepGroupLengths = false;
    const CDicomFile& first = *read.front();
    for (size_t i = 0; i < first.size(); ++i) {
        const CDicomTag* candidate = first[i];
        if (!candidate || IsGroupLength(candidate) || candidate->GetGroup() == 0x7FE0)
            continue;
        for (size_t f = 1; f < read.size(); ++f) {
            const CDicomTag* other = read[f]->FindTag(candidate->GetGroup(), candidate->GetElement());
            if (!other || !TagsEqual(candidate, other)) {
                common->DeleteTag(candidate->GetGroup(), candidate->GetElement());
                break;
            }
        }
    }
    read.clear();
    m_pCommonAsLoaded = std::make_unique<CDicomFile>(common.get());
    m_pCommon = std::move(common);
    m_pModel->SetDataSet(m_pCommon.get());
    m_pModel->SetChanged(false);
    m_pModel->Fill();
    return true;
}

QStringList MCMultiFileEditor::Save(QWidget* parent, const MultiEditProgress& progress)
{
    QStringList failed;
    if (!Loaded() || !m_pCommonAsLoaded)
        return failed;
    const CDicomFile& common = *m_pCommon;
    // Deleted from the common set since loading; group 7FE0 and group lengths never.
    std::vector<std::pair<uint16_t, uint16_t>> deleted;
    for (const CDicomTag* held : *m_pCommonAsLoaded)
        if (held && held->GetGroup() != 0x7FE0 && !IsGroupLength(held)
            && !common.FindTag(held->GetGroup(), held->GetElement()))
            deleted.emplace_back(held->GetGroup(), held->GetElement());

    const int n = int(m_filePaths.size());
    // The files' flushes and renames finish beside the next files, each folder forced to disk once.
    MCReplaceBatch batch;
    std::set<int> failedAt;                    // indices into m_filePaths, reported in file order
    std::multimap<QString, int> handedOver;    // replace target -> index, for Flush's failures
    for (int i = 1; i <= n; ++i) {
        Report(progress, i, n, QStringLiteral("Write File %1 from %2 Files").arg(i).arg(n));
        const QString& path = m_filePaths[i - 1];
        if (!QFileInfo::exists(path))
            continue;   // gone since loading: nothing to write
        // Checked again: a link may have been turned outwards since loading.
        const QString target = ContainedPath(m_strRoot, path);
        const QByteArray replaced = target.isEmpty() ? QByteArray() : ReplaceTargetPath(target);
        if (!replaced.isEmpty())
            batch.Settle(replaced);   // two names of one file: read what the first wrote
        CDicomFile file;
        if (target.isEmpty() || !file.OpenAndDecode(target, false)) {
            failedAt.insert(i - 1);
            continue;
        }
        for (const CDicomTag* wanted : common) {
            if (!wanted || IsGroupLength(wanted))
                continue;
            const CDicomTag* held = file.FindTag(wanted->GetGroup(), wanted->GetElement());
            if (!held || !TagsEqual(held, wanted))
                file.InsertTag(wanted);
        }
        for (const auto& [group, element] : deleted)
            file.DeleteTag(group, element);
        // Written beside the file and renamed over it; a read-only file is refused as it stands.
        bool written = false;
        {
            MCReplaceBatch::Scope scope(batch);
            written = file.Write(target);
        }
        if (!written)
            failedAt.insert(i - 1);
        else
            handedOver.emplace(QFile::decodeName(replaced), i - 1);
    }
    for (const QString& target : batch.Flush()) {
        const auto [from, to] = handedOver.equal_range(target);
        for (auto it = from; it != to; ++it)
            failedAt.insert(it->second);
    }
    for (const int index : failedAt)
        failed << m_filePaths[index];
    if (failed.isEmpty()) {
        m_pModel->SetChanged(false);
    } else {
        m_factory.ShowError(parent, QString::fromLatin1(kNotSaved).arg(failed.join(u'\n')));
    }
    return failed;
}
