/*
 * Builds the widgets that the processing dialogs share and names them by their numeric control
 * ids, so they can be found by object name. The widgets are created with the given parent, which
 * owns them; callers get plain pointers.
 */
#include "imgcmd/dialogrows.h"

#include "ui/smallcontrols.h"
#include "ui/uishell.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>

MCHistogramBox::MCHistogramBox(QWidget* parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("1002"));
    // Keeps the picture out of the tab order, though it is a button.
    setFocusPolicy(Qt::NoFocus);
}

void MCHistogramBox::SetPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

void MCHistogramBox::paintEvent(QPaintEvent* event)
{
    if (m_picture.isNull()) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawImage(rect(), m_picture);
}

MCValueRow AddValueRow(QWidget* parent, QGridLayout* grid, int row, const QString& label, int sliderId,
                       int editId, int spinId)
{
    MCValueRow r;
    r.slider = new QSlider(Qt::Horizontal, parent);
    r.slider->setObjectName(QString::number(sliderId));
    r.slider->setMinimumWidth(160);
    r.edit = new MCEditDisabled(parent);
    r.edit->setObjectName(QString::number(editId));
    r.edit->setReadOnly(true);
    r.edit->setFixedWidth(48);
    r.edit->setAlignment(Qt::AlignRight);
    r.spin = new MCUpDown(parent);
    r.spin->setObjectName(QString::number(spinId));
    int column = 0;
    // Tests for a null string, not an empty one: a null label moves the slider to column 0, while
    // an empty label still takes a column.
    if (!label.isNull())
        grid->addWidget(new QLabel(label, parent), row, column++);
    grid->addWidget(r.slider, row, column++);
    grid->addLayout(EditWithSpin(r.edit, r.spin), row, column);
    return r;
}

QPushButton* AddHelpButton(QWidget* parent, int context)
{
    auto* help = new QPushButton(QStringLiteral("Help..."), parent);
    help->setObjectName(QStringLiteral("1367"));
    // Keeps Enter from triggering Help when the button has the focus.
    help->setAutoDefault(false);
    QObject::connect(help, &QPushButton::clicked, parent, [context] { UiShell().ShowHelp(context); });
    return help;
}
