#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QChar>
#include <QList>
#include <QString>

class QAction;
class QMenu;

// The accelerator letters of menus and their items: the character after a
// "&" in a title, shown underlined, chosen with Alt from the menu bar and on
// its own in an open menu. "&&" is a "&" shown as it is.
namespace Mnemonics {

// The marked character of the text, in lower case; a null character for none.
LUMISK_PLATFORM_EXPORT QChar mnemonic(const QString& text);

// The text as it is shown: without its mark, "&&" as "&".
LUMISK_PLATFORM_EXPORT QString plainText(const QString& text);

// A name that comes from outside (a file's, a window's) as a title that shows
// it as it is.
LUMISK_PLATFORM_EXPORT QString escaped(const QString& text);

// The text with a mark before a character none of `taken` holds (lower case):
// the first character of a word when one is free, else any other letter or
// digit; the text itself when it has a mark or none is free.
LUMISK_PLATFORM_EXPORT QString withMnemonic(const QString& text, const QString& taken);

// Gives every item of the list (the items of one menu, or the menus of one
// menu bar) that has no mark one that no other item of the list has.
// Separators are left alone.
LUMISK_PLATFORM_EXPORT void assignMissing(const QList<QAction*>& items);

// Gives the menu's items their missing marks now and again each time it opens,
// after whatever gives its items their titles then has run (connected to
// aboutToShow after it).
LUMISK_PLATFORM_EXPORT void keepAssigned(QMenu* menu);

} // namespace Mnemonics
