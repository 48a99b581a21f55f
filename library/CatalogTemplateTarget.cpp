/*
 * Recovers the template-target side of a window with a cross-cast, dropping constness so the
 * caller can apply templates.
 */
#include "library/CatalogTemplateTarget.h"

#include <QWidget>

CatalogTemplateTarget* CatalogTemplateTarget::ofWindow(const QWidget* window) {
    return dynamic_cast<CatalogTemplateTarget*>(const_cast<QWidget*>(window));
}
