// Every control of the application's windows has a name, as a screen reader
// reads it over the accessibility bus: the windows, palettes and sheets a user
// opens from the menus, each looked at as it shows.
#include "FakeEnvironment.h"
#include "MenuChoice.h"
#include "SessionWindows.h"
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindow.h"
#include "documents/CatalogWindowController.h"
#include "framework/editor/TM_TemplateView.h"
#include "framework/editor/TemplateEditorController.h"
#include "framework/editor/ToolPaletteController.h"
#include "framework/model/TemplateDocument.h"
#include "library/TemplateManagerWindowController.h"
#include "platform/documents/DocumentController.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/ModalAlert.h"
#include "shell/AppDelegate.h"
#include "shell/MainMenu.h"
#include "shell/SS_PrefsController.h"
#include "support/MasterTemplates.h"
#include "support/TestHome.h"
#include "support/WaitFor.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QString str(const char* text) {
    return QString::fromLatin1(text);
}

constexpr char kCatalogPane[] = "com.varnsoft.preference.catalog.halverin";
constexpr char kTemplatePane[] = "com.varnsoft.preference.template.halverin";

// Roles a user works; what only shows (labels, images, groups) needs no name.
bool isControlRole(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::ListItem:
        return true;
    default:
        return false;
    }
}

// A widget of the program's own that takes the keyboard is a control whatever
// role it claims (a grid, a canvas, a dial drawn by the program).
bool isOwnFocusableWidget(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && widget->focusPolicy() != Qt::NoFocus &&
           !QString::fromLatin1(widget->metaObject()->className()).startsWith(QLatin1Char('Q'));
}

QString describe(QAccessibleInterface* item) {
    QObject* object = item->object();
    QString what = object ? QString::fromLatin1(object->metaObject()->className()) : str("item");
    if (object && !object->objectName().isEmpty())
        what += str(" \"") + object->objectName() + str("\"");
    QStringList path;
    for (QAccessibleInterface* up = item->parent(); up; up = up->parent()) {
        const QString name = up->text(QAccessible::Name);
        if (!name.isEmpty())
            path.prepend(name);
    }
    return what + str(" in ") + path.join(str(" / "));
}

void collectNameless(QAccessibleInterface* item, QSet<QString>& found, int depth = 0) {
    if (!item || !item->isValid() || item->state().invisible || depth > 40)
        return;
    if ((isControlRole(item->role()) || isOwnFocusableWidget(item->object())) &&
        item->text(QAccessible::Name).trimmed().isEmpty())
        found.insert(describe(item));
    // Tables list their rows as cells; their headers and first rows tell enough.
    const int children = std::min(item->childCount(), 60);
    for (int i = 0; i < children; ++i)
        collectNameless(item->child(i), found, depth + 1);
}

void collectNameless(QWidget* window, QSet<QString>& found) {
    collectNameless(QAccessible::queryAccessibleInterface(window), found);
}

// What a screen reader is told shows (neither invisible nor off the screen)
// but lies wholly outside the window's area.
void collectShownOutside(QAccessibleInterface* item, const QRect& window, QSet<QString>& found,
                         int depth = 0) {
    if (!item || !item->isValid() || item->state().invisible || item->state().offscreen ||
        depth > 40)
        return;
    const QRect at = item->rect();
    if (!at.isEmpty() && !at.intersects(window))
        found.insert(describe(item) + QStringLiteral(" \"%1\"").arg(item->text(QAccessible::Name)));
    const int children = std::min(item->childCount(), 60);
    for (int i = 0; i < children; ++i)
        collectShownOutside(item->child(i), window, found, depth + 1);
}

// A stroke of the mouse on the template window's page, between page points.
void stroke(TM_TemplateView* canvas, Point from, Point to) {
    const auto send = [canvas](QEvent::Type type, Point p, Qt::MouseButtons buttons) {
        const QPointF at = canvas->widgetRectFromBounds({p.x, p.y, 0, 0}).topLeft();
        QMouseEvent event(type, at, canvas->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, {(from.x + to.x) / 2, (from.y + to.y) / 2}, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    QCoreApplication::processEvents();
}

class AccessibleNamesSession : public ::testing::Test {
protected:
    AccessibleNamesSession() {
        DocumentController::sharedDocumentController().registerDocumentType(
            CatalogDocument::documentType());
    }
    ~AccessibleNamesSession() override { closeEveryDocument(); }

    MainMenu& menu() { return *delegate.mainMenu(); }

    // Every shown window's nameless controls, on every page of its tabs.
    void lookAtShownWindows() {
        drainEvents();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            collectNameless(window, nameless);
            for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
                if (!tabs->isVisible())
                    continue;
                const int shown = tabs->currentIndex();
                for (int i = 0; i < tabs->count(); ++i) {
                    tabs->setCurrentIndex(i);
                    collectNameless(tabs, nameless);
                }
                tabs->setCurrentIndex(shown);
            }
        }
    }

    // A catalog with two photos, the first selected, in front.
    CatalogWindowController* openCatalog() {
        EXPECT_TRUE(installMasterTemplate(str("Names"), {300, 200},
                                          {{Rect(20, 20, 120, 160), Rect(10, 10, 140, 180)}}));
        EXPECT_TRUE(choose(menu(), "newCatalogDocument:"));
        CatalogDocument* document = frontCatalog();
        if (!document)
            return nullptr;
        CatalogWindowController* controller = controllerOf(document);
        activate(controller->window());
        QStringList photos;
        for (const char* name : {"one.jpg", "two.jpg"}) {
            photos << folder.filePath(str(name));
            QImage picture(160, 120, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            EXPECT_TRUE(picture.save(photos.last(), "JPEG"));
        }
        {
            ModalAlert::ScopedPanelResponder panel(
                [&](const ModalAlert::PanelRequest&) { return photos; });
            EXPECT_TRUE(choose(menu(), "addFiles:"));
        }
        EXPECT_EVENTUALLY(document->fileCatalog().fileCount() == 2);
        document->fileCatalog().clearSelection();
        document->fileCatalog().setSelectionAtIndex(0);
        drainEvents();
        return controller;
    }

    // Fails listing the controls found without a name.
    void expectNoneNameless() const {
        QStringList listed = nameless.values();
        listed.sort();
        EXPECT_TRUE(listed.isEmpty())
            << listed.size() << " without a name:\n  " << listed.join(str("\n  ")).toStdString();
    }

    TestHome account;
    AppDelegate delegate{std::make_unique<FakeEnvironment>()};
    QTemporaryDir folder;
    QSet<QString> nameless;
    // Last: the library is emptied before the application and the home go.
    EmptyLibraryAtEnd emptyLibrary;
};

} // namespace

TEST_F(AccessibleNamesSession, EveryControlOfEveryWindowHasAName) {
    CatalogWindowController* controller = openCatalog();
    ASSERT_NE(controller, nullptr);
    // Sheets answered as they show, looked at first; panels by their own controls.
    ModalAlert::ScopedDialogResponder sheets([this, controller](QDialog& dialog) {
        if (qobject_cast<QPrintDialog*>(&dialog)) {
            collectNameless(controller->printAccessoryView(), nameless);
        } else {
            dialog.show();
            drainEvents();
            collectNameless(&dialog, nameless);
            dialog.hide();
        }
        return int(QDialog::Rejected);
    });
    ModalAlert::ScopedPanelResponder panels([this](const ModalAlert::PanelRequest& request) {
        if (request.accessory)
            collectNameless(request.accessory, nameless);
        return QStringList();
    });
    ModalAlert::ScopedResponder alerts(
        [](const ModalAlert::Request&) { return int(ModalAlert::DefaultReturn); });

    struct Step {
        const char* action;
        int tag;
    };
    // The photograph panel and its palettes and modes, then the layout panel's
    // sheets, each from the catalog window.
    const Step catalogSteps[] = {
        {"switchViewFromMenu:", CatalogWindowController::PhotographPanel},
        {"adjustImage:", -1},
        {"showPhotoInfo:", -1},
        {"toggleCropMode:", -1},
        {"toggleCropMode:", -1},
        {"toggleRedEyeMode:", -1},
        {"toggleRedEyeMode:", -1},
        {"toggleCaptionMode:", -1},
        {"toggleCaptionMode:", -1},
        {"exportSelection:", -1},
        {"addURL:", -1},
        {"switchViewFromMenu:", CatalogWindowController::LayoutPanel},
        {"chooseTemplate:", -1},
        {"layoutOptions:", -1},
        {"printToDisk:", -1},
        {"printToEmail:", -1},
        {"printDocument:", -1},
    };
    for (const Step& step : catalogSteps) {
        SCOPED_TRACE(step.action);
        activate(controller->window());
        EXPECT_TRUE(choose(menu(), step.action, step.tag)) << step.action;
        lookAtShownWindows();
    }
    // The Template Manager shows, taking the keyboard, once it has read its
    // templates: a template window opened before then, on a busy machine, was
    // never the main window, and its items stayed disabled.
    activate(controller->window());
    EXPECT_TRUE(choose(menu(), "showTemplateManager:"));
    ASSERT_EVENTUALLY(
        TemplateManagerWindowController::sharedTemplateManagerController()->window()->isVisible());
    lookAtShownWindows();
    // A template window and its palettes, from the template window.
    for (const char* action :
         {"newTemplateDocument:", "showInspector:", "showGeometry:", "showToolPalette:"}) {
        EXPECT_TRUE(choose(menu(), action)) << action;
        lookAtShownWindows();
    }
    // Every pane of the preferences.
    menu().preferencesItem()->trigger();
    SS_PrefsController* prefs = delegate.preferenceWindowController();
    ASSERT_NE(prefs, nullptr);
    for (const char* pane : {kCatalogPane, kTemplatePane}) {
        ASSERT_NE(prefs->toolbarItem(str(pane)), nullptr) << pane;
        prefs->toolbarItem(str(pane))->trigger();
        lookAtShownWindows();
    }

    expectNoneNameless();
}

// The Inspector of each kind of object a tool draws, and of each mask of a photo cell.
TEST_F(AccessibleNamesSession, EveryObjectsInspectorHasNamedControls) {
    ASSERT_TRUE(choose(menu(), "newTemplateDocument:"));
    auto* document = qobject_cast<TemplateDocument*>(
        DocumentController::sharedDocumentController().documents().first());
    ASSERT_NE(document, nullptr);
    auto* editor = qobject_cast<TemplateEditorController*>(document->windowControllers().first());
    activate(editor->window());
    TM_TemplateView* canvas = editor->templateView();
    ASSERT_TRUE(choose(menu(), "showToolPalette:"));
    ToolPaletteController* tools = ToolPaletteController::sharedToolPaletteController();
    const int drawn[] = {kTMToolPhoto,      kTMToolPrintArea, kTMToolLine, kTMToolText, kTMToolRect,
                         kTMToolFilledRect, kTMToolRoundRect, kTMToolOval, kTMToolArc};
    // Each in a place of its own: a click picks one of them again.
    const auto place = [](int i) {
        return Point{20.0f + float(i % 3) * 180.0f, 20.0f + float(i / 3) * 150.0f};
    };
    for (int i = 0; i < int(std::size(drawn)); ++i) {
        SCOPED_TRACE(drawn[i]);
        const qsizetype before = document->objects().size();
        tools->toolButton(drawn[i])->click();
        const Point at = place(i);
        stroke(canvas, at, {at.x + 120, at.y + 90});
        EXPECT_EQ(document->objects().size(), before + 1);
        lookAtShownWindows();
    }
    // The photo cell, first drawn, with each of its masks.
    stroke(canvas, {place(0).x + 60, place(0).y + 45}, {place(0).x + 60, place(0).y + 45});
    QComboBox* masks = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !masks)
            masks = window->findChild<QComboBox*>(str("_maskPopUp"));
    ASSERT_NE(masks, nullptr);
    for (int mask = 0; mask < masks->count(); ++mask) {
        masks->setCurrentIndex(mask);
        Q_EMIT masks->activated(mask);
        lookAtShownWindows();
    }

    expectNoneNameless();
}

// The Rename sheet of an export whose photo's name is taken in the folder,
// chosen in the sheet that asks about the name: its field is named after the
// words above it.
TEST_F(AccessibleNamesSession, TheRenameSheetsFieldHasAName) {
    CatalogWindowController* controller = openCatalog();
    ASSERT_NE(controller, nullptr);
    QTemporaryDir exported;
    QFile taken(exported.filePath(str("one.png")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    ModalAlert::ScopedPanelResponder panel([&](const ModalAlert::PanelRequest&) {
        QComboBox* formats = controller->exporterNamesPopup();
        formats->setCurrentIndex(formats->findText(str("PNG")));
        Q_EMIT formats->activated(formats->currentIndex());
        return QStringList{exported.path()};
    });
    // Rename, and once the sheet is cancelled, Skip.
    int asked = 0;
    ModalAlert::ScopedResponder alerts([&](const ModalAlert::Request& request) {
        if (request.title != localizedString(str("DUP_EXPORT")))
            return int(ModalAlert::DefaultReturn);
        return int(++asked == 1 ? ModalAlert::AlternateReturn : ModalAlert::DefaultReturn);
    });
    int sheets = 0;
    QString fieldName;
    ModalAlert::ScopedDialogResponder rename([&](QDialog& dialog) {
        ++sheets;
        dialog.show();
        drainEvents();
        collectNameless(&dialog, nameless);
        if (auto* field = dialog.findChild<QLineEdit*>())
            fieldName = QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name);
        dialog.hide();
        return int(QDialog::Rejected);
    });
    activate(controller->window());
    ASSERT_TRUE(choose(menu(), "exportSelection:", 208));
    EXPECT_EVENTUALLY(asked == 2 && !frontCatalog()->runningJob());
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(fieldName.toStdString(), localizedString(str("RENAME_CAT_FILE")).toStdString());
    expectNoneNameless();
}

// Nothing a screen reader is told shows in a catalog window lies outside it:
// the status line's error button and mark switch, put aside while they have
// nothing to show, are hidden there, and shown, with their names, in the
// window when they have.
TEST_F(AccessibleNamesSession, NothingOutsideACatalogWindowIsToldAsShowing) {
    CatalogWindowController* controller = openCatalog();
    ASSERT_NE(controller, nullptr);
    auto* window = qobject_cast<CatalogWindow*>(controller->window());
    ASSERT_NE(window, nullptr);
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(window);
    const auto outside = [&] {
        drainEvents();
        QSet<QString> found;
        collectShownOutside(shown, shown->rect(), found);
        QStringList listed = found.values();
        listed.sort();
        return listed.join(u'\n').toStdString();
    };
    // Told as showing, in the window, under its name; or hidden.
    const auto told = [&](QWidget* control) -> QString {
        drainEvents();
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(control);
        if (item->state().invisible)
            return str("hidden");
        if (!shown->rect().contains(item->rect()))
            return str("off the window");
        return item->text(QAccessible::Name);
    };
    CatalogDocument* document = frontCatalog();
    document->fileCatalog().clearSelection();
    controller->updateInfoLabels();
    ASSERT_FALSE(controller->statusMarkerVisible());
    ASSERT_FALSE(controller->errorButtonVisible());
    EXPECT_EQ(outside(), "");
    EXPECT_EQ(told(window->statusMarkerSwitch()).toStdString(), "hidden");
    EXPECT_EQ(told(window->errorButton()).toStdString(), "hidden");

    document->fileCatalog().setSelectionAtIndex(0);
    controller->updateInfoLabels();
    ASSERT_TRUE(controller->statusMarkerVisible());
    controller->setErrorMessageWithTitle(str("message"), str("title"));
    EXPECT_EQ(outside(), "");
    EXPECT_EQ(told(window->statusMarkerSwitch()).toStdString(), "Mark");
    EXPECT_EQ(told(window->errorButton()).toStdString(),
              localizedString(str("ERROR_OCCURRED")).toStdString());

    controller->setErrorMessageWithTitle(QString(), QString());
    document->fileCatalog().clearSelection();
    controller->updateInfoLabels();
    EXPECT_EQ(outside(), "");
    EXPECT_EQ(told(window->statusMarkerSwitch()).toStdString(), "hidden");
    EXPECT_EQ(told(window->errorButton()).toStdString(), "hidden");
}
