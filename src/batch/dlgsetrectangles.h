#pragma once
// "Set Rectangles": edits the eight masking rectangles an anonymizing dialog holds, and saves
// them to or loads them from the profile section "Rectangles". The caller fills the members
// before the dialog opens and reads them after OK.
#include "batch/pixelmasking.h"

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>

class MCProfile;
class QLineEdit;

class MCDlgSetRectangles : public QDialog {
    Q_OBJECT
public:
    // profile: where Save and Load go; null for the application's.
    explicit MCDlgSetRectangles(QWidget* parent = nullptr, MCProfile* profile = nullptr);
    int DoModal();
    // Members to the edits (save false) or back with the integer check (save true); false
    // when an edit holds no integer (its warning shown, the members from it on unchanged).
    bool UpdateData(bool save);

    void OnClearRectangle(int row);   // row 0 to 7
    void OnSave();
    void OnLoad();
    void OnHelp();

    // The caller's rectangles in (left to UXn, top to UYn, right to DXn, bottom to DYn) and out.
    void SetRectangles(const MCMaskRectangles& rectangles);
    MCMaskRectangles GetRectangles() const;

    // One member per profile key: "UX1" to "UX8" and so on.
    std::array<int32_t, MCMaskRectangles::kCount> m_nUX{};
    std::array<int32_t, MCMaskRectangles::kCount> m_nUY{};
    std::array<int32_t, MCMaskRectangles::kCount> m_nDX{};
    std::array<int32_t, MCMaskRectangles::kCount> m_nDY{};

protected:
    void accept() override;

private:
    MCProfile& Profile() const;
    // Each profile key with its member, in the order Save writes them.
    void ForEachProfileKey(const std::function<void(const QString&, int32_t&)>& f);

    MCProfile* m_pProfile;
    std::array<std::array<QLineEdit*, 4>, MCMaskRectangles::kCount> m_edits{};
};

// The "Rectangles..." button of the anonymizing dialogs: the rectangles shown in a new Set
// Rectangles dialog, and taken back only when it ends with OK. True after OK. profile: where
// its Save and Load go (null: the application's).
bool EditMaskRectangles(QWidget* parent, MCMaskRectangles& rectangles, MCProfile* profile = nullptr);
