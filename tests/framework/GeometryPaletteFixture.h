#pragma once
// The shared Geometry palette following the editor of a template with two
// rectangles, on a current host.
#include "EditorFixture.h"
#include "framework/editor/GeometryController.h"
#include "platform/foundation/UndoManager.h"

#include <QLineEdit>
#include <QLocale>
#include <gtest/gtest.h>

class GeometryPaletteTest : public ::testing::Test, public EditorFixture {
protected:
    GeometryPaletteTest() {
        QLocale::setDefault(QLocale::c());
        host.systemVersion = 0x1046;
        palette = GeometryController::sharedGeometryController();
        a = addRectangle(10, 20);
        b = addRectangle(100, 20);
        palette->setEditingTemplateView(canvas);
        undo()->removeAllActions();
    }
    ~GeometryPaletteTest() override {
        palette->setEditingTemplateView(nullptr);
        palette->anchorPtChanged(0);
        QLocale::setDefault(QLocale::c());
    }
    UndoManager* undo() { return document.undoManager(); }
    void select(const QList<TMObjectRef>& objects) {
        canvas->deselect();
        for (const TMObjectRef& o : objects)
            o->setSelected(true);
        palette->activatePalette();
    }
    QLineEdit* field(int tag) { return qobject_cast<QLineEdit*>(palette->control(tag)); }
    // Types the text into the field as a user does and presses Return.
    void type(int tag, const QString& text) {
        QLineEdit* f = field(tag);
        f->selectAll();
        f->setText(text);
        Q_EMIT f->editingFinished();
        undo()->endUndoGrouping();
    }
    GeometryController* palette = nullptr;
    TMObjectRef a, b;
};
