/*
 * Runs a colour dialog over a custom colour set shared by the whole process and stored in a user
 * settings file, and paints a plain colour swatch button. DoModal loads the set if needed, copies
 * it into Qt's dialog, runs it, copies the slots back and saves the changed ones. Shared holds the
 * one set that the static methods and all dialogs work on. ToQColor and FromQColor convert between
 * packed values and Qt colours.
 */
#include "ui/colordialog.h"

#include "ui/dialogids.h"

#include <QPainter>
#include <QSettings>
#include <memory>

namespace {
// The values in use next to those last known to be in the profile; a slot where the two differ
// still has to be written.
struct CustomColors {
    uint32_t current[MCColorDialog::kCustomCount];
    uint32_t saved[MCColorDialog::kCustomCount];
    bool notLoaded = true;
};

CustomColors& Shared()
{
    // Built on the first call, with all slots white, so the colours are defined even before the
    // profile is read.
    static CustomColors colors = [] {
        CustomColors c;
        for (int i = 0; i < MCColorDialog::kCustomCount; ++i)
            c.current[i] = c.saved[i] = MCColorDialog::kWhite;
        return c;
    }();
    return colors;
}

std::unique_ptr<QSettings> OpenProfile()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvenrud"),
                                       QStringLiteral("Varlo DICOM Viewer"));
}

const char kSection[] = "Custom Colors";
}  // namespace

MCColorDialog::MCColorDialog(uint32_t clrInit, QWidget* parent) : QColorDialog(parent), m_clrInit(clrInit)
{
    // The program's own dialog everywhere, so the custom colours behave the same.
    setOption(QColorDialog::DontUseNativeDialog, true);
    setCurrentColor(ToQColor(clrInit));
}

void MCColorDialog::SetInitialColor(uint32_t color)
{
    m_clrInit = color;
    setCurrentColor(ToQColor(color));
}

int MCColorDialog::DoModal()
{
    CustomColors& shared = Shared();
    if (shared.notLoaded)
        LoadCustomColors();
    // Qt keeps its own custom colours, so the shared ones have to be put there before the dialog
    // opens.
    for (int i = 0; i < kCustomCount; ++i)
        QColorDialog::setCustomColor(i, ToQColor(shared.current[i]));
    setCurrentColor(ToQColor(m_clrInit));
    const int result = exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    // Taken back after Cancel too: custom colours edited in the dialog are kept whichever button
    // closes it.
    for (int i = 0; i < kCustomCount; ++i)
        shared.current[i] = FromQColor(QColorDialog::customColor(i));
    SaveCustomColors();
    return result;
}

// selectedColor is set only when the dialog is accepted, so this is meaningful after IDOK; an
// invalid colour converts to 0, black.
uint32_t MCColorDialog::GetColor() const { return FromQColor(selectedColor()); }

void MCColorDialog::LoadCustomColors()
{
    CustomColors& shared = Shared();
    auto profile = OpenProfile();
    profile->beginGroup(QString::fromLatin1(kSection));
    for (int i = 0; i < kCustomCount; ++i) {
        bool ok = false;
        const qlonglong v = profile->value(QString::number(i)).toLongLong(&ok);
        // A missing or non-numeric entry leaves ok false and gives white; the mask drops whatever
        // lies above the 24 colour bits.
        const uint32_t color = ok ? static_cast<uint32_t>(v) & 0xFFFFFFu : kWhite;
        shared.current[i] = shared.saved[i] = color;
    }
    profile->endGroup();
    shared.notLoaded = false;
}

void MCColorDialog::SaveCustomColors()
{
    CustomColors& shared = Shared();
    // Opened at the first changed slot, so an unchanged set never touches the profile.
    std::unique_ptr<QSettings> profile;
    for (int i = 0; i < kCustomCount; ++i) {
        if (shared.current[i] == shared.saved[i])
            continue;
        if (!profile) {
            profile = OpenProfile();
            profile->beginGroup(QString::fromLatin1(kSection));
        }
        // A missing key loads as white, so removing it reads back the same.
        if (shared.current[i] == kWhite)
            profile->remove(QString::number(i));
        else
            profile->setValue(QString::number(i), static_cast<qlonglong>(shared.current[i]));
        shared.saved[i] = shared.current[i];
    }
    if (profile) {
        profile->endGroup();
        // Writes the changes out now instead of when Qt next gets to it.
        profile->sync();
    }
}

bool MCColorDialog::IsNotLoaded() { return Shared().notLoaded; }

uint32_t MCColorDialog::GetCustomColor(int slot)
{
    return slot >= 0 && slot < kCustomCount ? Shared().current[slot] : kWhite;
}

void MCColorDialog::SetCustomColor(int slot, uint32_t color)
{
    if (slot >= 0 && slot < kCustomCount)
        Shared().current[slot] = color & 0xFFFFFFu;
}

void MCColorDialog::ResetCustomColors()
{
    CustomColors& shared = Shared();
    for (int i = 0; i < kCustomCount; ++i)
        shared.current[i] = shared.saved[i] = kWhite;
    // The next DoModal reads the profile again; the stored keys are left alone.
    shared.notLoaded = true;
}

bool MCColorDialog::PickColor(QWidget* parent, uint32_t& color)
{
    MCColorDialog dlg(0, parent);
    dlg.SetInitialColor(color);
    // On Cancel the caller's colour stays untouched.
    if (dlg.DoModal() != IDOK)
        return false;
    color = dlg.GetColor();
    return true;
}

QColor MCColorDialog::ToQColor(uint32_t color)
{
    // For example, 0xFF8040 gives red 0x40, green 0x80 and blue 0xFF; the top byte is ignored.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

uint32_t MCColorDialog::FromQColor(const QColor& color)
{
    // QRgb orders its channels differently, so each is moved singly; alpha is dropped and the top
    // byte stays 0.
    const QRgb rgb = color.rgb();
    return static_cast<uint32_t>(qRed(rgb)) | (static_cast<uint32_t>(qGreen(rgb)) << 8) |
           (static_cast<uint32_t>(qBlue(rgb)) << 16);
}

// ---------------------------------------------------------------- MCColorButton

MCColorButton::MCColorButton(QWidget* parent) : QPushButton(parent) {}

void MCColorButton::SetColor(uint32_t color)
{
    m_color = color;
    update();
}

void MCColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor c = MCColorDialog::ToQColor(m_color);
    painter.setPen(QPen(c, 1));
    painter.setBrush(c);
    // Pen and brush share the colour, and the outline reaches one pixel past the given size, so
    // the reduced rectangle fills the button exactly.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
