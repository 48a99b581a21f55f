/*
 * Reads, strips and adds '&' mnemonic marks in item titles, where "&&" stands for a shown '&'.
 * assignMissing first collects the marks already in use among the items. It then gives each
 * unmarked item the first free letter or digit, preferring word starts. keepAssigned does this
 * once and again each time the menu is about to show.
 */
#include "platform/ui/Mnemonics.h"

#include <QAction>
#include <QMenu>

namespace {

constexpr QChar kMark = u'&';

bool canBeMnemonic(QChar c) {
    return c.isLetterOrNumber();
}

} // namespace

namespace Mnemonics {

QChar mnemonic(const QString& text) {
    // Stops one short of the end, so a trailing '&' marks nothing: "Save &" has no mnemonic, and
    // "Copy && &Paste" gives 'p'.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != kMark)
            continue;
        if (text.at(i + 1) == kMark) {
            ++i;
            continue;
        }
        return text.at(i + 1).toLower();
    }
    return {};
}

QString plainText(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Drops each '&' and keeps the character after it, so "&&" shows as "&"; a lone trailing
        // '&' is kept.
        if (text.at(i) == kMark && i + 1 < text.size())
            ++i;
        shown.append(text.at(i));
    }
    return shown;
}

QString escaped(const QString& text) {
    QString title = text;
    return title.replace(kMark, QStringLiteral("&&"));
}

QString withMnemonic(const QString& text, const QString& taken) {
    if (!mnemonic(text).isNull())
        return text;
    // Places of the characters that can be marked, word starts first.
    QList<qsizetype> starts;
    QList<qsizetype> others;
    bool inWord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Any '&' reaching here begins "&&" or ends the text, since text with a real mark returned
        // above.
        if (c == kMark) {
            ++i; // "&&": a shown "&"
            inWord = false;
            continue;
        }
        if (canBeMnemonic(c))
            (inWord ? others : starts).append(i);
        inWord = canBeMnemonic(c);
    }
    for (const QList<qsizetype>* places : {&starts, &others})
        for (const qsizetype place : *places)
            if (!taken.contains(text.at(place).toLower())) {
                QString marked = text;
                return marked.insert(place, kMark);
            }
    // Unchanged when every candidate character is already taken.
    return text;
}

void assignMissing(const QList<QAction*>& items) {
    QString taken;
    for (const QAction* item : items)
        if (item && !item->isSeparator())
            if (const QChar mark = mnemonic(item->text()); !mark.isNull())
                taken.append(mark);
    for (QAction* item : items) {
        if (!item || item->isSeparator() || !mnemonic(item->text()).isNull())
            continue;
        const QString marked = withMnemonic(item->text(), taken);
        // An item left unchanged reserves nothing.
        if (marked == item->text())
            continue;
        item->setText(marked);
        // Reserved at once, so later items in the list avoid this mark.
        taken.append(mnemonic(marked));
    }
}

void keepAssigned(QMenu* menu) {
    assignMissing(menu->actions());
    // Repeated on each show, so items added later get marks too.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { assignMissing(menu->actions()); });
}

} // namespace Mnemonics
