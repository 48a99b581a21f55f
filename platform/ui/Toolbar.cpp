/*
 * Builds a QToolBar's actions from identifiers through a delegate, tagging each action with its
 * identifier in a dynamic property so the shown list can be read back and saved. The saved
 * configuration is a dictionary in UserDefaults under the prefix plus the toolbar's identifier. An
 * application-wide event filter turns input and activation events into one queued validation pass
 * per turn of the event loop. The customization dialog edits plain identifier lists, making its
 * rows from throwaway probe items, and its OK result goes back through setItemIdentifiers.
 */
#include "platform/ui/Toolbar.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Commands.h"
#include "platform/ui/ModalAlert.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSizePolicy>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <QWidgetAction>

namespace {

// itemIdentifier reads this property, so an action added without it reports an empty identifier.
constexpr char kIdentifierProperty[] = "lumiskToolbarItemIdentifier";
constexpr char kPaletteLabelProperty[] = "lumiskToolbarPaletteLabel";
// configurationKey joins this prefix and the toolbar's identifier; for "Main" the key is
// "NSToolbar Configuration Main". The three keys below name entries inside that dictionary.
constexpr char kConfigurationKeyPrefix[] = "NSToolbar Configuration ";
constexpr char kItemIdentifiersKey[] = "TB Item Identifiers";
constexpr char kDisplayModeKey[] = "TB Display Mode";
constexpr char kSizeModeKey[] = "TB Size Mode";
constexpr char kPrintAction[] = "printDocument:";
// Icon edges of the two size modes, in points.
constexpr int kRegularIconSize = 32;
constexpr int kSmallIconSize = 24;
// The width of a fixed space.
constexpr int kSpaceWidth = 16;

// Every constant passed here is plain ASCII, so Latin-1 converts it exactly.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

bool isStandardSpacer(const QString& identifier) {
    return identifier == str(kToolbarSpaceItemIdentifier) ||
           identifier == str(kToolbarFlexibleSpaceItemIdentifier);
}

} // namespace

ToolbarDelegate::~ToolbarDelegate() = default;

void ToolbarDelegate::toolbarWillValidateItems(Toolbar&) {}

void ToolbarDelegate::toolbarDidValidateItems(Toolbar&) {}

// The identifier is kept as the object name, so the configuration key follows any later change of
// objectName.
Toolbar::Toolbar(const QString& identifier, QWidget* parent) : QToolBar(parent) {
    setObjectName(identifier);
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &Toolbar::showContextMenu);
    // The filter is on the application, so eventFilter sees every event of every object until the
    // destructor removes it.
    qApp->installEventFilter(this);
}

Toolbar::~Toolbar() {
    qApp->removeEventFilter(this);
}

QString Toolbar::configurationKey(const QString& identifier) {
    return str(kConfigurationKeyPrefix) + identifier;
}

QString Toolbar::itemIdentifier(const QAction* item) {
    return item ? item->property(kIdentifierProperty).toString() : QString();
}

void Toolbar::setAutosavesConfiguration(bool autosaves) {
    _autosavesConfiguration = autosaves;
}

// Any value not listed, DisplayModeDefault and DisplayModeIconAndLabel among them, shows the text
// under the icon.
void Toolbar::setDisplayMode(int mode) {
    _displayMode = mode;
    switch (mode) {
    case DisplayModeIconOnly:
        setToolButtonStyle(Qt::ToolButtonIconOnly);
        break;
    case DisplayModeLabelOnly:
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        break;
    default:
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        break;
    }
}

void Toolbar::setSizeMode(int mode) {
    _sizeMode = mode;
    // Every mode but Small, Default included, gets the 32-point edge.
    const int edge = mode == SizeModeSmall ? kSmallIconSize : kRegularIconSize;
    setIconSize(QSize(edge, edge));
}

void Toolbar::setDelegate(ToolbarDelegate* delegate) {
    _delegate = delegate;
    // With no delegate, rebuild only removes the current items.
    if (!delegate) {
        rebuild({});
        return;
    }
    QStringList identifiers = delegate->toolbarDefaultItemIdentifiers(*this);
    // Autosaving must be turned on before this call for the saved list to be read. A saved list
    // replaces the defaults whole, even when empty; rebuild then drops the identifiers no longer
    // allowed.
    if (_autosavesConfiguration) {
        const QVariantMap saved =
            UserDefaults::standardUserDefaults().dictionaryForKey(configurationKey(identifier()));
        if (saved.contains(str(kItemIdentifiersKey)))
            identifiers = saved.value(str(kItemIdentifiersKey)).toStringList();
    }
    rebuild(identifiers);
}

QStringList Toolbar::itemIdentifiers() const {
    QStringList identifiers;
    // Separators and spaces carry their identifiers too, so this list can be fed back to
    // setItemIdentifiers.
    for (const QAction* item : actions())
        identifiers.append(itemIdentifier(item));
    return identifiers;
}

void Toolbar::setItemIdentifiers(const QStringList& identifiers) {
    rebuild(identifiers);
    if (!_autosavesConfiguration)
        return;
    QVariantMap saved;
    // Saves the list actually built, after unallowed and unknown identifiers were dropped, not the
    // argument as given.
    saved.insert(str(kItemIdentifiersKey), itemIdentifiers());
    saved.insert(str(kDisplayModeKey), _displayMode);
    saved.insert(str(kSizeModeKey), _sizeMode);
    UserDefaults::standardUserDefaults().setObjectForKey(saved, configurationKey(identifier()));
}

QAction* Toolbar::itemWithIdentifier(const QString& identifier) const {
    for (QAction* item : actions())
        if (itemIdentifier(item) == identifier)
            return item;
    return nullptr;
}

void Toolbar::rebuild(const QStringList& identifiers) {
    // clear() takes every action off the toolbar; only those the toolbar owns are deleted, and an
    // action parented elsewhere stays alive with its owner.
    const QList<QAction*> old = actions();
    clear();
    for (QAction* item : old)
        if (item->parent() == this)
            delete item;
    if (!_delegate)
        return;
    const QStringList allowed = _delegate->toolbarAllowedItemIdentifiers(*this);
    for (const QString& identifier : identifiers) {
        // Duplicates are not filtered here; only the customization dialog keeps non-repeatable
        // items single.
        if (!allowed.contains(identifier))
            continue;
        // A null from makeItem, an identifier no one knows, leaves no item.
        if (QAction* item = makeItem(identifier)) {
            item->setProperty(kIdentifierProperty, identifier);
            addAction(item);
        }
    }
    validateVisibleItems();
}

QAction* Toolbar::makeItem(const QString& identifier) {
    if (identifier == str(kToolbarSeparatorItemIdentifier)) {
        auto* separator = new QAction(this);
        separator->setSeparator(true);
        return separator;
    }
    if (isStandardSpacer(identifier)) {
        // A fixed space is 16 wide; a flexible one expands to take the width the other items
        // leave.
        auto* spacer = new QWidget;
        if (identifier == str(kToolbarSpaceItemIdentifier))
            spacer->setFixedWidth(kSpaceWidth);
        else
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* item = new QWidgetAction(this);
        item->setDefaultWidget(spacer);
        return item;
    }
    if (identifier == str(kToolbarPrintItemIdentifier)) {
        // Falls back to the style's file icon when the icon theme has no print icon.
        auto* print = new QAction(QIcon::fromTheme(QStringLiteral("document-print"),
                                                   style()->standardIcon(QStyle::SP_FileIcon)),
                                  tr("Print"), this);
        print->setToolTip(tr("Print"));
        // The print item is triggered and validated through Commands rather than through the
        // delegate.
        Commands::setItemAction(print, str(kPrintAction));
        Commands::connectItem(print);
        return print;
    }
    QAction* item = _delegate->toolbarItemForItemIdentifier(*this, identifier);
    // Taking a parentless item makes rebuild delete it next time; an item that already has a
    // parent stays that parent's.
    if (item && !item->parent())
        item->setParent(this);
    return item;
}

void Toolbar::setItemPaletteLabel(QAction* item, const QString& label) {
    if (item)
        item->setProperty(kPaletteLabelProperty, label);
}

QString Toolbar::itemPaletteLabel(const QAction* item) {
    if (!item)
        return {};
    const QString label = item->property(kPaletteLabelProperty).toString();
    return label.isEmpty() ? item->text() : label;
}

bool Toolbar::isRepeatableItemIdentifier(const QString& identifier) {
    return identifier == str(kToolbarSeparatorItemIdentifier) || isStandardSpacer(identifier);
}

std::unique_ptr<QAction> Toolbar::probeItem(const QString& identifier) {
    // Separators and spaces get no probe, so iconForItemIdentifier gives them an empty icon.
    if (isRepeatableItemIdentifier(identifier) || !_delegate)
        return nullptr;
    std::unique_ptr<QAction> item(makeItem(identifier));
    // Detached from the toolbar, the probe is deleted when the unique_ptr goes out of scope
    // instead of living on as a child.
    if (item)
        item->setParent(nullptr);
    return item;
}

QString Toolbar::paletteLabelForItemIdentifier(const QString& identifier) {
    if (identifier == str(kToolbarSeparatorItemIdentifier))
        return tr("Separator");
    if (identifier == str(kToolbarSpaceItemIdentifier))
        return tr("Space");
    if (identifier == str(kToolbarFlexibleSpaceItemIdentifier))
        return tr("Flexible Space");
    const std::unique_ptr<QAction> item = probeItem(identifier);
    // An identifier no item is made for is shown under its raw identifier.
    return item ? itemPaletteLabel(item.get()) : identifier;
}

QIcon Toolbar::iconForItemIdentifier(const QString& identifier) {
    const std::unique_ptr<QAction> item = probeItem(identifier);
    return item ? item->icon() : QIcon();
}

void Toolbar::showContextMenu(const QPoint& position) {
    if (!_allowsUserCustomization)
        return;
    QMenu menu(this);
    connect(menu.addAction(tr("Customize Toolbar…")), &QAction::triggered, this,
            &Toolbar::runCustomizationPalette);
    // exec runs a nested event loop until the menu closes, so the stack-held menu outlives the
    // choice.
    menu.exec(mapToGlobal(position));
}

void Toolbar::runCustomizationPalette() {
    // Only one dialog at a time; _customization is a QPointer, so it also clears if the dialog is
    // destroyed.
    if (!_allowsUserCustomization || !_delegate || _customization)
        return;
    auto* dialog = new ToolbarCustomizationDialog(*this, window());
    _customization = dialog;
    // The toolbar may be deleted, replaced by installInWindow for instance, before the sheet ends;
    // then the result is dropped but the dialog is still freed.
    QPointer<Toolbar> self(this);
    ModalAlert::beginDialogSheet(window(), dialog, [self, dialog](int result) {
        if (self) {
            self->_customization = nullptr;
            if (result == QDialog::Accepted)
                self->setItemIdentifiers(dialog->shownIdentifiers());
        }
        // deleteLater, since the callback may run from within the dialog's own signal handling.
        dialog->deleteLater();
    });
}

Toolbar* Toolbar::toolbarOfWindow(const QWidget* window) {
    if (!window)
        return nullptr;
    // Both ways installInWindow puts a toolbar, addToolBar and setParent, make it a direct child
    // of the window.
    const QList<Toolbar*> bars = window->findChildren<Toolbar*>(Qt::FindDirectChildrenOnly);
    return bars.isEmpty() ? nullptr : bars.first();
}

void Toolbar::installInWindow(QWidget* window, Toolbar* toolbar) {
    if (!window)
        return;
    Toolbar* old = toolbarOfWindow(window);
    if (old == toolbar)
        return;
    // One of its own items may have led here: it goes once that has returned.
    if (old) {
        // Its delegate may be gone before the toolbar is.
        old->_delegate = nullptr;
        // Removed from the layout, hidden and unparented now, so toolbarOfWindow no longer finds
        // it; the deletion waits until the current event handling returns.
        if (auto* mainWindow = qobject_cast<QMainWindow*>(window))
            mainWindow->removeToolBar(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    if (!toolbar)
        return;
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window)) {
        mainWindow->addToolBar(Qt::TopToolBarArea, toolbar);
        toolbar->show();
        return;
    }
    // A plain window keeps the toolbar above its content, as a menu bar sits.
    QLayout* layout = window->layout();
    // A window without a layout gets a vertical one; setMenuBar puts the toolbar above whatever
    // that layout holds.
    if (!layout)
        layout = new QVBoxLayout(window);
    toolbar->setParent(window);
    layout->setMenuBar(toolbar);
    toolbar->show();
}

void Toolbar::validateVisibleItems() {
    // The flag is cleared first, so a validation asked for during this pass schedules another.
    _validationScheduled = false;
    if (!_delegate)
        return;
    _delegate->toolbarWillValidateItems(*this);
    for (QAction* item : actions()) {
        const QString identifier = itemIdentifier(item);
        // Separators and spaces have nothing to enable.
        if (item->isSeparator() || isStandardSpacer(identifier))
            continue;
        if (identifier == str(kToolbarPrintItemIdentifier))
            Commands::validateItem(item);
        else
            item->setEnabled(_delegate->validateToolbarItem(*item));
    }
    if (_delegate)
        _delegate->toolbarDidValidateItems(*this);
    // Emitted only when a delegate is set; with none the method returns before the pass.
    Q_EMIT itemsValidated();
}

void Toolbar::setNeedsValidation() {
    if (_validationScheduled)
        return;
    _validationScheduled = true;
    // A queued call runs in a later turn of the event loop; a key release and a mouse release in
    // the same turn give a single pass.
    QMetaObject::invokeMethod(this, &Toolbar::validateVisibleItems, Qt::QueuedConnection);
}

bool Toolbar::eventFilter(QObject* watched, QEvent* event) {
    // These events come from any object of the application, other windows included.
    switch (event->type()) {
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ApplicationStateChange:
        setNeedsValidation();
        break;
    default:
        break;
    }
    return QToolBar::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Customization

ToolbarCustomizationDialog::ToolbarCustomizationDialog(Toolbar& toolbar, QWidget* parent)
    : QDialog(parent), _toolbar(toolbar), _allowed(new QListWidget(this)),
      _shown(new QListWidget(this)) {
    setWindowTitle(tr("Customize Toolbar"));
    // Expects the toolbar to have a delegate; runCustomizationPalette checks this before making
    // the dialog.
    for (const QString& identifier : toolbar.delegate()->toolbarAllowedItemIdentifiers(toolbar))
        _allowed->addItem(makeRow(identifier));
    // Starts from the items shown now, not from the saved configuration.
    setShownIdentifiers(toolbar.itemIdentifiers());

    auto* add = new QPushButton(tr("Add"), this);
    auto* remove = new QPushButton(tr("Remove"), this);
    auto* up = new QPushButton(tr("Move Up"), this);
    auto* down = new QPushButton(tr("Move Down"), this);
    auto* defaults = new QPushButton(tr("Use Default Set"), this);
    connect(add, &QPushButton::clicked, this, &ToolbarCustomizationDialog::addSelected);
    connect(remove, &QPushButton::clicked, this, &ToolbarCustomizationDialog::removeSelected);
    connect(up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveSelected(1); });
    connect(defaults, &QPushButton::clicked, this, &ToolbarCustomizationDialog::resetToDefaults);
    connect(_allowed, &QListWidget::itemDoubleClicked, this,
            &ToolbarCustomizationDialog::addSelected);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {add, remove, up, down, defaults})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Available items:"), this), 0, 0);
    grid->addWidget(new QLabel(tr("Shown in the toolbar:"), this), 0, 2);
    grid->addWidget(_allowed, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(_shown, 1, 2);
    grid->addWidget(box, 2, 0, 1, 3);
}

QListWidgetItem* ToolbarCustomizationDialog::makeRow(const QString& identifier) const {
    auto* row = new QListWidgetItem(_toolbar.iconForItemIdentifier(identifier),
                                    _toolbar.paletteLabelForItemIdentifier(identifier));
    // Rows keep the identifier under Qt::UserRole, since their label may differ from it; every
    // reader of the lists goes by this data.
    row->setData(Qt::UserRole, identifier);
    return row;
}

QStringList ToolbarCustomizationDialog::shownIdentifiers() const {
    QStringList identifiers;
    for (int row = 0; row < _shown->count(); ++row)
        identifiers.append(_shown->item(row)->data(Qt::UserRole).toString());
    return identifiers;
}

void ToolbarCustomizationDialog::setShownIdentifiers(const QStringList& identifiers) {
    _shown->clear();
    for (const QString& identifier : identifiers)
        _shown->addItem(makeRow(identifier));
}

bool ToolbarCustomizationDialog::selectAllowedIdentifier(const QString& identifier) {
    for (int row = 0; row < _allowed->count(); ++row) {
        if (_allowed->item(row)->data(Qt::UserRole).toString() == identifier) {
            _allowed->setCurrentRow(row);
            return true;
        }
    }
    return false;
}

void ToolbarCustomizationDialog::selectShownRow(int row) {
    _shown->setCurrentRow(row);
}

void ToolbarCustomizationDialog::addSelected() {
    const QListWidgetItem* chosen = _allowed->currentItem();
    if (!chosen)
        return;
    const QString identifier = chosen->data(Qt::UserRole).toString();
    // A repeatable identifier may be added any number of times; any other only once.
    if (!Toolbar::isRepeatableItemIdentifier(identifier) && shownIdentifiers().contains(identifier))
        return;
    // With 3 shown rows and row 1 selected the new row goes at 2; with none selected, at 3, the
    // end. The new row is then selected, so successive adds follow one another.
    const int at = _shown->currentRow() < 0 ? _shown->count() : _shown->currentRow() + 1;
    _shown->insertItem(at, makeRow(identifier));
    _shown->setCurrentRow(at);
}

void ToolbarCustomizationDialog::removeSelected() {
    const int row = _shown->currentRow();
    // takeItem only detaches the row, so it is deleted here.
    if (row >= 0)
        delete _shown->takeItem(row);
}

void ToolbarCustomizationDialog::moveSelected(int delta) {
    const int row = _shown->currentRow();
    const int to = row + delta;
    // Row 0 with delta -1 gives -1 and row 2 of 3 with +1 gives 3; both are refused.
    if (row < 0 || to < 0 || to >= _shown->count())
        return;
    // The row is taken out before the insert, so `to` indexes the shorter list: row 1 of 3 moved
    // by +1 is inserted at 2, the end of the remaining 2.
    _shown->insertItem(to, _shown->takeItem(row));
    _shown->setCurrentRow(to);
}

void ToolbarCustomizationDialog::resetToDefaults() {
    // Changes only the dialog's list; the toolbar changes when the dialog is accepted.
    setShownIdentifiers(_toolbar.delegate()->toolbarDefaultItemIdentifiers(_toolbar));
}
