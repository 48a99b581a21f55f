/*
 * Scans a scripts folder into a flat list of runnable items plus one submenu per nested folder,
 * then builds a QMenu from that description. scan drives a recursive walk, and build adds actions
 * whose triggers pass each file's path to the caller's run function.
 */
#include "shell/ScriptsMenu.h"

#include "platform/system/ScriptRunner.h"
#include "platform/ui/Mnemonics.h"
#include "shell/ResourceInstaller.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {

constexpr const char* kHiddenExtensions[] = {"scpt", "app"};

// A folder the walk enters: a real folder that isn't a package.
bool isEnteredFolder(const QFileInfo& info) {
    return info.isDir() && !info.isSymLink() &&
           !ResourceInstaller::isFilePackage(info.absoluteFilePath());
}

// Anything the walk does not enter, packages and folder links included, becomes an item only when
// ScriptRunner gives it a kind.
void addRunnable(const QFileInfo& info, QList<ScriptsMenu::Item>& items) {
    if (ScriptRunner::kindOfFile(info.absoluteFilePath()) != ScriptRunner::Kind::None)
        items.append({ScriptsMenu::displayName(info.fileName()), info.absoluteFilePath()});
}

// Without QDir::Hidden, names beginning with a dot are not listed. Every submenu is appended to
// the root's list, so folder a/b yields submenus "a" then "b".
void walk(const QString& folder, QList<ScriptsMenu::Item>& items, ScriptsMenu::Contents& root) {
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                                   QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QFileInfo& entry : entries)
        if (!isEnteredFolder(entry))
            addRunnable(entry, items);
    for (const QFileInfo& entry : entries) {
        if (!isEnteredFolder(entry))
            continue;
        // The folder's place comes before the folders inside it.
        const qsizetype index = root.submenus.size();
        root.submenus.append({entry.fileName(), {}});
        QList<ScriptsMenu::Item> inside;
        walk(entry.absoluteFilePath(), inside, root);
        if (inside.isEmpty())
            root.submenus.removeAt(index);
        else
            root.submenus[index].items = std::move(inside);
    }
}

QMenu* addItems(QMenu* menu, const QList<ScriptsMenu::Item>& items,
                const std::function<void(const QString&)>& run) {
    for (const ScriptsMenu::Item& item : items) {
        QAction* action = menu->addAction(Mnemonics::escaped(item.title));
        action->setData(item.path);
        const QString path = item.path;
        // The path is captured by value, and the menu is the context object, so the connection
        // ends when the menu is destroyed.
        QObject::connect(action, &QAction::triggered, menu, [run, path] { run(path); });
    }
    return menu;
}

} // namespace

ScriptsMenu::Contents ScriptsMenu::scan(const QString& folder) {
    Contents contents;
    if (QFileInfo(folder).isDir())
        walk(folder, contents.items, contents);
    return contents;
}

// For example, "Backup.scpt" gives "Backup" and "a.b.app" gives "a.b", while ".scpt" keeps its
// whole name because its base name is empty.
QString ScriptsMenu::displayName(const QString& path) {
    const QFileInfo info(path);
    for (const char* extension : kHiddenExtensions)
        if (info.suffix() == QLatin1String(extension) && !info.completeBaseName().isEmpty())
            return info.completeBaseName();
    return info.fileName();
}

// Titles are escaped so that a literal "&" is shown rather than read as an accelerator.
// Accelerators are assigned in each submenu, then at the root, whose actions include the submenu
// entries.
std::unique_ptr<QMenu> ScriptsMenu::build(const QString& title, const Contents& contents,
                                          const std::function<void(const QString&)>& run) {
    auto root = std::make_unique<QMenu>(title);
    addItems(root.get(), contents.items, run);
    for (const Submenu& submenu : contents.submenus)
        Mnemonics::assignMissing(
            addItems(root->addMenu(Mnemonics::escaped(submenu.title)), submenu.items, run)
                ->actions());
    Mnemonics::assignMissing(root->actions());
    return root;
}
