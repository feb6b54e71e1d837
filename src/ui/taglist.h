#pragma once
// A report list of DICOM elements whose first column starts with the tag as
// "gggg, eeee"; hovering a row shows the element's tag, VR and dictionary name.
#include "ui/listctrl.h"

class MCTagList : public MCListCtrl {
    Q_OBJECT
public:
    explicit MCTagList(QWidget* parent = nullptr);

    // The tip of the row under a viewport point; empty over no row, for a row
    // whose first column does not start with two non-zero hexadecimal numbers.
    QString TipTextAt(const QPoint& viewportPos) const;
    static QString TipTextForRowText(const QString& firstColumn);
    // The current tool text, as the last mouse move left it.
    QString CurrentTipText() const { return m_strTip; }

    // The selected rows as text, one line per row in list order, columns
    // separated by tabs; also what Ctrl+C puts on the clipboard.
    QString SelectionText() const;

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_strTip;
};

// Reads the "%04X, %04X" prefix of a text: up to four hexadecimal digits, a
// comma (spaces around it allowed), up to four more. False when it is not there.
bool ScanTagPrefix(const QString& text, unsigned* group, unsigned* element);
