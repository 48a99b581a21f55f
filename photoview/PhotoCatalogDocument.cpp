/*
 * Ties a catalog document pointer to its Document, whose destruction nulls it.
 */
#include "photoview/PhotoCatalogDocument.h"

#include "platform/documents/Document.h"

PhotoCatalogDocumentRef::PhotoCatalogDocumentRef(PhotoCatalogDocument* document)
    : _object(document ? &document->photoDocument() : nullptr), _document(document) {}
