#pragma once
// The hexadecimal editor window: an offset column, sixteen bytes a row in hexadecimal and as
// characters, under a header strip of column labels. It paints MCHexEditorModel and hands it
// the mouse, keys and its 100 ms drag timer; the model's notifications come out as command().
// Hosts: the HEX Editor (editable) and the DICOM viewers (read-only, one element selected).
#include "valueedit/hexeditormodel.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <QPoint>

#include <functional>

class QPainter;

class MCWndHexEditor : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kControlId = 1000;

    explicit MCWndHexEditor(QWidget* parent = nullptr);

    // Makes the window a child of parent, editable or read-only, and starts its timer.
    bool Create(QWidget* parent, bool editable);

    // The model's operations, repainted afterwards. SetData uses data as it is (see the model).
    void SetData(uint8_t* data, uint64_t length, bool keepCopy);
    void SetSelection(uint64_t start, uint64_t end);
    void Reload();
    void DeleteSelection();
    // Makes row the top row as far as the scroll range allows.
    void ScrollToRow(uint64_t row);

    QString GetCharText() const { return m_model.GetCharText(); }
    QString GetSignedByteText() const { return m_model.GetSignedByteText(); }
    QString GetUnsignedByteText() const { return m_model.GetUnsignedByteText(); }
    QString GetSignedShortText() const { return m_model.GetSignedShortText(); }
    QString GetUnsignedShortText() const { return m_model.GetUnsignedShortText(); }
    QString GetSignedLongText() const { return m_model.GetSignedLongText(); }
    QString GetUnsignedLongText() const { return m_model.GetUnsignedLongText(); }
    QString GetFloatText() const { return m_model.GetFloatText(); }
    QString GetDoubleText() const { return m_model.GetDoubleText(); }
    QString GetStringText() const { return m_model.GetStringText(); }
    QString GetPositionText() const { return m_model.GetPositionText(); }

    // The state the hosts read: m_pData, m_nLength, m_nCaret, m_nSelStart, m_nSelEnd.
    MCHexEditorModel m_model;

    // Paints the rows of the client area (the viewport) into painter.
    void PaintRows(QPainter& painter, int width, int height) const;
    // Paints the header strip of column labels, width x (row height + 3).
    void PaintHeader(QPainter& painter, int width) const;
    int HeaderHeight() const { return m_model.m_layout.nRowHeight + 3; }

    // One tick of the drag timer; the timer calls it every 100 ms.
    void OnTimer();
    // Where the timer finds the cursor (screen coordinates); tests put a fake here.
    std::function<QPoint()> m_cursorPos;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void command(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void RecalcLayout();
    // The scroll bar and the picture after a change of the model.
    void Sync();

    QFont m_font;
    QWidget* m_header;
    QBasicTimer m_timer;
    bool m_bSyncing = false;
};
