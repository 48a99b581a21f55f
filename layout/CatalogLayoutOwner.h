#pragma once

class UndoManager;
class VQFileCatalog;

// The document that lays a catalog out, as the catalog's mappers see it: where
// their changes are undone. A document claims its catalog for as long as it
// owns it.
class CatalogLayoutOwner {
public:
    // The catalog's owner; null while none claims it.
    static CatalogLayoutOwner* ofCatalog(const VQFileCatalog* catalog);

    virtual UndoManager* layoutUndoManager() = 0;

protected:
    CatalogLayoutOwner() = default;
    virtual ~CatalogLayoutOwner();
    CatalogLayoutOwner(const CatalogLayoutOwner&) = delete;
    CatalogLayoutOwner& operator=(const CatalogLayoutOwner&) = delete;

    // Makes this the catalog's owner; null gives up the catalog claimed before.
    void claimCatalog(const VQFileCatalog* catalog);

private:
    const VQFileCatalog* _claimed = nullptr;
};
