#pragma once

#include "platform/foundation/PlatformExport.h"

#include <QString>
#include <initializer_list>

class QWidget;

// The names a screen reader reads for controls that show no text of their own
// (a field, a slider, a button with only an image): the words the user sees
// beside them.
namespace AccessibleNames {

// A label's text as a name: without its mnemonic mark and a closing colon.
LUMISK_PLATFORM_EXPORT QString fromLabel(const QString& label);

// Names each control after the label that stands for it.
LUMISK_PLATFORM_EXPORT void nameAfterLabel(const QString& label,
                                           std::initializer_list<QWidget*> controls);

// For a view laid out by hand (an object's inspector): each control in it
// without a name takes the text of the nearest label before it on its row, as
// the user reads them; an editable pop-up's field takes the pop-up's name.
// Controls named already, and buttons that show a title, are left as they are.
LUMISK_PLATFORM_EXPORT void nameAfterNearbyLabels(QWidget* view);

} // namespace AccessibleNames
