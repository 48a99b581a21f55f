#pragma once

#include "documents/VQViewSwitch.h"
#include "library/ViewSwitchControl.h"
#include "support/LayoutThumbnails.h"

// The template manager's services as the application installs them at start,
// while alive: the catalog window's view switch and the layout's thumbnails.
struct CatalogViewSwitches {
    CatalogViewSwitches() {
        ViewSwitchControl::setMaker([](QWidget* parent) { return new VQViewSwitch(parent); });
    }
    ~CatalogViewSwitches() { ViewSwitchControl::setMaker({}); }
    CatalogViewSwitches(const CatalogViewSwitches&) = delete;
    CatalogViewSwitches& operator=(const CatalogViewSwitches&) = delete;

    LayoutThumbnails thumbnails;
};

// The switch the application made, as the catalog window's widget.
inline VQViewSwitch& catalogViewSwitch(ViewSwitchControl* control) {
    return static_cast<VQViewSwitch&>(*control->widget());
}
