/*
 * Holds one shared maker in a function-local static; make returns null until setMaker stores one.
 */
#include "library/ViewSwitchControl.h"

namespace {

ViewSwitchControl::Maker& maker() {
    static ViewSwitchControl::Maker shared;
    return shared;
}

} // namespace

void ViewSwitchControl::setMaker(Maker made) {
    maker() = std::move(made);
}

ViewSwitchControl* ViewSwitchControl::make(QWidget* parent) {
    return maker() ? maker()(parent) : nullptr;
}
