#pragma once
// Widgets the processing dialogs share: a value row of slider, read-only value box and up-down
// arrows, and the histogram box that shows a picture stretched over its client area.
#include <QImage>
#include <QPushButton>
#include <QString>

class MCEditDisabled;
class MCUpDown;
class QGridLayout;
class QSlider;

// The owner-drawn histogram button: shows its picture, or the plain button without one.
class MCHistogramBox : public QPushButton {
    Q_OBJECT
public:
    explicit MCHistogramBox(QWidget* parent = nullptr);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

struct MCValueRow {
    QSlider* slider = nullptr;
    MCEditDisabled* edit = nullptr;
    MCUpDown* spin = nullptr;
};

// A row of the grid: an optional label, then slider, value box and arrows, named by their ids.
MCValueRow AddValueRow(QWidget* parent, QGridLayout* grid, int row, const QString& label, int sliderId,
                       int editId, int spinId);
// The dialog's Help... button (1367) opening the context.
QPushButton* AddHelpButton(QWidget* parent, int context);
