#pragma once

#include <QColorSpace>
#include <QImage>
#include <QStringList>

class QDir;

// How much noise a photo carries: fine noise, the same in every channel, on
// smooth gradients, or a camera's grain, each channel's its own and stronger,
// over fine detail, which costs a JPEG decoder several times more bits to
// read (a camera's 12 MP JPEG holds 5 to 8 MB).
enum class Grain { Fine, Camera };

// Gradients with noise, so that a JPEG of it has a photograph's size and
// detail. The seed shifts the colours, so files of different seeds differ.
QImage syntheticPhoto(int seed, int width = 4000, int height = 3000, Grain grain = Grain::Fine);

// Writes `count` such photos as "photo<i>.jpg" (quality 90) into `dir` and
// answers their paths; aborts the run when one can't be written. A valid colour
// space goes into each file as its ICC profile.
QStringList writeSyntheticPhotos(const QDir& dir, int count, int width = 4000, int height = 3000,
                                 const QColorSpace& space = QColorSpace(),
                                 Grain grain = Grain::Fine);
