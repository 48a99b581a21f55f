#include "library/CatalogTemplateTarget.h"

#include <QHash>

namespace {

QHash<const QWidget*, CatalogTemplateTarget*>& targets() {
    static QHash<const QWidget*, CatalogTemplateTarget*> shared;
    return shared;
}

} // namespace

CatalogTemplateTarget* CatalogTemplateTarget::ofWindow(const QWidget* window) {
    return window ? targets().value(window) : nullptr;
}

CatalogTemplateTarget::CatalogTemplateTarget(const QWidget* window) : _window(window) {
    targets().insert(_window, this);
}

CatalogTemplateTarget::~CatalogTemplateTarget() {
    targets().remove(_window);
}
