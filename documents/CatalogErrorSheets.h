#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

// The error sheets of one catalog window ("ERROR_OCCURRED" with the text of
// the error's code, counting the photos it names where the strings table
// has "Error <code> photos"). Errors of one code that arrive before their
// sheet is shown, or while it is up, join it: one sheet names every photo they
// concern (the first few; each failure logged its own line) where one
// identical sheet per failure would stack up. Names that arrive after a
// responder answered the sheet get a sheet of their own once it has ended.
class CatalogErrorSheets : public QObject {
    Q_OBJECT

public:
    // Photos named in one sheet.
    static constexpr int kShownNames = 10;

    explicit CatalogErrorSheets(QObject* parent = nullptr) : QObject(parent) {}

    void report(QWidget* window, int code, const QStringList& photoNames);
    // The sheet's text for the code and the photos.
    static QString messageFor(int code, const QStringList& photoNames);

private:
    struct Sheet {
        QStringList names;
        // The names the sheet up shows, and its text; -1 while none is up.
        qsizetype shown = -1;
        QString message;
        bool scheduled = false;
    };
    void show(int code);
    void ended(int code);

    QPointer<QWidget> _window;
    QHash<int, Sheet> _sheets;
};
