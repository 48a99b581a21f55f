#pragma once

#include "documents/CatalogDocument.h"
#include "platform/foundation/Geometry.h"
#include "support/TestHost.h"

#include <QColorSpace>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Letter paper, in points.
inline constexpr Size kLetter{612, 792};

// The printing benches' layout: `photoCount` synthetic 12 MP photos in a folder
// of their own, and the first `pageCount` of them marked in a catalog document
// and laid out one to a page on a one-page Letter template with one full-page
// photo cell (and a print area over the whole page when asked), written into
// the template library under `id`. The photos carry `space`'s profile when
// it is given. The host's settings place the photos in
// sequence, at scale mode 0. Aborts when the layout does not give one page per
// photo.
struct LetterLayoutSetup {
    LetterLayoutSetup(int photoCount, int pageCount, const QString& id, bool withPrintArea,
                      const QColorSpace& space = QColorSpace());
    // The same over photos written before, by another process of the bench.
    LetterLayoutSetup(const QStringList& photoPaths, int pageCount, const QString& id,
                      bool withPrintArea);

    QTemporaryDir photos;
    QStringList paths;
    TestHost host;
    std::unique_ptr<CatalogDocument> document;

private:
    void layOut(int pageCount, const QString& id, bool withPrintArea);
};

// Tells the exporter to write pixels only: no colour profile, thumbnail or
// metadata, which it writes unless told not to.
void exportPixelsOnly();
