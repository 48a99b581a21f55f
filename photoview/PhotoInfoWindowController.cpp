/*
 * Keeps the shared palette that describes the single photo selected in the main catalog window's
 * document. The constructor builds three tabs, each a stack of a message panel and a content
 * panel, then registers for catalog, thumbnail and key-window notices. These paths end in
 * updateValues, which rereads the catalog and fills the file, comment, iPhoto and EXIF panels, or
 * puts one message on all three tabs. Notices arriving while the palette is hidden only set
 * _stale, and ShowWatcher refreshes on the next Show. Comment and iPhoto edits are written only
 * while _commentPath or _iPhotoPath holds a path.
 */
#include "photoview/PhotoInfoWindowController.h"

#include "catalog/FileAttributeInfo.h"
#include "catalog/VQFileCatalog.h"
#include "catalog/VQIPhotoBridge.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/HostServices.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Resources.h"
#include "platform/system/FileDisplay.h"
#include "platform/ui/AccessibleNames.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ModalAlert.h"
#include "utilities/FinderComment.h"

#include <QApplication>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Converts the file's char constants (notice, resource and EXIF group names) to QString without
// localizing them.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// Looks a key up in the localized strings; the labels and messages shown to the user come through
// here.
QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

// Sets the object name and returns the same widget, so a widget can be created, named and stored
// in a field in one expression.
template <class T> T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Selectable so the user can copy a value; word wrap lets a long folder path break over lines
// rather than stretch the palette.
QLabel* valueLabel(const char* name) {
    auto* label = named(new QLabel, name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

// A message panel of one tab: its text centred in grey.
QWidget* messagePanel(const char* panelName, const char* labelName, QLabel*& label) {
    auto* panel = named(new QWidget, panelName);
    auto* layout = new QVBoxLayout(panel);
    // The label goes back through the reference so showMessage and the NO_EXIF case can change its
    // text later.
    label = named(new QLabel, labelName);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: gray;"));
    layout->addWidget(label);
    return panel;
}

// Side of the icon label and of the box the file's picture is scaled into.
constexpr int kIconSize = 32;
constexpr char kFileIconImage[] = "FileIcon";
// Where there is no file of the photo's own to describe.
constexpr char kNoFileIconImage[] = "Alert32";

} // namespace

PhotoInfoWindowController* PhotoInfoWindowController::sharedPhotoInfoController() {
    return sharedInstance<PhotoInfoWindowController>();
}

PhotoInfoWindowController::PhotoInfoWindowController()
    : CatalogPaletteController(QStringLiteral("PhotoInfoPanel"), QSize(300, 380)) {
    // The widgets must exist before observe and updateValues run, because both reach the field
    // pointers; the updateValues call at the end fills them for whatever is selected at creation.
    buildWindow();
    _showWatcher = std::make_unique<ShowWatcher>(*this);
    // ShowWatcher sees the window's Show event, the point at which a palette marked stale while
    // hidden catches up.
    window()->installEventFilter(_showWatcher.get());
    observe();
    setFrameAutosaveName(QStringLiteral("_photo_info_window"));
    updateValues();
}

PhotoInfoWindowController::~PhotoInfoWindowController() {
    // The observers were keyed by this pointer and their lambdas capture this, so they must be
    // removed before the object goes.
    NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

// With a visible area at x 0 and 1920 wide and a frame 300 wide, the left edge lands at 1618,
// leaving the right edge 2 points in.
QPoint PhotoInfoWindowController::defaultOrigin(const QRect& visibleFrame,
                                                const QSize& frameSize) const {
    // Right edge 2 points in, top 377 points below the top of the visible area.
    return {visibleFrame.x() + visibleFrame.width() - frameSize.width() - 2,
            visibleFrame.y() + 377};
}

void PhotoInfoWindowController::buildWindow() {
    QWidget* top = window();
    top->setWindowTitle(text("INFO_PANEL_TITLE"));
    auto* outer = new QVBoxLayout(top);
    _tabPanelView = named(new QTabWidget, "_tabPanelView");
    outer->addWidget(_tabPanelView);

    // File facts.
    _basicContainerView = named(new QStackedWidget, "_basicContainerView");
    _badSelectPanel1View =
        messagePanel("_badSelectPanel1View", "_badSelectLabel1Field", _badSelectLabel1Field);
    _basicPanelView = named(new QWidget, "_basicPanelView");
    auto* basic = new QFormLayout(_basicPanelView);
    _basicFileIcon = named(new QLabel, "_basicFileIcon");
    _basicFileIcon->setFixedSize(kIconSize, kIconSize);
    _basicFileNameField = valueLabel("_basicFileNameField");
    // The icon takes the label column of the first row, beside the file name.
    basic->addRow(_basicFileIcon, _basicFileNameField);
    _basicFilePathField = valueLabel("_basicFilePathField");
    _basicFileKindField = valueLabel("_basicFileKindField");
    _basicFileSizeField = valueLabel("_basicFileSizeField");
    _basicCreationDateField = valueLabel("_basicCreationDateField");
    _basicModifiedDateField = valueLabel("_basicModifiedDateField");
    _basicImageDimensionsField = valueLabel("_basicImageDimensionsField");
    _basicImageTransformsField = valueLabel("_basicImageTransformsField");
    basic->addRow(text("INFO_FOLDER"), _basicFilePathField);
    basic->addRow(text("INFO_KIND"), _basicFileKindField);
    basic->addRow(text("INFO_SIZE"), _basicFileSizeField);
    basic->addRow(text("INFO_CREATED"), _basicCreationDateField);
    basic->addRow(text("INFO_MODIFIED"), _basicModifiedDateField);
    basic->addRow(text("INFO_DIMENSIONS"), _basicImageDimensionsField);
    basic->addRow(text("INFO_TRANSFORMS"), _basicImageTransformsField);
    // The message panel is added first, and a stack shows its first page, so the tab reads as a
    // message until updateValues picks the content panel.
    _basicContainerView->addWidget(_badSelectPanel1View);
    _basicContainerView->addWidget(_basicPanelView);
    _tabPanelView->addTab(_basicContainerView, text("INFO_BASIC_TAB"));

    // EXIF tags.
    _exifContainerView = named(new QStackedWidget, "_exifContainerView");
    _badSelectPanel2View =
        messagePanel("_badSelectPanel2View", "_badSelectLabel2Field", _badSelectLabel2Field);
    _exifPanelView = named(new QWidget, "_exifPanelView");
    auto* exif = new QVBoxLayout(_exifPanelView);
    _exifLabelField = named(new QLabel(text("INFO_EXIF_LABEL")), "_exifLabelField");
    _exifDataTextView = named(new QTextEdit, "_exifDataTextView");
    // Read only yet selectable by mouse and keyboard, so the tags can be copied but not changed.
    _exifDataTextView->setReadOnly(true);
    _exifDataTextView->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                               Qt::TextSelectableByKeyboard);
    exif->addWidget(_exifLabelField);
    exif->addWidget(_exifDataTextView);
    _exifContainerView->addWidget(_badSelectPanel2View);
    _exifContainerView->addWidget(_exifPanelView);
    _tabPanelView->addTab(_exifContainerView, text("INFO_EXIF_TAB"));

    // Comment and iPhoto.
    _moreInfoContainerView = named(new QStackedWidget, "_moreInfoContainerView");
    _badSelectPanel3View =
        messagePanel("_badSelectPanel3View", "_badSelectLabel3Field", _badSelectLabel3Field);
    _moreInfoPanelView = named(new QWidget, "_moreInfoPanelView");
    auto* more = new QFormLayout(_moreInfoPanelView);
    _moreInfoFinderCommentsLabel =
        named(new QLabel(text("SPOTLIGHT_COMMENT_DESC")), "_moreInfoFinderCommentsLabel");
    _moreInfoFinderCommentsField = named(new QLineEdit, "_moreInfoFinderCommentsField");
    more->addRow(_moreInfoFinderCommentsLabel, _moreInfoFinderCommentsField);
    _moreInfoIPhotoCaptionLabel =
        named(new QLabel(text("INFO_IPHOTO_TITLE")), "_moreInfoIPhotoCaptionLabel");
    _moreInfoIPhotoCaptionField = named(new QLineEdit, "_moreInfoIPhotoCaptionField");
    _moreInfoIPhotoRatingLabel =
        named(new QLabel(text("INFO_IPHOTO_RATING")), "_moreInfoIPhotoRatingLabel");
    _moreInfoIPhotoRatingField = valueLabel("_moreInfoIPhotoRatingField");
    _moreInfoIPhotoCommentsLabel =
        named(new QLabel(text("INFO_IPHOTO_COMMENT")), "_moreInfoIPhotoCommentsLabel");
    _moreInfoIPhotoCommentsField = named(new QLineEdit, "_moreInfoIPhotoCommentsField");
    more->addRow(_moreInfoIPhotoCaptionLabel, _moreInfoIPhotoCaptionField);
    more->addRow(_moreInfoIPhotoRatingLabel, _moreInfoIPhotoRatingField);
    more->addRow(_moreInfoIPhotoCommentsLabel, _moreInfoIPhotoCommentsField);
    // Each line edit is handed to AccessibleNames with its label's text; the rating field, itself
    // a label, is left out.
    for (const auto& [label, field] :
         {std::pair{_moreInfoFinderCommentsLabel, _moreInfoFinderCommentsField},
          std::pair{_moreInfoIPhotoCaptionLabel, _moreInfoIPhotoCaptionField},
          std::pair{_moreInfoIPhotoCommentsLabel, _moreInfoIPhotoCommentsField}})
        AccessibleNames::nameAfterLabel(label->text(), {field});
    _moreInfoContainerView->addWidget(_badSelectPanel3View);
    _moreInfoContainerView->addWidget(_moreInfoPanelView);
    _tabPanelView->addTab(_moreInfoContainerView, text("INFO_MORE_TAB"));

    // There is no iPhoto here to take a change of the title or the comment.
    for (QLineEdit* field : {_moreInfoIPhotoCaptionField, _moreInfoIPhotoCommentsField})
        field->setReadOnly(true);
    // With the window as context object, these connections end when the window is destroyed;
    // editingFinished comes on Return or when the field loses focus.
    QObject::connect(_moreInfoFinderCommentsField, &QLineEdit::editingFinished, top,
                     [this] { doFinderCommentChanged(); });
    QObject::connect(_moreInfoIPhotoCaptionField, &QLineEdit::editingFinished, top,
                     [this] { doIPhotoCaptionChanged(); });
    QObject::connect(_moreInfoIPhotoCommentsField, &QLineEdit::editingFinished, top,
                     [this] { doIPhotoCommentChanged(); });
}

void PhotoInfoWindowController::observe() {
    observeMainWindows();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // This pointer, as an untyped key, is what the destructor removes.
    const void* self = this;
    // A notice of any catalog refreshes from the main window's document; a
    // hidden palette (live preview sends one per slider step) waits until it shows.
    for (const char* name :
         {kVQFileCatalogSelectionChangedNotify, kVQFileCatalogPropertyChangedNotify,
          kVQFileCatalogPhotoVisiblyChangedNotify, kVQIPhotoBridgeRefreshed})
        center.addObserver(self, str(name), nullptr, [this](const Notification&) { changed(); });
    // Posted on a catalog's loader thread, among others when a photo's picture
    // has come from the web: the first of a run hands one refresh to the main
    // thread.
    center.addObserver(self, str(kVQFileCatalogThumbnailLoadCompletNofity), nullptr,
                       [this](const Notification&) {
                           // exchange returns the old flag, so only the first notice of a run
                           // queues a call on the window's thread; ten notices before the main
                           // thread gets to it give one refresh.
                           if (!_changeQueued.exchange(true))
                               QMetaObject::invokeMethod(
                                   window(),
                                   [this] {
                                       // Cleared before the refresh, so a notice arriving while
                                       // changed() runs queues another instead of being dropped.
                                       _changeQueued = false;
                                       changed();
                                   },
                                   Qt::QueuedConnection);
                       });
    // The notice's object is filtered to this palette's own window, so only that window becoming
    // key triggers the refresh.
    center.addObserver(self, str(kWindowDidBecomeKeyNotification),
                       static_cast<const QObject*>(window()),
                       [this](const Notification&) { updateValues(); });
}

void PhotoInfoWindowController::changed() {
    // A hidden palette skips the work; the flag makes ShowWatcher refresh once when the window
    // shows.
    if (window()->isVisible())
        updateValues();
    else
        _stale = true;
}

void PhotoInfoWindowController::documentChanged() {
    // A change of document refreshes even a hidden palette, unlike the notices that go through
    // changed().
    updateValues();
}

// ---------------------------------------------------------------------------
// Showing

void PhotoInfoWindowController::setSubviewInContainer(QWidget* view, QStackedWidget* container) {
    // Compared first so a container already showing the view is left untouched.
    if (container->currentWidget() != view)
        container->setCurrentWidget(view);
}

void PhotoInfoWindowController::showMessage(const QString& message) {
    // The same message goes on all three tabs.
    for (QLabel* label : {_badSelectLabel1Field, _badSelectLabel2Field, _badSelectLabel3Field})
        label->setText(message);
    setSubviewInContainer(_badSelectPanel1View, _basicContainerView);
    setSubviewInContainer(_badSelectPanel2View, _exifContainerView);
    setSubviewInContainer(_badSelectPanel3View, _moreInfoContainerView);
    // Clearing the paths makes a comment or iPhoto edit that finishes after this, as on focus
    // loss, return without writing.
    _commentPath.clear();
    _iPhotoPath.clear();
}

void PhotoInfoWindowController::setIcon(const QImage& picture) {
    // A picture of 64 by 48 is scaled to 32 by 24, keeping its aspect ratio; a null one clears the
    // icon.
    _basicFileIcon->setPixmap(picture.isNull() ? QPixmap()
                                               : QPixmap::fromImage(picture).scaled(
                                                     kIconSize, kIconSize, Qt::KeepAspectRatio,
                                                     Qt::SmoothTransformation));
}

QString PhotoInfoWindowController::dateText(const QDateTime& date) {
    if (!date.isValid())
        return QStringLiteral("--");
    // The locale's short date and short time, as the user set them.
    const QLocale locale;
    // Converted to local time first, so the date and time read as on the user's clock.
    return locale.toString(date.toLocalTime(), locale.dateFormat(QLocale::ShortFormat) +
                                                   QLatin1Char(' ') +
                                                   locale.timeFormat(QLocale::ShortFormat));
}

bool PhotoInfoWindowController::ShowWatcher::eventFilter(QObject* watched, QEvent* event) {
    // Refreshes only when a notice was missed, and passes the event on so the Show itself
    // proceeds.
    if (event->type() == QEvent::Show && _owner._stale)
        _owner.updateValues();
    return QObject::eventFilter(watched, event);
}

void PhotoInfoWindowController::updateValues() {
    // Cleared first, since every path below, the message ones included, leaves the palette
    // current.
    _stale = false;
    PhotoCatalogDocument* doc = document();
    const QList<int> selected = doc ? doc->fileCatalog().getSelectedIndices() : QList<int>();
    // No document gives an empty list: none selected shows NO_SELECTION, two or more
    // MULTI_SELECTION.
    if (selected.size() != 1) {
        showMessage(text(selected.isEmpty() ? "NO_SELECTION" : "MULTI_SELECTION"));
        return;
    }
    VQFileCatalog& catalog = doc->fileCatalog();
    const int index = selected.first();
    const QString name = catalog.getFileNameAtIndex(index);
    // Photos from a URL or pasted data have no file of their own to describe.
    const QString path = catalog.getFileAttributeAtIndex(kCatalogAttrIsLocalFile, index).toBool()
                             ? catalog.getFilePathAtIndex(index)
                             : QString();
    // The folder is shown for every entry, whether or not it has a file of its own.
    const QString folder = catalog.getFileLocationAtIndex(index);

    // Without a path no lookup is made; a lookup that yields null also takes the NA branch below.
    const std::shared_ptr<LocalFileAttributeInfo> info =
        path.isEmpty() ? nullptr : LocalFileAttributeInfo::fileAttributesInfoWithPath(path);
    // A file whose picture cannot be read is shown as a missing one is, but
    // for what is still true of the file itself.
    const bool unreadable = !catalog.getFileUnreadableReasonAtIndex(index).isEmpty();
    if (info) {
        _basicCreationDateField->setText(dateText(info->fileCreationDate()));
        _basicModifiedDateField->setText(dateText(info->fileModificationDate()));
        const Image icon = FileDisplay::iconForFile(path);
        // Without an icon theme the desktop has no picture for the file: ours.
        if (unreadable)
            setIcon(Resources::cachedApplicationImageNamed(str(kNoFileIconImage)));
        else
            setIcon(icon.isNull() ? Resources::cachedApplicationImageNamed(str(kFileIconImage))
                                  : icon.toQImage());
        _basicFileKindField->setText(info->fileKind());
        _basicFileSizeField->setText(host().fileSizeString(int64_t(info->fileSize())));
    } else {
        // No attributes: the alert icon, and NA for the dates, kind and size.
        setIcon(Resources::cachedApplicationImageNamed(str(kNoFileIconImage)));
        for (QLabel* field : {_basicCreationDateField, _basicModifiedDateField, _basicFileKindField,
                              _basicFileSizeField})
            field->setText(text("NA"));
    }
    // The pixel size the catalog knows, with or without a file; none of a
    // picture that cannot be read.
    QString dimensions = text("NA");
    // Only both sides zero count as not loaded: a readable 4000 by 3000 photo shows "4000 x 3000",
    // while an unreadable one keeps NA.
    if (!unreadable) {
        const Size size = catalog.getFileImageSizeAtIndex(index);
        dimensions =
            size.width == 0 && size.height == 0
                ? text("NOT_LOADED")
                : stringWithFormat(QStringLiteral("%d x %d"), int(size.width), int(size.height));
    }
    _basicImageDimensionsField->setText(dimensions);
    // Name, folder and transforms come from the catalog, so they show even without a file.
    _basicFileNameField->setText(name);
    _basicFilePathField->setText(folder);
    _basicImageTransformsField->setText(catalog.getTransformSummaryAtIndex(index));
    setSubviewInContainer(_basicPanelView, _basicContainerView);

    // The file's comment; an entry without a readable file has none to edit.
    _commentPath = info ? path : QString();
    _moreInfoFinderCommentsField->setEnabled(!_commentPath.isEmpty());
    _moreInfoFinderCommentsField->setText(UTGetFinderCommentFromFile(_commentPath));
    // iPhoto: the library's title, rating and comment of a photo inside it.
    VQIPhotoBridge* library = VQIPhotoBridge::sharedIPhotoBridge();
    // Only a local file's path is checked against the library.
    const bool inLibrary = !path.isEmpty() && library->isInLibrary(path);
    // Outside the library the three labels take the disabled text colour, greying them beside the
    // NA values.
    const QColor labelColour = QApplication::palette().color(
        inLibrary ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    for (QLabel* label :
         {_moreInfoIPhotoCaptionLabel, _moreInfoIPhotoRatingLabel, _moreInfoIPhotoCommentsLabel}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, labelColour);
        label->setPalette(palette);
    }
    // Edits of the iPhoto fields are written only while this is set.
    _iPhotoPath = inLibrary ? path : QString();
    for (QLineEdit* field : {_moreInfoIPhotoCaptionField, _moreInfoIPhotoCommentsField})
        field->setEnabled(inLibrary);
    if (inLibrary) {
        _moreInfoIPhotoCaptionField->setText(library->captionAtPath(path));
        _moreInfoIPhotoCommentsField->setText(library->commentAtPath(path));
        const int rating = library->ratingAtPath(path);
        // A rating outside 1 to 5 shows as STAR_RATING_0: 3 gives STAR_RATING_3, while 7 or -1
        // gives STAR_RATING_0.
        _moreInfoIPhotoRatingField->setText(localizedString(
            QStringLiteral("STAR_RATING_%1").arg(rating >= 1 && rating <= 5 ? rating : 0)));
    } else {
        for (QLineEdit* field : {_moreInfoIPhotoCaptionField, _moreInfoIPhotoCommentsField})
            field->setText(text("NA"));
        _moreInfoIPhotoRatingField->setText(text("NA"));
    }
    setSubviewInContainer(_moreInfoPanelView, _moreInfoContainerView);

    // EXIF: group "0" and then "EXIF", each by sorted tag key.
    const QVariantMap exif = catalog.getFileAttributeAtIndex(kCatalogAttrEXIF, index).toMap();
    QString lines;
    bool anyGroup = false;
    for (const char* group : {"0", "EXIF"}) {
        if (!exif.contains(str(group)))
            continue;
        anyGroup = true;
        const QVariantMap tags = exif.value(str(group)).toMap();
        QStringList keys = tags.keys();
        // Keys sort as strings, so "10" comes before "9".
        std::sort(keys.begin(), keys.end());
        for (const QString& key : keys) {
            const QVariantMap tag = tags.value(key).toMap();
            lines += stringWithFormat(QStringLiteral("%@:  %@\n"), tag.value(str("TagName")),
                                      tag.value(str("exifValue")));
        }
    }
    // Set even when empty, so the previous photo's tags never linger.
    _exifDataTextView->setPlainText(lines);
    // A group that is present but empty still shows the panel, with no lines.
    if (anyGroup) {
        setSubviewInContainer(_exifPanelView, _exifContainerView);
    } else {
        // Only the EXIF tab's message changes; the other tabs keep their panels.
        _badSelectLabel2Field->setText(text("NO_EXIF"));
        setSubviewInContainer(_badSelectPanel2View, _exifContainerView);
    }
}

// ---------------------------------------------------------------------------
// Edits

void PhotoInfoWindowController::doFinderCommentChanged() {
    // Nothing is written without a document, without exactly one selected photo or without a
    // comment file.
    PhotoCatalogDocument* doc = document();
    if (!doc)
        return;
    VQFileCatalog& catalog = doc->fileCatalog();
    const QList<int> selected = catalog.getSelectedIndices();
    if (selected.size() != 1 || _commentPath.isEmpty())
        return;
    const QString current = UTGetFinderCommentFromFile(_commentPath);
    const QString typed = _moreInfoFinderCommentsField->text();
    // An edit that ends without a change, as on a plain loss of focus, writes nothing.
    if (typed == current)
        return;
    if (!UTSetFinderCommentInFile(_commentPath, typed)) {
        // On failure the file's comment goes back into the field, with a beep.
        _moreInfoFinderCommentsField->setText(current);
        ModalAlert::beep();
        return;
    }
    // The EXIF tags are read again, with the new comment among them.
    catalog.setFileAttributeAtIndexToValue(kCatalogAttrEXIF, selected.first(), QVariant());
    catalog.notifySelectionChanged(selected);
}

void PhotoInfoWindowController::doIPhotoCaptionChanged() {
    // The library's caption read and write members are handed to the shared routine.
    iPhotoFieldChanged(*_moreInfoIPhotoCaptionField, &VQIPhotoBridge::captionAtPath,
                       &VQIPhotoBridge::setCaptionAtPath);
}

void PhotoInfoWindowController::doIPhotoCommentChanged() {
    iPhotoFieldChanged(*_moreInfoIPhotoCommentsField, &VQIPhotoBridge::commentAtPath,
                       &VQIPhotoBridge::setCommentAtPath);
}

void PhotoInfoWindowController::iPhotoFieldChanged(QLineEdit& field,
                                                   QString (VQIPhotoBridge::*read)(const QString&),
                                                   bool (VQIPhotoBridge::*write)(const QString&,
                                                                                 const QString&)) {
    PhotoCatalogDocument* doc = document();
    // The same guards as the comment: a document, one selected photo and a library path.
    if (!doc || doc->fileCatalog().getSelectedIndices().size() != 1 || _iPhotoPath.isEmpty())
        return;
    VQIPhotoBridge* library = VQIPhotoBridge::sharedIPhotoBridge();
    // The library's value is read afresh rather than taken from the field's last text, and it is
    // what the field returns to on refusal.
    const QString current = (library->*read)(_iPhotoPath);
    const QString typed = field.text();
    if (typed == current)
        return;
    if (!(library->*write)(typed, _iPhotoPath)) {
        field.setText(current);
        ModalAlert::beep();
    }
}
