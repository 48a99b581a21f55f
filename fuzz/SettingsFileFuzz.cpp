// Feeds arbitrary bytes, as the settings file, to the settings store: the
// property-list reader, the check of every setting's kind and range at the first
// read, and the reads by index. Whatever the file held, every setting then reads
// as a value of its kind within its range, and the file as it was is kept beside
// it whenever a setting had to take its standard value.
#include "ScratchFolders.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/FakeEnvironment.h"
#include "shell/PreferenceTable.h"
#include "shell/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// No stored side is larger (the store's own bound).
constexpr float kMaxSide = 100000;

// A folder of its own for the file and the copies kept beside it, emptied after every input.
const QString& folder() {
    static const QString path = [] {
        const QString made = runFilePath(QStringLiteral("settings"));
        QDir().mkpath(made);
        return made;
    }();
    return path;
}

[[noreturn]] void failure(const char* what, int index) {
    std::fprintf(stderr, "%s (setting %d)\n", what, index);
    std::abort();
}

void checkSize(const Size& size, int index) {
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 0 ||
        size.height < 0 || size.width > kMaxSide || size.height > kMaxSide)
        failure("a size out of range", index);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = QDir(folder()).filePath(QStringLiteral("Lumisk.plist"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    {
        UserDefaults defaults(path);
        FakeEnvironment environment;
        SettingsStore store(defaults, environment);
        for (int index = -1; index <= kLastPreferenceIndex + 1; ++index) {
            const PreferenceEntry entry = preferenceEntry(index);
            const int number = store.preferencesIntFor(index);
            (void)store.preferencesBOOLFor(index);
            (void)store.preferencesStringFor(index);
            const Size side = store.preferencesNSSizeFor(index);
            checkSize(side, index);
            if (entry.type == PreferenceType::WindowSide && (number < 0 || number > kMaxSide))
                failure("a window side out of range", index);
        }
        const std::optional<SettingsStore::Repair> repair = store.takeRepair();
        if (repair && (repair->keys.isEmpty() || repair->keptCopy.isEmpty() ||
                       !QFile::exists(repair->keptCopy)))
            failure("a repair without its copy", 0);
    }
    // Copies kept and the file itself go; the next input starts afresh.
    QDir dir(folder());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
    return 0;
}
