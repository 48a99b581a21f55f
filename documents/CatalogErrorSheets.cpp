/*
 * Gathers photo failures by error code into one alert sheet per code. report adds names without
 * duplicates; while that code's sheet is up it rewrites the sheet's message, and otherwise it
 * schedules show for the next pass of the event loop. shown counts the names in the sheet on
 * screen and is -1 when none is up. When a sheet ends, names that came after it showed get a fresh
 * sheet; otherwise the code's record is dropped.
 */
#include "documents/CatalogErrorSheets.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/ModalAlert.h"

#include <QTimer>
#include <QWidget>

namespace {

QString text(const char* key) {
    return localizedString(QString::fromLatin1(key));
}

} // namespace

QString CatalogErrorSheets::messageFor(int code, const QStringList& photoNames) {
    const QString key = QStringLiteral("Error ") + QString::number(code);
    // A code that concerns photos counts those it names, where its table has
    // the counted text.
    const QString counted = key + QStringLiteral(" photos");
    // localizedString gives back its key when the table has no text, so the counted text is used
    // only with two or more names and a table entry: two names for code 3 format "Error 3 photos"
    // with 2.
    QString message = photoNames.size() > 1 && localizedString(counted) != counted
                          ? stringWithFormat(localizedString(counted), int(photoNames.size()))
                          : localizedString(key);
    if (!photoNames.isEmpty())
        message += QStringLiteral("\n\n") +
                   ModalAlert::firstLines(photoNames.join(QLatin1Char('\n')), kShownNames);
    return message;
}

void CatalogErrorSheets::report(QWidget* window, int code, const QStringList& photoNames) {
    _window = window;
    Sheet& sheet = _sheets[code];
    for (const QString& name : photoNames)
        if (!sheet.names.contains(name))
            sheet.names.append(name);
    if (sheet.shown >= 0) {
        // Names already on the sheet add nothing; shown is moved on only when the sheet really
        // took the new message.
        if (sheet.names.size() == sheet.shown)
            return;
        const QString message = messageFor(code, sheet.names);
        if (ModalAlert::replaceSheetMessage(_window, sheet.message, message)) {
            sheet.shown = sheet.names.size();
            sheet.message = message;
        }
        return;
    }
    // Failures found in the same pass of the event loop join before it shows.
    if (sheet.scheduled)
        return;
    sheet.scheduled = true;
    QTimer::singleShot(0, this, [this, code] { show(code); });
}

void CatalogErrorSheets::show(int code) {
    Sheet& sheet = _sheets[code];
    sheet.scheduled = false;
    sheet.shown = sheet.names.size();
    sheet.message = messageFor(code, sheet.names);
    ModalAlert::Request request(text("ERROR_OCCURRED"), sheet.message);
    request.defaultButton = text("OK");
    // The sheet can outlast this object, so the guarded pointer makes its end a no-op then.
    ModalAlert::beginSheet(_window, request, [self = QPointer(this), code](int) {
        if (self)
            self->ended(code);
    });
}

void CatalogErrorSheets::ended(int code) {
    const auto it = _sheets.find(code);
    if (it == _sheets.end())
        return;
    Sheet& sheet = *it;
    if (sheet.names.size() <= sheet.shown) {
        _sheets.erase(it);
        return;
    }
    // Names already shown are dropped and later ones kept; scheduled is set so report does not
    // schedule a second show.
    sheet.names.remove(0, sheet.shown);
    sheet.shown = -1;
    sheet.scheduled = true;
    QTimer::singleShot(0, this, [this, code] { show(code); });
}
