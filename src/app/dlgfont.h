#pragma once
// The Annotations pane: face, size, bold, italic, underline and colour of the style the current
// tool draws with (the measurement style for the distance and angle tools, the annotation style
// for every other tool), and a toolbar of annotation actions for the pane's document.
#include <QPointer>
#include <QWidget>
#include <cstdint>

#include "app/base/mdidocument.h"

class CMainFrame;
class MCColorButton;
class MCCommandRegistry;
class MCFontCombo;
class MCSizeCombo;
class QLabel;
class QToolBar;
class QToolButton;

class MCDlgFont : public QWidget {
    Q_OBJECT
public:
    // host: the main frame that the pane's changes are reported to; null leaves the pane on its own.
    MCDlgFont(CMainFrame* host, QWidget* parent = nullptr);
    ~MCDlgFont() override;

    // Shows the current tool's style.
    void Refresh();

    // The pane's document: its toolbar's commands are offered to it first.
    void SetDocument(MCDocument* document) { m_pDocument = document; }
    MCDocument* GetDocument() const { return m_pDocument; }

    // The pane's steps, as its controls run them.
    void OnFaceChosen(int index);
    void OnSizeChosen(int index);
    void OnBold() { OnStyleFlag(0); }
    void OnItalic() { OnStyleFlag(1); }
    void OnUnderline() { OnStyleFlag(2); }
    void OnColor();

    // The 23 sizes of the size combo.
    static const int kSizes[23];

    bool m_bBold = false;
    bool m_bItalic = false;
    bool m_bUnderline = false;

    MCFontCombo* FaceCombo() const { return m_face; }
    MCSizeCombo* SizeCombo() const { return m_size; }
    QToolButton* BoldButton() const { return m_bold; }
    QToolButton* ItalicButton() const { return m_italic; }
    QToolButton* UnderlineButton() const { return m_underline; }
    MCColorButton* ColorSwatch() const { return m_swatch; }
    QToolBar* ToolBar() const { return m_toolbar; }
    MCCommandRegistry& Commands() { return *m_pRegistry; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateData(bool bSaveAndValidate);
    void OnStyleFlag(int which);
    void FocusMainWindow();
    void RefreshPanes();

    CMainFrame* m_pHost;
    QPointer<MCDocument> m_pDocument;
    MCCommandRegistry* m_pRegistry = nullptr;
    QToolBar* m_toolbar = nullptr;
    MCFontCombo* m_face = nullptr;
    MCSizeCombo* m_size = nullptr;
    QToolButton* m_bold = nullptr;
    QToolButton* m_italic = nullptr;
    QToolButton* m_underline = nullptr;
    MCColorButton* m_swatch = nullptr;
    QLabel* m_colorLabel = nullptr;
};
