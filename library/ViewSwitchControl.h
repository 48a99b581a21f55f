#pragma once

#include <QImage>
#include <QString>
#include <functional>

class QWidget;

// A row of cells of which at most one is the value: the template manager's
// switch between its list and its icon grid. The application supplies the
// widget through a maker set at start.
class ViewSwitchControl {
public:
    using Maker = std::function<ViewSwitchControl*(QWidget* parent)>;
    static void setMaker(Maker maker);
    // A new switch owned by `parent`; null until a maker is set.
    static ViewSwitchControl* make(QWidget* parent);

    virtual ~ViewSwitchControl() = default;

    virtual QWidget* widget() = 0;
    virtual void addCell(const QString& title, const QImage& image) = 0;
    // The selected cell; -1 before one is selected.
    virtual int value() const = 0;
    // A changed value is shown and reported to the handler.
    virtual void setValue(int value) = 0;
    // Told of each change of the value, by a click or by program; empty for none.
    virtual void setValueChangedHandler(std::function<void(ViewSwitchControl&)> handler) = 0;
};
