/*
 * Makes an uninitialised picture of the header's size, with alpha when the header has it, and says
 * why when no picture could be made.
 */
#include "platform/imaging/PictureHeader.h"

QImage PictureHeader::newPicture(QString* why) const {
    QImage picture(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (picture.isNull() && why)
        *why = QStringLiteral("its picture of %1 x %2 pixels does not fit in memory")
                   .arg(size.width())
                   .arg(size.height());
    return picture;
}
