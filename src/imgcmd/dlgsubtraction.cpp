/*
 * Subtracts another frame of the document from the current one, or the reverse, with an x and y
 * offset. m_Values stands between the widgets and the engine: an arrow step reads all fields into
 * it, changes one value and writes all fields back, while Compute looks at m_Values alone. Writes
 * to the fields are made with signals blocked, so they do not come back as edits. The document
 * supplies both the number of frames and the mask image; without one the count is 0 and there is
 * no preview.
 */
#include "imgcmd/dlgsubtraction.h"

#include "document/varlodicomdoc.h"
#include "imgcmd/dialogrows.h"
#include "imgproc/imageprocessor.h"
#include "ui/smallcontrols.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

MCUpDown* Spin(QWidget* parent, QWidget* buddy, const char* id)
{
    auto* spin = new MCUpDown(parent);
    spin->setObjectName(QString::fromLatin1(id));
    spin->SetBuddy(buddy);
    return spin;
}

// A template because the mask box is a plain QLineEdit and the offset boxes are MCEditDisabled;
// each caller gets its own type back without a cast.
template <typename Edit>
Edit* NumberEdit(QWidget* parent, const char* id)
{
    auto* edit = new Edit(parent);
    edit->setObjectName(QString::fromLatin1(id));
    edit->setFixedWidth(70);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

}  // namespace

MCDlgSubtraction::MCDlgSubtraction(QWidget* parent) : MCPreviewDialog(parent)
{
    setWindowTitle(QStringLiteral("Subtraction"));
    setObjectName(QStringLiteral("630"));
    // The subtraction takes the whole image and shows no wait cursor.
    m_Preview.SetSelectionUse(false);
    m_Preview.SetWaitCursor(false);

    auto* mask = new QGroupBox(QStringLiteral("Mask Image"), this);
    m_edMask = NumberEdit<QLineEdit>(mask, "1630");
    MCUpDown* maskSpin = Spin(mask, m_edMask, "1626");
    auto* maskRow = new QHBoxLayout(mask);
    maskRow->addWidget(new QLabel(QStringLiteral("Mask Image"), mask));
    maskRow->addLayout(EditWithSpin(m_edMask, maskSpin));

    auto* offset = new QGroupBox(QStringLiteral("Image Offset"), this);
    m_edOffsetX = NumberEdit<MCEditDisabled>(offset, "1168");
    // Read-only stops typing but not setText, so the offsets change through their arrows while the
    // mask position can also be typed.
    m_edOffsetX->setReadOnly(true);
    m_edOffsetY = NumberEdit<MCEditDisabled>(offset, "1610");
    m_edOffsetY->setReadOnly(true);
    MCUpDown* spinX = Spin(offset, m_edOffsetX, "1612");
    MCUpDown* spinY = Spin(offset, m_edOffsetY, "1613");
    auto* offsetGrid = new QGridLayout(offset);
    offsetGrid->addWidget(new QLabel(QStringLiteral("Offset X"), offset), 0, 0);
    offsetGrid->addLayout(EditWithSpin(m_edOffsetX, spinX), 0, 1);
    offsetGrid->addWidget(new QLabel(QStringLiteral("Offset Y"), offset), 1, 0);
    offsetGrid->addLayout(EditWithSpin(m_edOffsetY, spinY), 1, 1);

    m_chkInvert = new QCheckBox(QStringLiteral("Invert (Mask Image - Current Image)"), this);
    m_chkInvert->setObjectName(QStringLiteral("1604"));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    auto* preview = new QPushButton(QStringLiteral("Preview"), this);
    preview->setObjectName(QStringLiteral("1228"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(preview);
    buttons->addStretch();

    auto* left = new QVBoxLayout;
    left->addWidget(mask);
    left->addWidget(offset);
    left->addWidget(m_chkInvert);
    auto* root = new QHBoxLayout(this);
    root->addLayout(left);
    root->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(preview, &QPushButton::clicked, this, &MCDlgSubtraction::OnPreview);
    // textChanged also fires for text set by code, unlike textEdited, so the places that set this
    // text have to block the signal.
    connect(m_edMask, &QLineEdit::textChanged, this, &MCDlgSubtraction::OnMaskEdited);
    connect(maskSpin, &MCUpDown::deltaPos, this, [this](int delta) {
        // Reading first makes the step start from what the box shows: with 5 typed, the arrow
        // moves on from 5. The offset arrows follow the same order.
        ReadValues();
        m_Values.SpinMask(delta, FrameCount());
        WriteFields();
    });
    connect(spinX, &MCUpDown::deltaPos, this, [this](int delta) {
        ReadValues();
        m_Values.SpinOffsetX(delta);
        WriteFields();
    });
    connect(spinY, &MCUpDown::deltaPos, this, [this](int delta) {
        ReadValues();
        m_Values.SpinOffsetY(delta);
        WriteFields();
    });
    // clicked comes from the user and not from setChecked, so WriteFields does not trigger it. The
    // read keeps GetInvert in step with the box.
    connect(m_chkInvert, &QCheckBox::clicked, this, [this] { ReadValues(); });
}

void MCDlgSubtraction::showEvent(QShowEvent* event)
{
    MCPreviewDialog::showEvent(event);
    if (!m_bInitialised) {
        m_bInitialised = true;
        // The boxes are empty until this first write puts the start values in them.
        WriteFields();
    }
}

// Asked for at each use and not stored, so a document set after construction is taken into
// account.
uint32_t MCDlgSubtraction::FrameCount() const
{
    const CVarloDICOMDoc* doc = m_Preview.GetDocument();
    return doc ? doc->m_ImageSet.m_nFrameCount : 0;
}

void MCDlgSubtraction::ReadValues()
{
    quint32 position = 0;
    // A text that is not a position (while it is being typed) leaves the position as it was.
    if (ParseUnsignedText(m_edMask->text(), &position))
        m_Values.maskPosition = position;
    long value = 0;
    // A failed parse leaves the old offset. Where long has 64 bits the clamp matters: 3000000000
    // becomes 2147483647 and does not wrap to a negative offset.
    if (ParseSignedText(m_edOffsetX->text(), &value))
        m_Values.offsetX = int32_t(std::clamp<long>(value, INT32_MIN, INT32_MAX));
    if (ParseSignedText(m_edOffsetY->text(), &value))
        m_Values.offsetY = int32_t(std::clamp<long>(value, INT32_MIN, INT32_MAX));
    m_Values.invert = m_chkInvert->isChecked();
}

void MCDlgSubtraction::WriteFields()
{
    // The blockers last to the end of the function. Otherwise a changed mask text would enter
    // OnMaskEdited, and through it ReadValues, before the remaining fields are written.
    const QSignalBlocker b1(m_edMask), b2(m_edOffsetX), b3(m_edOffsetY), b4(m_chkInvert);
    m_edMask->setText(QString::number(m_Values.maskPosition));
    m_edOffsetX->setText(QString::number(m_Values.offsetX));
    m_edOffsetY->setText(QString::number(m_Values.offsetY));
    m_chkInvert->setChecked(m_Values.invert);
}

void MCDlgSubtraction::OnMaskEdited()
{
    ReadValues();
    // This is the earlier position when the text did not parse. If the user clears a box that held
    // a valid 5, the position stays 5, the comparison finds no change and the box stays empty for
    // further typing.
    const uint32_t typed = m_Values.maskPosition;
    m_Values.KeepMaskIn(FrameCount());
    if (m_Values.maskPosition != typed) {
        // Text is replaced only when the position had to be moved, since setText puts the cursor
        // at the end. The block keeps this from calling the handler again.
        const QSignalBlocker block(m_edMask);
        m_edMask->setText(QString::number(m_Values.maskPosition));
    }
}

MCImage* MCDlgSubtraction::Compute(MCImageProcessor& engine)
{
    CVarloDICOMDoc* doc = m_Preview.GetDocument();
    // A missing document and a position without an image both end here with null, so the engine is
    // not called without a mask.
    const MCImage* mask = doc ? doc->GetImageAt(m_Values.maskPosition) : nullptr;
    if (!mask)
        return nullptr;
    return engine.Subtract(mask, m_Values.offsetX, m_Values.offsetY, m_Values.invert);
}
