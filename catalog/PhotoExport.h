#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Image.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class HeldFolder;
class QWidget;
class VQFileCatalog;

// What the exports of catalog photos share: the photo read at its natural size,
// the file's name, and what is done when that name is taken in the folder.

// Base name of exported and printed files that have no better one.
inline constexpr char kDefaultPhotoBaseName[] = "Vyx_Photo";

struct PhotoForExport {
    Image image;
    QByteArray metaData;
};

// The entry's photo at full resolution and its metadata, read with the catalog's
// screen-resolution and metadata modes switched for it and put back afterwards.
PhotoForExport readPhotoForExport(VQFileCatalog& entries, int index);

// A name that stays in the folder it is joined to and is not hidden by being empty.
bool isPlainFileName(const QString& name);

// The entry's file name; an entry without a file of its own goes by its display
// name, or by "Vyx_Photo" when that would leave the folder or hide the file.
QString exportBaseName(VQFileCatalog& entries, int index);

// The part `crop` of the photo; `crop` is in the photo's natural size, origin at
// the lower left. The part keeps the photo's pixel density, so a photo whose
// points are its pixels gives the crop's size in pixels. Safe on any thread.
Image croppedImage(const Image& photo, const Rect& crop, const Size& natural);

// What becomes of a name that is taken in the folder.
enum class TakenName {
    Ask,     // "DUP_EXPORT": skip, rename or replace
    Replace, // written over
    Skip,    // not written
    Refuse,  // nobody to ask: the export of that photo fails
};

// The questions about a taken name, answered by whoever runs the export (the
// user through sheets). Nothing: the export stops without an answer.
struct ExportNameQuestions {
    // "DUP_EXPORT": DefaultReturn skips, AlternateReturn renames, OtherReturn replaces.
    std::function<std::optional<int>(const QString& name)> askTaken;
    // The rename panel: a plain name the user typed, or empty when cancelled.
    std::function<std::optional<QString>(const QString& name)> askNewName;
};

// The name to write under in the folder held: `name` while it is free or is
// to be replaced, a name the user typed in the rename panel, as typed, or
// empty to skip.
// Nothing when the name is taken and is to be refused, or the questions
// stopped. Replacing removes nothing: the exporter replaces a file only once
// the new one is whole. `beforeCheck` receives each name before it is tested.
std::optional<QString>
settleExportName(const HeldFolder& folder, QString name, TakenName taken,
                 const ExportNameQuestions& questions,
                 const std::function<void(const QString&)>& beforeCheck = {});

// The user's side of the questions, as sheets on the window; `done` runs later,
// from the event loop, with the answer. The rename panel is shown again, with a
// beep, until it gives a name that stays in the folder and is not hidden, or is
// cancelled (empty).
void askTakenNameInSheet(QWidget* window, const QString& name, std::function<void(int)> done);
void askNewNameInSheet(QWidget* window, const QString& name, std::function<void(QString)> done);
