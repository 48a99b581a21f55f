#pragma once

#include "library/TemplateHandle.h"

class QWidget;

// Posted (sender the mapper) when the master template of a catalog's layout changes.
inline constexpr char kTemplateMapperMasterChangedNotify[] = "TemplateMapperMasterChangedNofity";

// A catalog window as the template manager sees it: the template its pages are
// laid out on, and the command that changes it.
class CatalogTemplateTarget {
public:
    // The window as a target; null for any other window.
    static CatalogTemplateTarget* ofWindow(const QWidget* window);

    // The master template of the window's catalog; null without one.
    virtual TemplateHandleRef masterTemplate() const = 0;
    // Makes the template the catalog's master, as one undoable change, and
    // shows the layout; false when the window has no catalog.
    virtual bool applyMasterTemplate(const TemplateHandleRef& handle) = 0;

protected:
    CatalogTemplateTarget() = default;
    virtual ~CatalogTemplateTarget() = default;
    CatalogTemplateTarget(const CatalogTemplateTarget&) = delete;
    CatalogTemplateTarget& operator=(const CatalogTemplateTarget&) = delete;
};
