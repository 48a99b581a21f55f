/*
 * Turns label text into screen-reader names by taking off the mnemonic mark, surrounding blanks
 * and one closing colon. In a hand-built view, each unnamed control is matched to a label by
 * geometry in the view's coordinates. The label must end no more than kRowSlack pixels past the
 * control's left edge, and its centre must be close enough vertically. Among the labels that
 * qualify, the one reaching furthest right wins.
 */
#include "platform/ui/AccessibleNames.h"

#include "platform/ui/Mnemonics.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace AccessibleNames {

QString fromLabel(const QString& label) {
    QString name = Mnemonics::plainText(label).trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    // Trimming twice handles "Size :", which becomes "Size " after the chop and "Size" here.
    return name.trimmed();
}

void nameAfterLabel(const QString& label, std::initializer_list<QWidget*> controls) {
    const QString name = fromLabel(label);
    for (QWidget* control : controls)
        if (control)
            control->setAccessibleName(name);
}

namespace {

// A label may sit this many pixels into its control's row, or overlap it so.
constexpr int kRowSlack = 2;

bool isControl(const QWidget* widget) {
    // Labels never count, and buttons count only when they show no text. Any other widget counts
    // by its type or because it takes focus.
    if (qobject_cast<const QLabel*>(widget))
        return false;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return Mnemonics::plainText(button->text()).trimmed().isEmpty();
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSlider*>(widget) ||
           qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || widget->focusPolicy() != Qt::NoFocus;
}

// The nearest label before the control on its row, in the view's coordinates.
const QLabel* labelBefore(QWidget* view, const QWidget* control, const QList<QLabel*>& labels) {
    const QRect place(control->mapTo(view, QPoint(0, 0)), control->size());
    const QLabel* nearest = nullptr;
    int nearestRight = 0;
    for (const QLabel* label : labels) {
        if (label->text().trimmed().isEmpty())
            continue;
        const QRect at(label->mapTo(view, QPoint(0, 0)), label->size());
        // For a label 20 high beside a control 30 high, reach is (30 + 1) / 2 + 2 = 17 pixels
        // between centres.
        const int reach = (std::max(at.height(), place.height()) + 1) / 2 + kRowSlack;
        if (at.right() > place.left() + kRowSlack ||
            std::abs(at.center().y() - place.center().y()) > reach)
            continue;
        // On equal right edges the first label found is kept.
        if (!nearest || at.right() > nearestRight) {
            nearest = label;
            nearestRight = at.right();
        }
    }
    return nearest;
}

} // namespace

void nameAfterNearbyLabels(QWidget* view) {
    if (!view)
        return;
    const QList<QLabel*> labels = view->findChildren<QLabel*>();
    for (QWidget* control : view->findChildren<QWidget*>()) {
        if (!control->accessibleName().isEmpty() || !isControl(control))
            continue;
        // The field of an editable pop-up goes with its pop-up.
        if (auto* popUp = qobject_cast<QComboBox*>(control->parentWidget());
            popUp && popUp->lineEdit() == control)
            continue;
        const QLabel* label = labelBefore(view, control, labels);
        if (!label)
            continue;
        auto* popUp = qobject_cast<QComboBox*>(control);
        // An editable pop-up's field gets the same name as the pop-up.
        nameAfterLabel(label->text(), {control, popUp ? popUp->lineEdit() : nullptr});
    }
}

} // namespace AccessibleNames
