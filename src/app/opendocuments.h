#pragma once
// The application's roads from a path to open documents: File > Open, folders
// and DICOMDIR files opened series by series, and the entries that open one
// series of a DICOMDIR model.
#include <QString>
#include <cstddef>

#include "app/base/openroads.h"
#include "document/openfailure.h"

class CDicomDir;
class MCCommandMap;
class MCDocument;
class QWidget;

// The filter text of File > Open > Open File...
extern const char* const kOpenFileFilter;

// Registers File > Open > Open File... (57601) in the application's command map.
void VLRegisterOpenDocumentCommands(MCCommandMap& map);

// Opens every series of the model as its own document, with a wait dialog
// whose Cancel stops before the next series (and inside the one loading).
void OpenAllDicomDirSeries(const CDicomDir& model);

// Reads "DICOMDIR" in folder and opens its first series; the new document, or
// none when no document could be made or the series did not load.
MCDocument* OpenDicomDirFolderAsDocument(const QString& folder);

// Opens series n (from 0, counted patient by patient, study by study) of the
// model; none when n is past the last series or the series did not load.
MCDocument* OpenDicomDirSeriesByIndex(const CDicomDir& model, size_t n);

// Without a DICOMDIR browser: checks that path reads as a DICOMDIR ("Invalid DICOMDIR
// file." otherwise) and opens every series of it.
void OpenDicomDirWithoutBrowser(const QString& path);


// The document of the active view while the main window is shown; none otherwise.
MCDocument* ActiveViewDocument();

// The main frame's window, owner of the open commands' dialogs; none without a frame.
QWidget* VLMainWindow();

