#pragma once

class PhotoView;

// What a screen reader finds in a photograph panel: the photo it shows, an
// image named by the photo's file name, where the panel draws it; nothing
// while the panel shows a message instead.
namespace PhotoViewAccessible {

// Makes the panels answer so; once is enough, more calls change nothing.
void install();

// The panel shows another photo, or none: the image a screen reader holds
// is renewed.
void photoChanged(PhotoView* view);

} // namespace PhotoViewAccessible
