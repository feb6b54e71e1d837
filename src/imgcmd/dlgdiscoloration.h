#pragma once
// Image>Mode>Discoloration...: the red, green and blue weights of the grey conversion, kept as
// texts in the profile ("Settings", "Red Factor", "Green Factor", "Blue Factor"). The command
// reads m_strRed, m_strGreen and m_strBlue after OK and converts them with Factor.
#include <QDialog>
#include <QString>

class MCProfile;
class QLineEdit;

// The stored texts and their reading, without widgets.
struct MCDiscolorationFactors {
    static const char* const kDefaults[3];   // "0.299", "0.587", "0.114"
    // The leading decimal number of a text, whatever the locale; 0 without one.
    static double Factor(const QString& text);
    // The engine divides by the sum: it must be a positive finite number.
    static bool UsableSum(const QString& red, const QString& green, const QString& blue);
    void Load(const MCProfile& profile);
    void Store(MCProfile& profile) const;
    void LoadDefaults();

    QString red, green, blue;
};

class MCDlgDiscolorationFactors : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgDiscolorationFactors(QWidget* parent = nullptr);
    int DoModal();

    QString m_strRed, m_strGreen, m_strBlue;

    QLineEdit* RedEdit() const { return m_edRed; }
    QLineEdit* GreenEdit() const { return m_edGreen; }
    QLineEdit* BlueEdit() const { return m_edBlue; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void OnLoadDefaults();
    void Show(const MCDiscolorationFactors& f);

    bool m_bInitialised = false;
    QLineEdit* m_edRed = nullptr;
    QLineEdit* m_edGreen = nullptr;
    QLineEdit* m_edBlue = nullptr;
};
