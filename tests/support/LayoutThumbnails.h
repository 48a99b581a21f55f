#pragma once

#include "layout/TemplateRenderer.h"
#include "library/TemplateThumbnailDrawer.h"

// Template thumbnails drawn by the layout's renderer, as the application
// installs them at start, while alive.
struct LayoutThumbnails {
    LayoutThumbnails() { TemplateThumbnailDrawer::install(&TemplateRenderer::thumbnailDrawer()); }
    ~LayoutThumbnails() { TemplateThumbnailDrawer::install(nullptr); }
    LayoutThumbnails(const LayoutThumbnails&) = delete;
    LayoutThumbnails& operator=(const LayoutThumbnails&) = delete;
};
