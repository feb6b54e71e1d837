// The MPR view's commands that take a plane out: a DICOM file resampled anew along the plane's
// cut line, a picture file of the plane as shown, and the plane on the clipboard.
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "app/base/appmessages.h"
#include "dicom/dicomfile.h"
#include "document/annotatedframe.h"
#include "document/varlodicomdoc.h"
#include "export/frameexport.h"
#include "export/savedialog.h"
#include "frame/editableframe.h"
#include "imaging/dib.h"
#include "imaging/mcbitmap.h"
#include "imaging/mcimage.h"
#include "mpr/mprplanes.h"
#include "mpr/mprsavefile.h"
#include "mpr/mprwindow.h"
#include "mpr/viewmpr.h"
#include "pixeldata/jpeg2000file.h"
#include "ui/dialogids.h"
#include "app/base/appmessages.h"
#include "app/base/filedialog.h"
#include "ui/uishell.h"

namespace {
// The folder of the file of the current display position, with its trailing '/'; empty for
// a header without path.
QString StartFolder(CVarloDICOMDoc& doc)
{
    // The position is signed and is raised to 0 before the cast; -1 would otherwise become frame
    // 4294967295.
    const CDicomFile* header = doc.GetHeaderOfFrame(static_cast<uint32_t>(std::max(0, doc.m_ImageSet.m_nCurrentPosition)));
    if (!header) return QString();
    const QString path = header->GetFilePath();
    const int slash = path.lastIndexOf(u'/');
    // The + 1 keeps the slash: in "/a/b/c.dcm" the last one is at 4, so the first 5 characters,
    // "/a/b/", are returned.
    return slash < 0 ? QString() : path.left(slash + 1);
}

// Asks which plane; -1 for Cancel.
int AskPlane(QWidget* parent, const QString& title)
{
    // The dialog copies the choice back before it closes with OK, so m_nChoice can be read after
    // DoModal. Callers test for a negative result before they use it as a plane number.
    MCDlgMPROperations dialog(parent);
    dialog.m_strTitle = title;
    if (dialog.DoModal() != IDOK) return -1;
    return dialog.m_nChoice;
}

void ClipboardError() { VLShowMessage(QStringLiteral("Clipboard error"), MCMessageIcon::Error); }
}  // namespace

// Each pass of the loop asks for a path, resamples the plane along its cut line and writes it
// under the image set's kept header. A cancelled dialog or a failure ends the whole command, and a
// file written by an earlier pass stays on disk.
void MCViewMPR::OnSaveMPR()
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    const int choice = AskPlane(UiShell().MainWindow(), QStringLiteral("Save MPR as DICOM file"));
    if (choice < 0) return;
    MCImageSet& set = doc->m_ImageSet;
    const QString folder = StartFolder(*doc);
    // "Left and Right" saves each plane along its own line (0 and 1), as MPR1.dcm and MPR2.dcm:
    // line 2 lies in the first plane's coordinates and is never sampled over the frames.
    const std::vector<int> lines = choice == 2 ? std::vector<int>{0, 1} : std::vector<int>{choice == 1 ? 1 : 0};
    for (int line : lines) {
        MCFileDialogSimple dialog(false, QStringLiteral("dcm"), QStringLiteral("MPR%1.dcm").arg(line + 1),
                                  MCFileDialogBase::kHideReadOnly | MCFileDialogBase::kOverwritePrompt,
                                  QStringLiteral("Dicom Files (*.dcm)|*.dcm||"), UiShell().MainWindow());
        dialog.m_strInitialDir = folder;
        if (dialog.DoModal() != IDOK) return;
        const QString path = dialog.GetPathName();
        // The caller owns the resampled image, so the unique_ptr frees it at the end of the pass
        // and on every early return. Sampling comes after the file dialog, so a cancelled save
        // costs no resampling.
        std::unique_ptr<MCImage> image(vlmpr::ResliceAlongLine(set, line));
        const CDicomHeader* header = set.GetKeptHeader();
        if (!image || !header) {
            VLShowMessage(QStringLiteral("I cannot create the image    "), MCMessageIcon::Error);
            return;
        }
        if (!SaveMPRPlaneAsDicom(*header, *image, path)) {
            VLShowMessage(QStringLiteral("I cannot create the image    "), MCMessageIcon::Error);
            return;
        }
        // Adds the owner's write permission to those the file already has, and takes none away.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    }
}

// The extension of the chosen path, not the selected filter, decides the format. JPEG 2000 is
// encoded from the plane's image, while the other formats are written from its display bitmap.
void MCViewMPR::OnExportMPR()
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    const int choice = AskPlane(UiShell().MainWindow(), QStringLiteral("Export MPR to image format"));
    if (choice < 0) return;
    MCSaveDialog dialog(QStringLiteral("bmp"), QStringLiteral("MPR%1").arg(choice + 1), MCFileDialogBase::kOverwritePrompt,
                        QStringLiteral("Bitmap Files (*.bmp)|*.bmp|JPEG Files (*.jpg)|*.jpg;*.jpe;*.jpeg|Tiff Files "
                                       "(*.tif)|*.tif|PNG Files (*.png)|*.png|JPEG2000 Files (*.jp2,j2k)|*.jp2;*.j2k|All "
                                       "Files (*.*)|*.*||"),
                        UiShell().MainWindow());
    // The starting compression value; whatever the dialog holds after OK goes to the JPEG 2000 and
    // JPEG writers.
    dialog.m_nCompression = 96;
    const QString folder = StartFolder(*doc);
    // A header without a folder leaves the dialog's own initial folder in place.
    if (!folder.isEmpty()) dialog.m_strInitialDir = folder;
    if (dialog.DoModal() != IDOK) return;
    const QString path = dialog.GetPathName();
    if (choice != 0 && choice != 1) return;
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(u'.');
    // The dot stays in the extension and the case is dropped: "MPR1.JPG" gives ".jpg". The dot is
    // searched in the file name alone, so one in a folder name does not count.
    const QString ext = dot < 0 ? QString() : name.mid(dot).toLower();
    // The choice is 0 or 1 here, and serves directly as the index of the resliced frame.
    MCEditableFrame* frame = doc->m_ImageSet.m_pReslicedFrames[choice];
    MCImage* image = frame ? frame->GetImage() : nullptr;
    if (!image) return;
    if (ext == QLatin1String(".jp2") || ext == QLatin1String(".j2k")) {
        WriteJpeg2000FromImage(path, *image, dialog.m_nCompression);
        return;
    }
    const char* mime = nullptr;
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg") || ext == QLatin1String(".jpe"))
        mime = "image/jpeg";
    else if (ext == QLatin1String(".bmp"))
        mime = "image/bmp";
    else if (ext == QLatin1String(".png"))
        mime = "image/png";
    else if (ext == QLatin1String(".tif") || ext == QLatin1String(".tiff"))
        mime = "image/tiff";
    // A name without an extension, or with one not listed above, ends the command with no file
    // written.
    if (!mime) return;
    const QImage* bitmap = frame->GetDisplayBitmap();
    QByteArray format;
    // FindEncoderClsid fills in the format that SavePictureFile needs, so it has to succeed first.
    if (!bitmap || bitmap->isNull() || !FindEncoderClsid(QString::fromLatin1(mime), format)) return;
    // Only JPEG takes the compression value; the other formats get -1.
    SavePictureFile(*bitmap, path, format, std::strcmp(mime, "image/jpeg") == 0 ? dialog.m_nCompression : -1);
}

namespace {
// The plane's display bitmap with the plane frame's annotations drawn 1:1 over it.
QImage AnnotatedPlane(MCViewMPR& view, int plane)
{
    CVarloDICOMDoc* doc = view.GetDocument();
    // Tiles are numbered one above the planes: plane 0 is in tile 1 and plane 1 in tile 2.
    MCEditableFrame* frame = view.TileFrame(plane + 1);
    const QImage* bitmap = frame ? frame->GetDisplayBitmap() : nullptr;
    // The null image returned here is what OnCopyAnnotatedMPR reports as a clipboard error.
    if (!doc || !bitmap || bitmap->isNull()) return {};
    // The drawing goes onto this converted copy, so the frame's display bitmap keeps no
    // annotations. The conversion also gives QPainter a format it can draw on, which an indexed
    // bitmap is not.
    QImage picture = bitmap->convertToFormat(QImage::Format_RGB888);
    QPainter g(&picture);
    doc->DrawAnnotationTexts(&g, frame);
    doc->DrawAnnotationArrows(&g, frame);
    DrawMeasurementsGdiplus(*doc, &g, frame, view.m_nMeasurementUnits, PlaneDistanceLabelText);
    DrawAnglesGdiplus(&g, frame);
    // Ends the painting before the picture is returned, as the painter is still in scope at that
    // point.
    g.end();
    return picture;
}
}  // namespace

// Builds a fresh bitmap from the plane's image instead of taking the one on display, so
// annotations are not part of the copy.
void MCViewMPR::OnCopyMPR()
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    const int choice = AskPlane(UiShell().MainWindow(), QStringLiteral("Copy MPR to clipboard"));
    if (choice < 0) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        ClipboardError();
        return;
    }
    MCEditableFrame* frame = choice < 2 ? doc->m_ImageSet.m_pReslicedFrames[choice] : nullptr;
    MCImage* image = frame ? frame->GetImage() : nullptr;
    // The plane through its own window, not inverted, as a 32-bit bitmap.
    std::unique_ptr<MCBitmap> bitmap(image ? new (std::nothrow) MCBitmap(image, false) : nullptr);
    if (bitmap && bitmap->GetDib()) bitmap->ConvertTo32Bit();
    // A missing frame, image or DIB ends in a null picture here, so the one test below covers them
    // together.
    const QImage picture = bitmap && bitmap->GetDib() ? DibToQImage(bitmap->GetDib()) : QImage();
    if (picture.isNull()) {
        ClipboardError();
        return;
    }
    clipboard->setImage(picture);
}

void MCViewMPR::OnCopyAnnotatedMPR()
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    const int choice = AskPlane(UiShell().MainWindow(), QStringLiteral("Copy MPR to clipboard"));
    if (choice < 0) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QImage picture = choice < 2 ? AnnotatedPlane(*this, choice) : QImage();
    // The clipboard is left untouched unless there is a complete picture to put on it.
    if (!clipboard || picture.isNull()) {
        ClipboardError();
        return;
    }
    clipboard->setImage(picture);
}
