// The installed panel's commands: adding files, the create panel for new and
// duplicated templates, and the commands on the selected template.
#include "framework/model/TemplateDocument.h"
#include "library/CatalogTemplateTarget.h"
#include "library/NewTemplateManager.h"
#include "library/TemplateManagerWindowController.h"
#include "platform/documents/DocumentController.h"
#include "platform/foundation/FileAccess.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserAccount.h"
#include "platform/ui/MainWindowTracker.h"
#include "platform/ui/ModalAlert.h"
#include "utilities/FileNameUtilities.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <sys/stat.h>

namespace {

// Converts the ASCII keys and literals of this file to QString.
QString str(const char* text) {
    return QString::fromLatin1(text);
}

// Looks up the localized text for a key.
QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

// The panel's buttons are gone before the install asks its own questions.
constexpr int kDeferredAddMs = 500;
// The create panel's fields hold names of this many characters at least, and
// the whole name a duplicate suggests; the frame and margins of a line edit
// take the extra.
constexpr int kCreateFieldCharacters = 36;
constexpr int kLineEditChrome = 16;

// Keys of the info map that createNewTemplateWithInfo reads. A missing creator, title or graphic
// falls back to a default. A missing original path makes a new template rather than a copy.
constexpr char kCategoryInfoKey[] = "category";
constexpr char kNameInfoKey[] = "name";
constexpr char kCreatorInfoKey[] = "creator";
constexpr char kDescriptionInfoKey[] = "description";
constexpr char kTitleInfoKey[] = "op_title";
constexpr char kGraphicInfoKey[] = "op_graphic";
constexpr char kOriginalPathInfoKey[] = "orig_path";

// Gives an empty pixmap when the variant holds nothing convertible to QImage, so the label then
// shows nothing.
QPixmap pixmapOf(const QVariant& image) {
    if (image.canConvert<QImage>())
        return QPixmap::fromImage(image.value<QImage>());
    return {};
}

// Takes the pixels of an image that TemplateButtonCell finds by name.
QImage applicationImage(const char* name) {
    return TemplateButtonCell::namedImage(str(name)).pixels();
}

} // namespace

// Adding template files.

void TemplateManagerWindowController::addTemplate() {
    // Open panel limited to the template extension and allowing several files; a cancelled panel
    // gives an empty list and nothing happens.
    ModalAlert::PanelRequest request;
    request.kind = ModalAlert::PanelRequest::Kind::Open;
    request.title = text("ADD_TEMPLATE");
    request.prompt = text("SELECT_TEMPLATE");
    request.extensions = {str(kTemplateDocumentExtension)};
    request.multipleSelection = true;
    const QStringList paths = ModalAlert::runPanel(request);
    if (paths.isEmpty())
        return;
    // The timer has this as its context, so the deferred add is dropped if the controller is
    // destroyed before it fires.
    _deferedTemplateFiles = paths;
    QTimer::singleShot(kDeferredAddMs, this, [this] { deferedTemplateAdd(); });
}

void TemplateManagerWindowController::deferedTemplateAdd() {
    // The member is emptied at once, so a later add cannot install these files a second time.
    const QStringList files = std::exchange(_deferedTemplateFiles, {});
    // Installs in list order and stops at the first file the manager does not install; the rest go
    // unreported as files. For example, with three files where the second fails, tellAddStopped
    // gets the second file and a list holding only the third.
    for (qsizetype i = 0; i < files.size(); ++i)
        if (!_templateManager->installTemplateWithUIAtFile(files[i])) {
            tellAddStopped(files[i], files.mid(i + 1));
            return;
        }
    // Once every file is installed, the category menu moves to the last file's category. Nothing
    // moves when "ALL" is shown, since every template is already listed there.
    if (files.isEmpty() || !_installedCategoryMenu ||
        _installedCategoryMenu->currentText() == text("ALL"))
        return;
    // The last file is read again only for its category; a file that is no template leaves the
    // menu as it is.
    const TemplateHandleRef last = TemplateHandle::templateHandleWithFile(files.last());
    if (!last)
        return;
    // findText gives -1 for a category the menu lacks; the selection then stays, but the table is
    // still refreshed below.
    const int index = _installedCategoryMenu->findText(last->category());
    if (index >= 0)
        _installedCategoryMenu->setCurrentIndex(index);
    templateCategoryChanged(nullptr);
}

// Adding stops at the first file not added. The user, who kept an installed
// template, is told only of the files that came after it; a file that is no
// template is named too.
void TemplateManagerWindowController::tellAddStopped(const QString& stopped,
                                                     const QStringList& notReached) {
    // The stopped file is read again to learn why it stopped: no template at all, or a template
    // whose document ID the manager already has.
    const TemplateHandleRef handle = TemplateHandle::templateHandleWithFile(stopped);
    QString message;
    if (!handle)
        message = stringWithFormat(text("TM_ADD_NOT_TEMPLATE"), QFileInfo(stopped).fileName());
    else if (_templateManager->templateWithID(handle->documentID()))
        message = stringWithFormat(text("TM_ADD_KEPT"), handle->name());
    // Any other failure has told why (a copy that failed) or left nothing to tell.
    if (message.isEmpty() || (notReached.isEmpty() && handle))
        return;
    // For example, stopping on a kept template with two files after it gives the TM_ADD_KEPT text,
    // a blank line, and the two file names joined by ", ".
    if (!notReached.isEmpty()) {
        QStringList names;
        for (const QString& path : notReached)
            names << QFileInfo(path).fileName();
        message +=
            str("\n\n") + stringWithFormat(text("TM_ADD_NOT_REACHED"), names.join(str(", ")));
    }
    ModalAlert::run(ModalAlert::Request(text("TM_ADD_STOPPED"), message));
}

// The create panel.

void TemplateManagerWindowController::makeCreatePanel() {
    // Built once and reused on every create. It is parented to the window, which owns it, so
    // loadWindow must have run first.
    _createTemplatePanel = new QDialog(window());
    _createTemplatePanel->setModal(true);
    auto* columns = new QHBoxLayout(_createTemplatePanel);
    _createMainGraphic = new QLabel(_createTemplatePanel);
    _createMainGraphic->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    columns->addWidget(_createMainGraphic);
    auto* right = new QVBoxLayout;
    // The right column gets stretch 1, so extra width goes to the fields and not to the graphic.
    columns->addLayout(right, 1);
    auto* form = new QFormLayout;
    right->addLayout(form);
    _createNameField = new QLineEdit(_createTemplatePanel);
    // Editable with NoInsert: the user may type a new category, which currentText then returns,
    // but it is never added to the list.
    _createCategoryComboBox = new QComboBox(_createTemplatePanel);
    _createCategoryComboBox->setEditable(true);
    _createCategoryComboBox->setInsertPolicy(QComboBox::NoInsert);
    _createCreatorField = new QLineEdit(_createTemplatePanel);
    _createDescriptionField = new QLineEdit(_createTemplatePanel);
    form->addRow(text("TM_NAME_LABEL"), _createNameField);
    form->addRow(text("TM_CATEGORY_LABEL"), _createCategoryComboBox);
    form->addRow(text("TM_CREATOR_LABEL"), _createCreatorField);
    form->addRow(text("TM_DESCRIPTION_LABEL"), _createDescriptionField);
    auto* buttons = new QHBoxLayout;
    right->addLayout(buttons);
    buttons->addStretch(1);
    _createCancelButton = new QPushButton(text("CANCEL"), _createTemplatePanel);
    _createOKButton = new QPushButton(text("OK"), _createTemplatePanel);
    _createOKButton->setDefault(true);
    buttons->addWidget(_createCancelButton);
    buttons->addWidget(_createOKButton);
    // Every control of the panel reports to doCreateTemplate, which tells them apart by the sender
    // passed here.
    connect(_createCancelButton, &QPushButton::clicked, this,
            [this] { doCreateTemplate(_createCancelButton); });
    connect(_createOKButton, &QPushButton::clicked, this,
            [this] { doCreateTemplate(_createOKButton); });
    // textEdited fires only for the user's typing, not for setText, so filling the fields in code
    // does not reach doCreateTemplate.
    for (QLineEdit* field : {_createNameField, _createCreatorField, _createDescriptionField})
        connect(field, &QLineEdit::textEdited, this, [this, field] { doCreateTemplate(field); });
    // editTextChanged also fires for changes made in code, which is why createNewTemplateWithInfo
    // blocks this combo's signals while filling it.
    connect(_createCategoryComboBox, &QComboBox::editTextChanged, this,
            [this] { doCreateTemplate(_createCategoryComboBox); });
}

void TemplateManagerWindowController::updateCreateTemplateState() {
    // OK needs a name and a category; creator and description may stay empty.
    _createOKButton->setEnabled(!_createNameField->text().isEmpty() &&
                                !_createCategoryComboBox->currentText().isEmpty());
}

// Cancel ends the panel with result 0. OK ends it with 1 only when the name passes validation, and
// otherwise leaves it open. Any other sender is a field edit and only updates the OK button.
void TemplateManagerWindowController::doCreateTemplate(QObject* sender) {
    if (sender == _createCancelButton) {
        _createTemplatePanel->done(0);
    } else if (sender == _createOKButton) {
        if (!validateChosenTemplateName())
            return;
        _createTemplatePanel->done(1);
    } else {
        updateCreateTemplateState();
        return;
    }
    // The panel is reused, so focus goes back to the name field for its next showing.
    _createNameField->setFocus(Qt::OtherFocusReason);
}

// An empty name fails without a message. A name for which the manager already finds a template
// raises a sheet over the panel and keeps the panel open.
bool TemplateManagerWindowController::validateChosenTemplateName() {
    const QString name = _createNameField->text();
    if (name.isEmpty())
        return false;
    if (!_templateManager->templateWithName(name))
        return true;
    ModalAlert::Request sheet(text("DUP_TMP_NAME_MSG"),
                              formatString(text("DUP_TMP_NAME_TXT"), {name}));
    sheet.defaultButton = text("OK");
    ModalAlert::beginSheet(_createTemplatePanel, sheet, nullptr);
    return false;
}

// Gives the path that NewTemplateFileName produces for the name in the folder.
QString TemplateManagerWindowController::newUniqueTemplatWithNameAtPath(const QString& name,
                                                                        const QString& folder) {
    return NewTemplateFileName(name, folder);
}

std::shared_ptr<Document>
TemplateManagerWindowController::createNewTemplateWithInfo(const QVariantMap& info) {
    // The panel is parented to the window, so the window is loaded before the panel is first made.
    loadWindow();
    if (!_createTemplatePanel)
        makeCreatePanel();
    {
        // Signals are blocked so that filling the combo does not update the OK state before the
        // name field is set; the state is updated once, further down.
        const QSignalBlocker quiet(_createCategoryComboBox);
        _createCategoryComboBox->clear();
        _createCategoryComboBox->addItems(_templateManager->templateCategories());
        const QString category = info.value(str(kCategoryInfoKey)).toString();
        // findText gives -1 for a category that is not listed, which clears the selection;
        // setEditText still shows the category as typed text.
        _createCategoryComboBox->setCurrentIndex(_createCategoryComboBox->findText(category));
        _createCategoryComboBox->setEditText(category);
    }
    _createNameField->setText(info.value(str(kNameInfoKey)).toString());
    const QFontMetrics metrics(_createNameField->font());
    // The field's minimum width is the larger of 36 average characters and the width of the
    // suggested name, plus 16. For example, a 7-pixel average and a 300-pixel name give max(252,
    // 300) + 16 = 316.
    _createNameField->setMinimumWidth(
        std::max(kCreateFieldCharacters * metrics.averageCharWidth(),
                 metrics.horizontalAdvance(_createNameField->text())) +
        kLineEditChrome);
    const QVariant creator = info.value(str(kCreatorInfoKey));
    // Only a missing creator key falls back to the user's full name. A duplicate always passes
    // one, so an empty creator stays empty.
    _createCreatorField->setText(creator.isValid() ? creator.toString()
                                                   : UserAccount::userFullName());
    _createDescriptionField->setText(info.value(str(kDescriptionInfoKey)).toString());
    const QVariant title = info.value(str(kTitleInfoKey));
    _createTemplatePanel->setWindowTitle(title.isValid() ? title.toString()
                                                         : text("CREATE_TEMPLATE_TITLE"));
    const QVariant graphic = info.value(str(kGraphicInfoKey));
    // Without a graphic in the info map, the panel shows the application's TemplateDocument image.
    _createMainGraphic->setPixmap(graphic.isValid()
                                      ? pixmapOf(graphic)
                                      : QPixmap::fromImage(applicationImage("TemplateDocument")));
    updateCreateTemplateState();

    // The result is reset first, so a panel closed some other way (Escape, the close box) counts
    // as cancelled. Both the run's return and the result must be 1.
    _createTemplatePanel->setResult(0);
    if (ModalAlert::runDialog(*_createTemplatePanel) != 1 || _createTemplatePanel->result() != 1)
        return nullptr;

    const QString name = _createNameField->text();
    const QString originalPath = info.value(str(kOriginalPathInfoKey)).toString();
    QString target;
    std::shared_ptr<Document> document;
    DocumentController& documents = DocumentController::sharedDocumentController();
    // A duplicate copies the original's file into the original's folder under the new name, then
    // opens that copy.
    if (!originalPath.isEmpty()) {
        target = newUniqueTemplatWithNameAtPath(name, QFileInfo(originalPath).absolutePath());
        // QFile::copy does not overwrite an existing file, so a taken target ends here with a beep
        // and no document.
        if (!QFile::copy(originalPath, target)) {
            ModalAlert::beep();
            return nullptr;
        }
        // The user's own file: not world-writable, not executable.
        ::chmod(QFile::encodeName(target).constData(), UserAccount::newFileMode());
        // The copy now has the mode from UserAccount::newFileMode().
        document = documents.openDocumentWithContentsOfFile(target, true);
    } else {
        // A new template is made as an untitled document of the template type; its file in the
        // templates folder is written further down.
        const QString folder = FileAccess::expandTilde(text("TEMPLATES_PATH"));
        target = newUniqueTemplatWithNameAtPath(name, folder);
        document = documents.openUntitledDocumentOfType(str(kTemplateDocumentType), false);
    }
    // A document that is not a TemplateDocument gives no result.
    auto* templateDocument = dynamic_cast<TemplateDocument*>(document.get());
    if (!templateDocument)
        return nullptr;
    // A copy is a template of its own: sharing the original's identity would
    // let removing, choosing or replacing the one reach the other.
    if (!originalPath.isEmpty())
        templateDocument->setDocumentID(
            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // The texts come from the panel as the user left it; the category is the combo's typed text.
    templateDocument->setDocName(name);
    templateDocument->setDocCategory(_createCategoryComboBox->currentText());
    templateDocument->setDocCreator(_createCreatorField->text());
    templateDocument->setDocDescription(_createDescriptionField->text());
    // When no target path was produced, the document is returned without being saved.
    if (target.isEmpty())
        return document;
    // A copy already has its file, so it is saved in place with its new ID and texts.
    if (!originalPath.isEmpty()) {
        templateDocument->saveDocument();
        return document;
    }
    // A new template is written to its target, closed, and opened again from the file, so the
    // document returned is the one read from disk. A failed write returns nothing, and the
    // untitled document is closed anyway.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QString error;
    const bool written =
        templateDocument->writeToFileOfType(target, str(kTemplateDocumentType), &error);
    templateDocument->close();
    if (!written)
        return nullptr;
    return documents.openDocumentWithContentsOfFile(target, true);
}

void TemplateManagerWindowController::newTemplate() {
    // No name is suggested, so OK stays disabled until the user types one; the category starts as
    // the installed panel's current one.
    createNewTemplateWithInfo(
        {{str(kCategoryInfoKey), _installedCategoryMenu->currentText()},
         {str(kGraphicInfoKey), QVariant::fromValue(applicationImage("NewTemplate"))}});
}

void TemplateManagerWindowController::duplicateTemplate() {
    const TemplateHandleRef handle = selectedTemplate();
    if (!handle) {
        ModalAlert::beep();
        return;
    }
    if (handle->path().isEmpty())
        return;
    // The suggested name is the original's name put through DUP_TEMPLATE_NAME_FORMAT. The creator
    // and description are carried over, and the original's path makes this a copy.
    createNewTemplateWithInfo(
        {{str(kNameInfoKey), formatString(text("DUP_TEMPLATE_NAME_FORMAT"), {handle->name()})},
         {str(kCategoryInfoKey), _installedCategoryMenu->currentText()},
         {str(kCreatorInfoKey), handle->creator()},
         {str(kDescriptionInfoKey), handle->description()},
         {str(kTitleInfoKey), text("DUP_TEMPLATE_TITLE")},
         {str(kOriginalPathInfoKey), handle->path()},
         {str(kGraphicInfoKey), QVariant::fromValue(applicationImage("NewTemplate"))}});
}

// Commands on the selected template.

void TemplateManagerWindowController::removeTemplate() {
    const TemplateHandleRef handle = selectedTemplate();
    if (!handle) {
        ModalAlert::beep();
        return;
    }
    // Only the default button, YES, removes the template; NO or closing the alert does nothing.
    ModalAlert::Request request(text("REMOVE"),
                                formatString(text("REMOVE_WARN_DESC"), {handle->name()}));
    request.defaultButton = text("YES");
    request.alternateButton = text("NO");
    if (ModalAlert::run(request) == ModalAlert::DefaultReturn)
        _templateManager->removeTemplate(handle);
}

void TemplateManagerWindowController::makeDefaultTemplate() {
    const TemplateHandleRef handle = selectedTemplate();
    if (!handle) {
        ModalAlert::beep();
        return;
    }
    _templateManager->setDefaultTemplate(handle);
    // The table is reloaded so that it shows the new default.
    _installedTemplatesTable->reloadData();
}

void TemplateManagerWindowController::editTemplate() {
    const TemplateHandleRef handle = selectedTemplate();
    if (!handle) {
        ModalAlert::beep();
        return;
    }
    // Opens the installed template file itself for editing, not a copy.
    DocumentController::sharedDocumentController().openDocumentWithContentsOfFile(handle->path(),
                                                                                  true);
}

void TemplateManagerWindowController::applyTemplate() {
    const TemplateHandleRef handle = selectedTemplate();
    // The template is applied through the main window's catalog target. It beeps when there is no
    // selection, no target, or the target refuses the template.
    CatalogTemplateTarget* target =
        CatalogTemplateTarget::ofWindow(MainWindowTracker::sharedTracker().mainWindow());
    if (!handle || !target || !target->applyMasterTemplate(handle))
        ModalAlert::beep();
}
