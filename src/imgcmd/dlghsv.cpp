/*
 * Builds the hue, saturation and value rows from one table and, for the preview, passes their
 * current numbers to the engine.
 */
#include "imgcmd/dlghsv.h"

#include "imgproc/imageprocessor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

MCDlgHSV::MCDlgHSV(QWidget* parent) : MCAdjustDialog(QStringLiteral("Hue, Saturation and Value"), 368, parent)
{
    struct Spec {
        const char* group;
        int slider, edit, spin, minimum, maximum;
        int* index;
    };
    // The last field points to the member that receives the index AddValue returns. GetHue,
    // GetSaturation and GetValue look their numbers up by that index, so each row must keep its
    // own member.
    const Spec specs[] = {{"Hue", 1151, 1152, 1153, -180, 180, &m_nHue},
                          {"Saturation", 1154, 1155, 1156, -100, 100, &m_nSaturation},
                          {"Value", 1157, 1158, 1159, -100, 100, &m_nValue}};
    for (const Spec& s : specs) {
        auto* group = new QGroupBox(QString::fromLatin1(s.group), this);
        auto* grid = new QGridLayout(group);
        *s.index = AddValue(group, grid, 0, QString(), s.slider, s.edit, s.spin, s.minimum, s.maximum);
        Body()->addWidget(group);
    }
    AddPreviewGroup();
}

MCImage* MCDlgHSV::Compute(MCImageProcessor& engine)
{
    return engine.HueSaturationValue(GetHue(), GetSaturation(), GetValue());
}
