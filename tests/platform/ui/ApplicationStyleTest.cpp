#include "platform/ui/ApplicationStyle.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QColor kThemeArrowColour(10, 200, 30);

// An icon theme in a folder of its own holding one arrow, in a colour no style
// uses, so that a theme's arrow is told from the style's.
QString writeThemeWithPreviousArrow(const QTemporaryDir& folder) {
    const QDir theme(folder.filePath(QStringLiteral("arrows")));
    theme.mkpath(QStringLiteral("16x16/actions"));
    QFile index(theme.filePath(QStringLiteral("index.theme")));
    if (!index.open(QIODevice::WriteOnly))
        return {};
    index.write("[Icon Theme]\nName=arrows\nDirectories=16x16/actions\n\n"
                "[16x16/actions]\nSize=16\nType=Fixed\n");
    index.close();
    QImage arrow(16, 16, QImage::Format_ARGB32);
    arrow.fill(kThemeArrowColour);
    return arrow.save(theme.filePath(QStringLiteral("16x16/actions/go-previous.png")))
               ? folder.path()
               : QString();
}

} // namespace

// The icons the application's style makes itself look as Fusion's own, at the
// sizes and in the states widgets draw them: with no icon theme, with a theme
// that lacks the arrows and with one that has one of them, left to right and
// right to left.
TEST(ApplicationStyle, StandardIconsLookAsFusionsOwn) {
    QTemporaryDir themes;
    const QString themeFolder = writeThemeWithPreviousArrow(themes);
    ASSERT_FALSE(themeFolder.isEmpty());
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths(searchPaths + QStringList{themeFolder});

    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
    const ApplicationStyle ours(QStyleFactory::create(QStringLiteral("fusion")));
    struct Theme {
        const char* name;
        bool hasPrevious;
    };
    const Theme themeCases[] = {{"", false}, {"hicolor", false}, {"arrows", true}};
    const QStyle::StandardPixmap icons[] = {
        QStyle::SP_ArrowLeft,
        QStyle::SP_ArrowRight,
        QStyle::SP_ArrowUp,
        QStyle::SP_ArrowDown,
        QStyle::SP_ToolBarHorizontalExtensionButton,
        QStyle::SP_ToolBarVerticalExtensionButton,
        QStyle::SP_ArrowBack,
        QStyle::SP_MessageBoxWarning,
        QStyle::SP_DockWidgetCloseButton,
    };
    for (const Theme& theme : themeCases) {
        QIcon::setThemeName(QString::fromLatin1(theme.name));
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QStyleOption option;
            option.direction = direction;
            for (const QStyle::StandardPixmap which : icons) {
                SCOPED_TRACE(testing::Message() << "theme '" << theme.name << "', direction "
                                                << direction << ", icon " << which);
                const QIcon mine = ours.standardIcon(which, &option);
                const QIcon styles = fusion->standardIcon(which, &option);
                ASSERT_FALSE(mine.isNull());
                EXPECT_EQ(mine.availableSizes(), styles.availableSizes());
                for (const int side : {8, 16, 18, 32})
                    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
                        EXPECT_SAME_PICTURE(mine.pixmap(side, mode).toImage(),
                                            styles.pixmap(side, mode).toImage())
                            << side << " pixels, mode " << mode;
            }
        }
        // The theme's arrow is the one shown when the theme has it.
        const QImage previous = ours.standardIcon(QStyle::SP_ArrowLeft).pixmap(16).toImage();
        EXPECT_EQ(previous.pixelColor(8, 8) == kThemeArrowColour, theme.hasPrevious)
            << "theme '" << theme.name << "'";
    }
    QIcon::setThemeName(themeName);
    QIcon::setThemeSearchPaths(searchPaths);
}
