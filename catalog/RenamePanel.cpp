/*
 * A modal dialog that asks for a new name for a catalog file. It shows a localized title as both
 * the window title and a label, a field seeded with the current name, and OK and Cancel buttons.
 * OK ends the dialog with code 1 and Cancel with 0. The caller reads name() afterwards.
 */
#include "catalog/RenamePanel.h"

#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/AccessibleNames.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

RenamePanel::RenamePanel(QWidget* parent, const QString& name)
    : QDialog(parent), _renameField(new QLineEdit(this)) {
    const QString title = localizedString(QStringLiteral("RENAME_CAT_FILE"));
    setObjectName(QStringLiteral("RenamePanel"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(title, this));
    _renameField->setObjectName(QStringLiteral("renameField"));
    _renameField->setText(name);
    // Selecting the whole name means the first key typed replaces the old name.
    _renameField->selectAll();
    _renameField->setFocus();
    AccessibleNames::nameAfterLabel(title, {_renameField});
    layout->addWidget(_renameField);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // OK ends editing first, so that the field's text is the one typed.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        _renameField->clearFocus();
        // Code 1 is QDialog::Accepted, so exec() callers see the usual accepted result.
        done(1);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(0); });
}

QString RenamePanel::name() const {
    return _renameField->text();
}
