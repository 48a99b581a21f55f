/*
 * Lets the user type, paste or drop a picture address, in a dialog built the first time any
 * accessor or action asks for it. openWithURL seeds the field. The dialog then runs either
 * modally, where locateURLModally returns the parsed address or an empty QUrl, or as a sheet,
 * where locateURLDidEnd posts a located-URL notice for the parent's window controller and the
 * locator deletes itself. Every edit or drop revalidates the text, and OK is enabled only while
 * the text parses strictly, has a scheme and host and, when file types are set, names an accepted
 * file.
 */
#include "catalog/URLLocator.h"

#include "platform/documents/Document.h"
#include "platform/documents/WindowController.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ModalAlert.h"
#include "platform/ui/Pasteboard.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Room for a typical picture address without scrolling.
constexpr int kFieldMinimumWidth = 380;

// Latin-1 conversion for the ASCII key and type constants used throughout.
QString qs(const char* text) {
    return QString::fromLatin1(text);
}

// The text's last path component, trailing slashes ignored, as paths name it.
QString lastPathComponent(QString text) {
    while (text.size() > 1 && text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
}

QString pathExtension(const QString& text) {
    const QString last = lastPathComponent(text);
    const int dot = last.lastIndexOf(QLatin1Char('.'));
    // The dot must come after the first character, so ".jpg" has no extension, while "a.b.jpg"
    // gives "jpg".
    return dot > 0 ? last.mid(dot + 1) : QString();
}

QUrl urlFromText(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    // Empty text is turned away explicitly; a default QUrl reports itself invalid, which every
    // caller tests.
    return url.isValid() && !text.isEmpty() ? url : QUrl();
}

} // namespace

URLLocator::URLLocator() = default;

URLLocator::~URLLocator() {
    // The window is created without a parent, so the locator deletes it here.
    delete _locatorWindow;
}

QDialog* URLLocator::locatorWindow() {
    loadWindow();
    return _locatorWindow;
}

QLineEdit* URLLocator::urlTextField() {
    loadWindow();
    return _urlTextField;
}

QPushButton* URLLocator::okButton() {
    loadWindow();
    return _okButton;
}

QPushButton* URLLocator::cancelButton() {
    loadWindow();
    return _cancelButton;
}

GenericDragReceiverView* URLLocator::dragReceiver() {
    loadWindow();
    return _dragReceiver;
}

// The widgets are built once. Every accessor calls this first, so none of them returns null.
void URLLocator::loadWindow() {
    if (_locatorWindow)
        return;
    _locatorWindow = new QDialog;
    _locatorWindow->setObjectName(qs("URLLocator"));
    _locatorWindow->setWindowTitle(localizedString(qs("URL_LOCATOR_TITLE")));
    auto* whole = new QVBoxLayout(_locatorWindow);
    whole->setContentsMargins(0, 0, 0, 0);
    // The controls live inside the receiver, so that a drop on any of them is its.
    _dragReceiver = new GenericDragReceiverView(_locatorWindow);
    _dragReceiver->setObjectName(qs("dragReceiver"));
    whole->addWidget(_dragReceiver);
    auto* layout = new QVBoxLayout(_dragReceiver);
    layout->addWidget(new QLabel(localizedString(qs("URL_LOCATOR_PROMPT")), _dragReceiver));
    _urlTextField = new QLineEdit(_dragReceiver);
    _urlTextField->setObjectName(qs("urlTextField"));
    _urlTextField->setAccessibleName(localizedString(qs("URL_LOCATOR_TITLE")));
    // With drops refused here, a drop over the field reaches the receiver around it instead of
    // being inserted as text.
    _urlTextField->setAcceptDrops(false);
    _urlTextField->setMinimumWidth(kFieldMinimumWidth);
    layout->addWidget(_urlTextField);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    _cancelButton = new QPushButton(localizedString(qs("CANCEL")), _dragReceiver);
    _okButton = new QPushButton(localizedString(qs("OK")), _dragReceiver);
    _okButton->setDefault(true);
    _okButton->setEnabled(false); // the field starts empty
    buttons->addWidget(_cancelButton);
    buttons->addWidget(_okButton);
    layout->addLayout(buttons);
    connect(_okButton, &QPushButton::clicked, this, [this] { buttonPressed(_okButton); });
    connect(_cancelButton, &QPushButton::clicked, this, [this] { buttonPressed(_cancelButton); });
    connect(_urlTextField, &QLineEdit::textChanged, this,
            [this](const QString& text) { validateEnteredText(text); });
}

void URLLocator::openWithURL(const QUrl& url) {
    loadWindow();
    {
        // Signals are blocked so setText does not run validateEnteredText. A seeded valid address
        // therefore enables OK without the file-type check.
        const QSignalBlocker quiet(_urlTextField);
        if (url.isValid()) {
            _urlTextField->setText(url.toString(QUrl::FullyEncoded));
            _okButton->setEnabled(true);
        } else {
            _urlTextField->clear();
            _okButton->setEnabled(false);
        }
    }
    setupDragReceiver();
}

void URLLocator::setupDragReceiver() {
    loadWindow();
    _dragReceiver->setupForDragTypesWithTarget({qs(URLPboardType), qs(StringPboardType)}, this);
}

QUrl URLLocator::locateURLModally(const QUrl& url) {
    openWithURL(url);
    // The field is parsed again after the dialog ends, so edits made while it ran are what is
    // returned.
    const int code = ModalAlert::runDialog(*_locatorWindow);
    _locatorWindow->close();
    return code == QDialog::Accepted ? urlFromText(_urlTextField->text()) : QUrl();
}

void URLLocator::locateURLInSheet(const QUrl& url, QWidget* parent) {
    openWithURL(url);
    // The flag stays set until locateURLDidEnd. Because of that, destroying the window during the
    // locator's own destruction does not schedule a second deletion.
    _runningAsSheet = true;
    _parentWindow = parent;
    if (parent) {
        _locatorWindow->setParent(parent, _locatorWindow->windowFlags() | Qt::Sheet);
        // Should the window go with its sheet still up, the locator goes too.
        connect(_locatorWindow, &QObject::destroyed, this, [this] {
            if (_runningAsSheet)
                deleteLater();
        });
    }
    // The QPointer makes a late callback do nothing once the locator is gone.
    ModalAlert::beginDialogSheet(parent, _locatorWindow, [self = QPointer(this)](int code) {
        if (self)
            self->locateURLDidEnd(code);
    });
}

void URLLocator::locateURLDidEnd(int returnCode) {
    // If the window is already gone, no address is posted.
    const QUrl url = _locatorWindow ? urlFromText(_urlTextField->text()) : QUrl();
    // Any nonzero code counts as OK. The notice carries the address and an entry position of -1,
    // and is sent on behalf of the parent window's controller.
    if (returnCode != 0 && url.isValid()) {
        QVariantMap info{{qs(kURLLocatedURLKey), url}, {qs(kURLLocatedEntryPosKey), -1}};
        NotificationCenter::defaultCenter().postNotificationName(
            qs(kURLLocatedNotify), WindowController::forWindow(_parentWindow), info);
    }
    if (_locatorWindow)
        _locatorWindow->close();
    _runningAsSheet = false;
    // A sheet locator is used once: it deletes itself after every end, whether OK or Cancel.
    deleteLater();
}

void URLLocator::buttonPressed(QObject* sender) {
    loadWindow();
    // Any sender other than the OK button cancels.
    _locatorWindow->done(sender == _okButton ? QDialog::Accepted : QDialog::Rejected);
}

void URLLocator::validateEnteredText(const QString& text) {
    loadWindow();
    bool valid = false;
    const QUrl url = urlFromText(text);
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()) {
        valid = true;
        if (!_validFileTypes.isEmpty())
            valid = url.host() != lastPathComponent(text) &&
                    _validFileTypes.contains(pathExtension(text));
    }
    _okButton->setEnabled(valid);
}

bool URLLocator::canHandleDrag(const Pasteboard& pasteboard) {
    return pasteboard.hasType(qs(URLPboardType)) || pasteboard.hasType(qs(StringPboardType));
}

void URLLocator::handleDragAtPointFromView(const Pasteboard& pasteboard, Point, View*) {
    loadWindow();
    QString text;
    // A URL on the pasteboard wins over plain text. Only the first item of its list is used, and
    // an unparsable one ends the drop.
    if (pasteboard.hasType(qs(URLPboardType))) {
        const QUrl url(
            pasteboard.propertyListForType(qs(URLPboardType)).toList().value(0).toString());
        if (!url.isValid())
            return;
        text = url.toString(QUrl::FullyEncoded);
    } else {
        text = pasteboard.propertyListForType(qs(StringPboardType)).toString();
    }
    // An empty drop leaves the field as it was.
    if (text.isEmpty())
        return;
    _urlTextField->setText(text);
    _urlTextField->selectAll();
    validateEnteredText(text);
}
