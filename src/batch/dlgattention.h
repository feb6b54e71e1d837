#pragma once
// The two warnings of the anonymizing operations: critical fields left in place by the
// options, and pixels that carry burned-in annotation. Each offers "Do not show this message
// again", which OK stores in its key ("Attention", "Attention2"); Escape stores nothing.
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;

class MCDlgAttentionBase : public QDialog {
    Q_OBJECT
public:
    // The check box starts ticked when the key is 0.
    void OnInitDialog();
    // Writes 0 to the key when the box is ticked, 1 when it is not, then closes.
    void accept() override;
    int m_bDoNotShow = 0;
    QCheckBox* m_pCheck = nullptr;

protected:
    MCDlgAttentionBase(QWidget* parent, int resource, const char* key);
    void showEvent(QShowEvent* event) override;
    class QVBoxLayout* m_pText = nullptr;

private:
    const char* m_key;
    bool m_bInitDone = false;
};

class MCDlgAttention : public MCDlgAttentionBase {
    Q_OBJECT
public:
    explicit MCDlgAttention(QWidget* parent = nullptr);
};

class MCDlgAttentionBurnedIn : public MCDlgAttentionBase {
    Q_OBJECT
public:
    explicit MCDlgAttentionBurnedIn(QWidget* parent = nullptr);
    QString m_strFileName;   // shown centred in the second line

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_pName = nullptr;
};
