#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class Pasteboard;
class VQFileCatalog;

// Entry records copied from a catalog: the archive of an array of dictionaries
// of "en_" keys.
inline constexpr char kVQFileCatalogObjectPboardType[] = "VQFileCatalogObject";

// What the catalog takes from a drop or a paste, in one place for every view
// that receives photos: the catalog's grid, its window and the layout panel.
namespace DroppedPhotos {

// The platform's image file extensions (lower case), as its image readers know them.
QStringList imageFileTypes();
// Whether the extension (any case) is one of them.
bool isImageFileExtension(const QString& extension);

// The dropped paths with every folder replaced by the photos under it, walked
// deep in name order; a file is kept as given. Photos are files with an image
// extension or that meet the catalog's own criteria; hidden files are skipped.
QStringList expandFolders(const QStringList& paths, const VQFileCatalog& catalog);

// Whether the catalog takes the file handed over (dropped, pasted, opened) by
// its type. One it does not take is skipped without a message: the log says
// so in one line. A photo of a type it takes that cannot be read is the add's
// to refuse, and that names it.
bool catalogTakesFile(const VQFileCatalog& catalog, const QString& path);

// Adds the files (folders walked) one after another from `position` on (−1
// appends), skipping those the catalog does not take; answers how many were
// added.
int addFilesAtPosition(VQFileCatalog& catalog, const QStringList& paths, int position);

// The pasteboard's URL when its path has an image extension; empty otherwise.
QUrl imageURL(const Pasteboard& pasteboard);

// Adds what the pasteboard offers, first of file names (folders walked), an
// image URL and a picture, at `position`; answers how many entries were added.
int addFromPasteboard(VQFileCatalog& catalog, const Pasteboard& pasteboard, int position);

// Whether the clipboard holds something a paste into a catalog takes: entries
// copied from a catalog, file names or a picture.
bool clipboardCanBePasted();

} // namespace DroppedPhotos
