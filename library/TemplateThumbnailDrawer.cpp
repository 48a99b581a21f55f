/*
 * Keeps the installed drawer in an atomic pointer, so install and current may run on different
 * threads.
 */
#include "library/TemplateThumbnailDrawer.h"

#include <atomic>

namespace {

std::atomic<TemplateThumbnailDrawer*> installed{nullptr};

} // namespace

TemplateThumbnailDrawer* TemplateThumbnailDrawer::current() {
    return installed.load();
}

void TemplateThumbnailDrawer::install(TemplateThumbnailDrawer* drawer) {
    installed.store(drawer);
}
