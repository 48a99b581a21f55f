/*
 * Tests the Mnemonics helpers on titles written in Qt's ampersand convention, where "&&" is a
 * literal ampersand and "&x" marks x as the keyboard letter. The cases check reading the mark and
 * the shown text, escaping text that comes from outside, choosing a free letter given the letters
 * already taken, and giving marks to every item of a menu that lacks one.
 */
#include "platform/ui/Mnemonics.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// UTF-8 is needed because the cases contain "…" and "—".
QString str(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

TEST(Mnemonics, TheMarkedCharacterAndTheShownText) {
    // Each case gives a title, the lower-case letter it marks (null where there is none) and the
    // text as shown. A lone "&" at the end marks nothing and stays.
    const struct {
        const char* text;
        QChar mark;
        const char* shown;
    } cases[] = {
        {"&File", u'f', "File"},
        {"Save &As…", u'a', "Save As…"},
        {"Fish && &Chips", u'c', "Fish & Chips"},
        {"Fish && Chips", QChar(), "Fish & Chips"},
        {"Plain", QChar(), "Plain"},
        {"Trailing &", QChar(), "Trailing &"},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE names the failing title in the test output.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Mnemonics::mnemonic(str(c.text)), c.mark);
        EXPECT_EQ(Mnemonics::plainText(str(c.text)), str(c.shown));
    }
    // A name from outside shows as it is, and takes a mark after that.
    const QString escaped = Mnemonics::escaped(str("R&D notes"));
    EXPECT_EQ(Mnemonics::plainText(escaped), str("R&D notes"));
    EXPECT_TRUE(Mnemonics::mnemonic(escaped).isNull());
    // Escaping turns the title into "R&&D notes". With "r" taken, D is marked, and the & put
    // before it gives three ampersands in a row, the first two still a literal one.
    EXPECT_EQ(Mnemonics::withMnemonic(escaped, str("r")), str("R&&&D notes"));
}

// The first free word start, then any free letter or digit; a text that has a
// mark, or has nothing free, stays as it is.
TEST(Mnemonics, AFreeCharacterIsMarkedWordStartsFirst) {
    // Taken letters are compared without case. For example, with "upc" taken every word start of
    // "Untitled — Photo Catalog" is used, so the first free letter, n, is marked.
    const struct {
        const char* text;
        const char* taken;
        const char* marked;
    } cases[] = {
        {"Untitled — Photo Catalog", "", "&Untitled — Photo Catalog"},
        {"Untitled — Photo Catalog", "u", "Untitled — &Photo Catalog"},
        {"Untitled — Photo Catalog", "upc", "U&ntitled — Photo Catalog"},
        {"Undo Move", "um", "U&ndo Move"},
        {"2 Cards", "", "&2 Cards"},
        {"Save &As…", "a", "Save &As…"},
        {"Abc", "abc", "Abc"},
        {"…", "", "…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Mnemonics::withMnemonic(str(c.text), str(c.taken)), str(c.marked));
    }
}

TEST(Mnemonics, ItemsOfAMenuGetMarksNoOtherItemHas) {
    QMenu menu;
    QAction* open = menu.addAction(str("&Open…"));
    QAction* other = menu.addAction(str("Other"));
    menu.addSeparator();
    QAction* options = menu.addAction(str("Options"));
    QAction* zoo = menu.addAction(str("Zoo"));
    // Marks are chosen across the whole list, separators included. Open keeps its O, so Other gets
    // t and Options gets p; Zoo takes Z.
    Mnemonics::assignMissing(menu.actions());
    EXPECT_EQ(open->text(), str("&Open…"));
    EXPECT_EQ(other->text(), str("O&ther"));
    EXPECT_EQ(options->text(), str("O&ptions"));
    EXPECT_EQ(zoo->text(), str("&Zoo"));
    for (QAction* item : menu.actions()) {
        // Separators must be left without text.
        if (item->isSeparator()) {
            EXPECT_TRUE(item->text().isEmpty());
        }
    }
}
