#pragma once
// The save dialog of the image exports: the program's file dialog in save mode with the
// "Favorites" button and a "Compression" group below the file list (a slider from 1 to 100,
// a value box with a spin button, "Smaller File" and "Better Quality"). The group is
// enabled while the file type's text holds "JPEG" or "HTML", or always on request.
#include "app/base/filedialog.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;

class MCSaveDialog : public MCFileDialogBase {
    Q_OBJECT
public:
    MCSaveDialog(const QString& defaultExtension, const QString& fileName, int flags, const QString& filter,
                 QWidget* parent = nullptr);

    void Prepare() override;
    // Enables the compression controls by the selected file type (or m_bCompressionAlways).
    void UpdateCompressionState();
    // The favourites menu's "Remove Favorite": the dialog's folder leaves the list.
    void OnRemoveFavorite();

    QSlider* Slider() const { return m_pSlider; }     // 1196
    QSpinBox* Spin() const { return m_pSpin; }         // 1112, its text box is the value box 1208
    QLineEdit* ValueBox() const;
    QGroupBox* Group() const { return m_pGroup; }

    int m_nCompression = 75;          // 1 to 100; read after OK
    int m_bCompressionAlways = 0;     // the group is enabled for every file type

private:
    void SetCompression(int value);

    QGroupBox* m_pGroup = nullptr;
    QSlider* m_pSlider = nullptr;
    QSpinBox* m_pSpin = nullptr;
    QLabel* m_pSmaller = nullptr;
    QLabel* m_pBetter = nullptr;
};
