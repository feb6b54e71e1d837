/*
 * Shows the error box for a path that did not open, unless the document has already reported that
 * path.
 */
#include "document/openfailure.h"

#include "app/base/appmessages.h"
#include "document/varlodicomdoc.h"

void VLReportCouldNotOpen(const QString& path)
{
    if (CVarloDICOMDoc::LastReportedOpenFailure() == path)
        return;
    VLShowMessage(QStringLiteral("Could not open file: \"%1\"    ").arg(path), MCMessageIcon::Error);
}
