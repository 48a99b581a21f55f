#include "photoview/PhotoPanelHost.h"

namespace {

PhotoPanelHost::WindowLookup windowLookup = nullptr;

} // namespace

PhotoPanelHost* PhotoPanelHost::forWindow(const QWidget* window) {
    return window && windowLookup ? windowLookup(window) : nullptr;
}

void PhotoPanelHost::setWindowLookup(WindowLookup lookup) {
    windowLookup = lookup;
}
