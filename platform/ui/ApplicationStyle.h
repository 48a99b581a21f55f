#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QProxyStyle>

// The application's style: the platform's, whose drawing it leaves as it is,
// with some standard icons made another way. Qt's Fusion style reads the images
// of its arrows and toolbar extension buttons with a reader found by probing,
// which on first use loads every image plugin there is, and their libraries,
// before the first window can be drawn. Where no icon theme has them, the same
// images are read here with the PNG reader named, so the icons are the ones
// the style would give.
class LUMISK_PLATFORM_EXPORT ApplicationStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Takes the base style over.
    explicit ApplicationStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
