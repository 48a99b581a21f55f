#pragma once
// Whether every photo of a catalog shows its own thumbnail: each has been asked
// for, and the background loader is done with all of them, so no cell draws a
// placeholder any more.
#include "catalog/VQFileCatalog.h"
#include "platform/graphics/Image.h"

inline bool allThumbnailsLoaded(VQFileCatalog& catalog) {
    // Asking makes the loader queue a thumbnail not made yet.
    for (int i = 0; i < catalog.fileCount(); ++i)
        if (catalog.getFileAttributeAtIndex(kCatalogAttrThumbnail, i).value<Image>().isNull())
            return false;
    return catalog.fileCount() > 0 && !catalog.thumbnailsPending();
}
