#pragma once

// The edit mode of a catalog window, held by its controller.
enum PhotoEditMode : int {
    PhotoEditModeNone = 0,
    PhotoEditModeCrop = 1,
    PhotoEditModeRedEye = 2,
    PhotoEditModeCaption = 3,
};
