/*
 * Keeps a process-wide map from each catalog to the owner that claimed it, guarded by one mutex so
 * threads can look owners up. Claims replace earlier ones, and an owner's destructor drops its own
 * claim.
 */
#include "layout/CatalogLayoutOwner.h"

#include <QHash>
#include <mutex>

namespace {

// Output copies of a mapper may ask from their own threads.
std::mutex ownersLock;

QHash<const VQFileCatalog*, CatalogLayoutOwner*>& owners() {
    static QHash<const VQFileCatalog*, CatalogLayoutOwner*> shared;
    return shared;
}

} // namespace

CatalogLayoutOwner* CatalogLayoutOwner::ofCatalog(const VQFileCatalog* catalog) {
    if (!catalog)
        return nullptr;
    std::lock_guard locked(ownersLock);
    return owners().value(catalog);
}

CatalogLayoutOwner::~CatalogLayoutOwner() {
    claimCatalog(nullptr);
}

void CatalogLayoutOwner::claimCatalog(const VQFileCatalog* catalog) {
    std::lock_guard locked(ownersLock);
    // The entry is removed only while it still names this owner, so a catalog claimed since by
    // another owner keeps that one.
    if (_claimed && owners().value(_claimed) == this)
        owners().remove(_claimed);
    _claimed = catalog;
    if (_claimed)
        owners().insert(_claimed, this);
}
