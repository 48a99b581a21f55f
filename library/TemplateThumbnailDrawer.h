#pragma once

#include "library/TemplateHandle.h"
#include "platform/foundation/Geometry.h"

// Draws a template's page for its thumbnail. The application installs the
// layout's renderer at start; without a drawer, handles make no thumbnail.
// Used from worker threads too: a drawer must be safe on any thread.
class TemplateThumbnailDrawer {
public:
    virtual ~TemplateThumbnailDrawer() = default;
    // Draws the page of `handle`, scaled to `bounds`, into the focused image.
    virtual void drawThumbnail(const TemplateHandleRef& handle, Rect bounds) = 0;

    static TemplateThumbnailDrawer* current();
    // The drawer outlives every use; null removes it.
    static void install(TemplateThumbnailDrawer* drawer);
};
