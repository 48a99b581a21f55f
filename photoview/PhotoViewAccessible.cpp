/*
 * Exposes a PhotoView panel to screen readers through Qt accessibility. A factory, installed once,
 * gives each PhotoView a Panel interface. The Panel lists the panel's widget children and then,
 * while a photo is shown, one extra child standing for that photo. That child, a ShownPhoto, is
 * made on first request, kept in Qt's registry by id and deleted with the Panel. It reads the name
 * and the rectangle from the view each time it is asked. photoChanged sends a reorder event so
 * readers fetch the children again.
 */
#include "photoview/PhotoViewAccessible.h"

#include "photoview/PhotoView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

namespace {

// The shown photo; it stands for whichever photo the panel shows, as a panel
// that changes tells the reader to look again.
class ShownPhoto : public QAccessibleInterface {
public:
    explicit ShownPhoto(PhotoView* view) : _view(view) {}

    // text, rect and state all pass through this check; it turns false once the view is destroyed
    // or no photo is shown.
    bool isValid() const override { return _view && _view->showsPhoto(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _view ? _view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        // The view's interface is the Panel that the factory below makes.
        return QAccessible::queryAccessibleInterface(_view.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? _view->photoName() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return isValid() ? _view->photoOnScreen() : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QAccessible::State state() const override {
        QAccessible::State state;
        // Hidden as well while the panel widget itself is hidden.
        state.invisible = !isValid() || !_view->isVisible();
        return state;
    }

private:
    // A guarded pointer, because the registry can keep this interface after the view is deleted.
    QPointer<PhotoView> _view;
};

class Panel : public QAccessibleWidget {
public:
    explicit Panel(PhotoView* view) : QAccessibleWidget(view) {}
    ~Panel() override {
        // The photo interface is registered by id, so it must be removed from the registry here or
        // it would outlive the Panel.
        if (_photo)
            QAccessible::deleteAccessibleInterface(_photo);
    }

    PhotoView* view() const { return static_cast<PhotoView*>(widget()); }

    // The photo comes after the panel's own widgets.
    int childCount() const override {
        // Example: three widget children and a photo give a count of 4, with the photo at index 3.
        return QAccessibleWidget::childCount() + (view()->showsPhoto() ? 1 : 0);
    }
    QAccessibleInterface* child(int index) const override {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets)
            return QAccessibleWidget::child(index);
        return index == widgets && view()->showsPhoto() ? photo() : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // The photo's index is one past the widget children while it is shown, and -1 otherwise.
        if (_photo && child == QAccessible::accessibleInterface(_photo))
            return view()->showsPhoto() ? QAccessibleWidget::childCount() : -1;
        return QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Widget children are tried first, so a widget lying over the photo wins the hit.
        if (QAccessibleInterface* found = QAccessibleWidget::childAt(x, y))
            return found;
        return view()->showsPhoto() && view()->photoOnScreen().contains(x, y) ? photo() : nullptr;
    }

private:
    // Reuses the registered interface while the registry still knows its id; otherwise makes and
    // registers a new one. The id is mutable because const overrides call this.
    QAccessibleInterface* photo() const {
        if (_photo)
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(_photo))
                return known;
        QAccessibleInterface* made = new ShownPhoto(view());
        _photo = QAccessible::registerAccessibleInterface(made);
        return made;
    }

    // 0 means nothing has been registered yet.
    mutable QAccessible::Id _photo = 0;
};

QAccessibleInterface* interfaceFor(const QString& className, QObject* object) {
    // Returning nullptr leaves every other class to other factories or the default interfaces.
    if (className == QLatin1String("PhotoView"))
        if (auto* view = qobject_cast<PhotoView*>(object))
            return new Panel(view);
    return nullptr;
}

} // namespace

namespace PhotoViewAccessible {

void install() {
    // A function-local static runs its initializer once, so the factory is never installed twice.
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(&interfaceFor);
        return true;
    }();
}

void photoChanged(PhotoView* view) {
    // No client is listening, so the event is skipped.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(view, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

} // namespace PhotoViewAccessible
