#include "platform/graphics/Font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <algorithm>

Font::Font(QString family, float pointSize, int weight, bool italic)
    : _family(std::move(family)),
      _pointSize(pointSize > 0 ? std::min(pointSize, kMaxPointSize) : 12),
      _weight(std::clamp(weight, 1, 1000)), _italic(italic) {}

Font Font::systemFontOfSize(float pointSize) {
    // Without a desktop theme the general font names a generic family ("Sans
    // Serif") that no font is installed under; the family the font matches is
    // one the font pop-ups list, with its typefaces.
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QString family = system.family();
    if (!QFontDatabase::hasFamily(family))
        family = QFontInfo(system).family();
    return Font(family, pointSize);
}

Font Font::withFamily(const QString& family) const {
    Font f = *this;
    f._family = family;
    return f;
}

Font Font::withSize(float pointSize) const {
    return Font(_family, pointSize, _weight, _italic);
}

Font Font::withBold(bool bold) const {
    Font f = *this;
    f._weight = bold ? QFont::Bold : QFont::Normal;
    return f;
}

Font Font::withItalic(bool italic) const {
    Font f = *this;
    f._italic = italic;
    return f;
}

QFont Font::toQFont() const {
    QFont font(_family);
    font.setPointSizeF(_pointSize);
    font.setWeight(QFont::Weight(_weight));
    font.setItalic(_italic);
    return font;
}

Font Font::fromQFont(const QFont& font) {
    const float size = font.pointSizeF() > 0 ? float(font.pointSizeF()) : float(font.pixelSize());
    return Font(font.family(), size, font.weight(), font.italic());
}
