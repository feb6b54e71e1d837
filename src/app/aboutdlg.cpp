/*
 * Builds a modal About box in one pass: the constructor makes the child widgets, fills them and
 * lays them out in a grid. The icon is drawn from an SVG in the compiled-in resources, so these
 * are registered before it is loaded. The notices come from a static method, which gives the same
 * text without a dialog.
 */
#include "app/aboutdlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSvgRenderer>

// Q_INIT_RESOURCE declares an external function, so it has to be expanded in a function outside
// any namespace.
static void InitAboutResources()
{
    Q_INIT_RESOURCE(app);
}

QString CAboutDlg::NoticeText()
{
    const QString parts[] = {
        QStringLiteral("Warning: this computer program is protected by copyright law and international "
                       "treaties. Unauthorized reproduction or distribution of this program, or any portion "
                       "of it, may result in severe civil and criminal penalties, and will be prosecuted to "
                       "the maximum extent possible under the law."),
        QStringLiteral("This software is based in part on the work of the Independent JPEG Group. "
                       "Lossless JPEG coding uses the lossless extension of the IJG library as distributed "
                       "with the Grassroots DICOM library. JPEG 2000 coding uses the OpenJPEG library "
                       "(BSD licence, Universite catholique de Louvain and the OpenJPEG contributors)."),
        QStringLiteral("Disclaimer. This program has no CE mark or FDA approval, and is not to be used for "
                       "clinical purposes,or in any way to affect patient management."),
    };
    QString text;
    for (const QString& p : parts) text += p + QStringLiteral("\n\n");
    return text;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    InitAboutResources();
    setWindowTitle(QStringLiteral("About Varlo DICOM Viewer"));
    setModal(true);

    auto* icon = new QLabel(this);
    QPixmap pix(48, 48);
    // A new pixmap has undefined contents, and the SVG paints only its own shapes.
    pix.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QSvgRenderer svg(QStringLiteral(":/app/vlviewer.svg"));
        QPainter p(&pix);
        svg.render(&p);
    }
    icon->setPixmap(pix);

    auto* name = new QLabel(QStringLiteral("Varlo DICOM Viewer"), this);
    auto* version = new QLabel(QStringLiteral("Version 7.2.1"), this);
    auto* bits = new QLabel(QStringLiteral("(64 bit)"), this);
    bits->setObjectName(QStringLiteral("1000"));

    m_pNotices = new QPlainTextEdit(this);
    m_pNotices->setObjectName(QStringLiteral("1003"));
    m_pNotices->setReadOnly(true);
    // setReadOnly sets the interaction flags itself, so this call has to follow it to add
    // selection by keyboard.
    m_pNotices->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_pNotices->setPlainText(NoticeText());
    m_pNotices->setMinimumSize(420, 160);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    // The icon spans the two text rows in column 0; notices and buttons span the three columns.
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(name, 0, 1, 1, 2);
    grid->addWidget(version, 1, 1);
    grid->addWidget(bits, 1, 2);
    grid->addWidget(m_pNotices, 2, 0, 1, 3);
    grid->addWidget(buttons, 3, 0, 1, 3);
}
