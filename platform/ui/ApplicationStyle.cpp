/*
 * Overrides only standardIcon. For the arrow and toolbar-extension icons in a table, it builds the
 * icon from the Fusion style's own PNG images at three sizes, read through
 * Resources::imageFromBytes with the format named. This happens only when the base style is Fusion
 * and no icon theme provides the icon. Every other case, and any missing image, goes back to
 * QProxyStyle.
 */
#include "platform/ui/ApplicationStyle.h"

#include "platform/foundation/Resources.h"

#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QStyleOption>
#include <algorithm>
#include <iterator>

namespace {

// Where Qt's common style keeps the images of its standard icons.
constexpr char kStyleImages[] = ":/qt-project.org/styles/commonstyle/images/";

struct ImageIcon {
    QStyle::StandardPixmap which;
    const char* imageName;   // the images are <name><size>.png
    const char* rightToLeft; // the same for right-to-left layouts, if it differs
    const char* themeName;   // in an icon theme, which the style takes first
    int sizes[3];
};

// Only the horizontal extension button has a right-to-left image. The vertical one has no theme
// name, so under Fusion it always comes from the images.
constexpr ImageIcon kImageIcons[] = {
    {QStyle::SP_ArrowLeft, "left-", nullptr, "go-previous", {16, 32, 128}},
    {QStyle::SP_ArrowRight, "right-", nullptr, "go-next", {16, 32, 128}},
    {QStyle::SP_ArrowUp, "up-", nullptr, "go-up", {16, 32, 128}},
    {QStyle::SP_ArrowDown, "down-", nullptr, "go-down", {16, 32, 128}},
    {QStyle::SP_ToolBarHorizontalExtensionButton,
     "toolbar-ext-h-",
     "toolbar-ext-h-rtl-",
     nullptr,
     {8, 16, 32}},
    {QStyle::SP_ToolBarVerticalExtensionButton, "toolbar-ext-v-", nullptr, nullptr, {5, 10, 20}},
};

// Null when one of the images is not there.
QIcon imagesIcon(const char* name, const int (&sizes)[3]) {
    // For "left-" the files read are left-16.png, left-32.png and left-128.png, one pixmap each.
    QIcon icon;
    for (const int size : sizes) {
        QFile file(QLatin1String(kStyleImages) + QLatin1String(name) + QString::number(size) +
                   QStringLiteral(".png"));
        const QImage image = file.open(QIODevice::ReadOnly)
                                 ? Resources::imageFromBytes(file.readAll(), "png")
                                 : QImage();
        // One missing or unreadable size discards the whole icon rather than leaving it partly
        // built.
        if (image.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

ApplicationStyle::ApplicationStyle(QStyle* base) : QProxyStyle(base) {}

QIcon ApplicationStyle::standardIcon(StandardPixmap which, const QStyleOption* option,
                                     const QWidget* widget) const {
    // Another style's icons, or a theme's, come the style's own way.
    const auto found = std::find_if(std::begin(kImageIcons), std::end(kImageIcons),
                                    [which](const ImageIcon& icon) { return icon.which == which; });
    // An icon outside the table, a base style other than Fusion, or a theme icon present under a
    // set theme name each leave the icon to the proxied style.
    if (found == std::end(kImageIcons) || baseStyle()->name() != QLatin1String("fusion") ||
        (found->themeName && !QIcon::themeName().isEmpty() &&
         QIcon::hasThemeIcon(QLatin1String(found->themeName))))
        return QProxyStyle::standardIcon(which, option, widget);
    // The option's direction wins, and the application's layout direction is used when there is no
    // option.
    const Qt::LayoutDirection direction =
        option ? option->direction : QGuiApplication::layoutDirection();
    const char* name =
        direction == Qt::RightToLeft && found->rightToLeft ? found->rightToLeft : found->imageName;
    if (QIcon icon = imagesIcon(name, found->sizes); !icon.isNull())
        return icon;
    return QProxyStyle::standardIcon(which, option, widget);
}
