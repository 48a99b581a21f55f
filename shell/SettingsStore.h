#pragma once

#include "platform/foundation/Geometry.h"

#include <QString>
#include <QStringList>
#include <optional>

class SystemEnvironment;
class UserDefaults;

// The user's settings by preference index, read and written straight through to the
// user defaults. Every read first brings the stored defaults up to the current
// settings level with a ladder of versioned steps; every write stores only a change.
//
// One value of the ladder waits: the template page size (setting 47) is the
// default printer's paper, and asking for it loads the printing system, which
// the first window need not wait for. The step that sets the others leaves a
// mark instead; the size is stored when it is first read or written, or when
// the application asks for it once its first window is up (storeDeferredPaperSize).
// The mark outlives a process that ends before then.
class SettingsStore {
public:
    static constexpr int kCurrentLevel = 145;

    SettingsStore(UserDefaults& defaults, SystemEnvironment& environment);

    // Unknown indices read as -1, NO, the zero size and no text; setters ignore them.
    int preferencesIntFor(int index);
    void setPreferencesIntFor(int value, int index);
    bool preferencesBOOLFor(int index);
    void setPreferencesBOOLFor(bool value, int index);
    Size preferencesNSSizeFor(int index);
    void setPreferencesNSSizeFor(Size value, int index);
    QString preferencesStringFor(int index);
    void setPreferencesStringFor(const QString& value, int index);

    // Runs the steps above the stored level; a level above the current one runs none.
    // The first time, stored settings are checked first (see takeRepair).
    void initPreferences();

    // Stores the template page size the ladder left for later, if it did.
    void storeDeferredPaperSize();

    // Settings stored with a value of the wrong kind or out of range (a text for
    // a number, an endless window size) are found on the first read: the file
    // as it was then is kept beside it, and those settings take their standard
    // values. Answered once, for the user to be told; nothing when all was fine.
    // Settings that hold no level of their own are kept as they are, at the
    // current level, and the settings they lack take their standard values.
    struct Repair {
        QString keptCopy; // null when the file could not be copied
        QStringList keys;
        bool levelLost = false;
    };
    std::optional<Repair> takeRepair();

    UserDefaults& defaults() { return _defaults; }

private:
    int storedLevel() const;
    // True when the step of `level` is due; it then stores its level first.
    bool beginStep(int level);
    void runLevel128Step();
    QString storedPassword(const QString& userName);
    void repairStoredSettings();
    // Every key a step of the ladder may store.
    static QStringList ladderKeys();

    UserDefaults& _defaults;
    SystemEnvironment& _environment;
    bool _checked = false;
    std::optional<Repair> _repair;
};
