/*
 * Holds a handle to one ICC profile file. The profile's bytes are read lazily, and the cached
 * display name and the last result code all sit under one mutex. Opening, naming, describing and
 * colour matching all go through openedProfile, which reads the file on first need. Handles are
 * archived as a dictionary of path and name. The user's active profile list is stored in user
 * defaults as archived data of such handles.
 */
#include "layout/ColorProfileHandle.h"

#include "platform/archiving/Archiver.h"
#include "platform/archiving/ClassRegistry.h"
#include "platform/archiving/Unarchiver.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/imaging/ColorMatching.h"

#include <QtDebug>

namespace {

constexpr char kPathKey[] = "CPH_Path";
constexpr char kNameKey[] = "CPH_Name";

// Registers the class during static initialisation so archives can be read before any handle is
// used; the two list methods below register again, which is harmless.
[[maybe_unused]] const bool gRegistered = [] {
    ColorProfileHandle::registerArchivableClass();
    return true;
}();

// The text after the last "/", or the whole text without one.
QString filenameFromFullPath(const QString& path) {
    // lastIndexOf gives -1 when there is no "/", so mid(0) returns the whole text; for "a/b/c.icc"
    // the index is 3 and mid(4) gives "c.icc".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

std::shared_ptr<ColorProfileHandle> ColorProfileHandle::profileWithPath(const QString& path) {
    return std::make_shared<ColorProfileHandle>(path);
}

bool ColorProfileHandle::open() const {
    return !openedProfile().isEmpty();
}

QByteArray ColorProfileHandle::openedProfile() const {
    std::lock_guard lock(_lock);
    // Empty bytes mean not yet read or a failed read, so a failed read is tried again on the next
    // call, and each try overwrites _lastErrCode.
    if (_profileRef.isEmpty()) {
        int result = kColorMatchNoError;
        _profileRef = readProfileFile(_pathToICCProfile, &result);
        _lastErrCode = result;
    }
    return _profileRef;
}

void ColorProfileHandle::close() {
    std::lock_guard lock(_lock);
    _profileRef.clear();
}

bool ColorProfileHandle::isOpen() const {
    std::lock_guard lock(_lock);
    return !_profileRef.isEmpty();
}

QByteArray ColorProfileHandle::profileRef() const {
    std::lock_guard lock(_lock);
    return _profileRef;
}

int ColorProfileHandle::lastCMError() const {
    std::lock_guard lock(_lock);
    return _lastErrCode;
}

void ColorProfileHandle::setLastCMError(int code) const {
    std::lock_guard lock(_lock);
    _lastErrCode = code;
}

QString ColorProfileHandle::name() const {
    {
        // The lock is released before openedProfile, which takes the same non-recursive mutex;
        // holding it across that call would deadlock.
        std::lock_guard lock(_lock);
        if (!_profileName.isNull())
            return _profileName;
    }
    const QByteArray profile = openedProfile();
    if (profile.isEmpty())
        return QString();
    const QString description = profileDescription(profile);
    std::lock_guard lock(_lock);
    // The name is checked again under the lock because another thread may have set it after the
    // first check; whichever sets it first wins.
    if (_profileName.isNull() && !description.isNull())
        _profileName = filenameFromFullPath(description);
    return _profileName;
}

QString ColorProfileHandle::description() const {
    const QByteArray profile = openedProfile();
    return profile.isEmpty() ? QString() : profileDescription(profile);
}

bool ColorProfileHandle::isEqual(const ColorProfileHandle& other) const {
    // Comparing names may open both profiles; two handles whose names are both null compare equal.
    return this == &other || name() == other.name();
}

bool ColorProfileHandle::colorMatchImage(Image& image) const {
    const QByteArray destination = openedProfile();
    if (destination.isEmpty() || image.isNull())
        return false;
    const QByteArray source =
        image.iccProfile().isEmpty() ? defaultDisplayProfile() : image.iccProfile();
    // The match works on a copy, so on failure the image keeps its pixels and profile.
    QImage pixels = image.pixels();
    const int result = matchBitmap(pixels, source, destination);
    if (result != kColorMatchNoError) {
        qWarning("Matching source: %s to destination: %s failed with code: %d",
                 qUtf8Printable(profileDescription(source)), qUtf8Printable(name()), result);
        return false;
    }
    image.setPixels(std::move(pixels));
    image.setIccProfile(_externalMatch ? destination : defaultOutputProfile());
    return true;
}

QVariantMap ColorProfileHandle::encodeInDictionary() const {
    QVariantMap dictionary;
    // Null fields are left out, so decoding such a dictionary leaves those fields at their
    // defaults.
    if (!_pathToICCProfile.isNull())
        dictionary.insert(QString::fromLatin1(kPathKey), _pathToICCProfile);
    std::lock_guard lock(_lock);
    if (!_profileName.isNull())
        dictionary.insert(QString::fromLatin1(kNameKey), _profileName);
    return dictionary;
}

void ColorProfileHandle::decodeFromDictionary(const QVariantMap& dictionary) {
    const QVariant path = dictionary.value(QString::fromLatin1(kPathKey));
    // A value of any other type is ignored and the field keeps what it held.
    if (path.typeId() == QMetaType::QString)
        _pathToICCProfile = path.toString();
    const QVariant name = dictionary.value(QString::fromLatin1(kNameKey));
    if (name.typeId() == QMetaType::QString) {
        std::lock_guard lock(_lock);
        _profileName = name.toString();
    }
}

void ColorProfileHandle::encodeWithCoder(Archiver& coder) const {
    coder.encodeObject(QVariant(encodeInDictionary()));
}

bool ColorProfileHandle::initWithCoder(Unarchiver& coder) {
    const QVariant dictionary = coder.decodeObject();
    if (dictionary.typeId() != QMetaType::QVariantMap)
        return false;
    decodeFromDictionary(dictionary.toMap());
    return true;
}

void ColorProfileHandle::registerArchivableClass() {
    ClassRegistry::shared().registerClass<ColorProfileHandle>(
        QString::fromLatin1(kArchiveClassName));
}

QList<std::shared_ptr<ColorProfileHandle>>
ColorProfileHandle::activeProfiles(UserDefaults& defaults) {
    registerArchivableClass();
    QList<std::shared_ptr<ColorProfileHandle>> profiles;
    const QByteArray data = defaults.dataForKey(QString::fromLatin1(kPrefActiveProfilesKey));
    if (data.isNull())
        return profiles;
    QString error;
    const QVariant list = Unarchiver::unarchiveObject(data, &error);
    // Reading goes on after a warning; an unreadable result converts to an empty list.
    if (!error.isEmpty())
        qWarning("The active profile list can't be read: %s", qPrintable(error));
    for (const QVariant& item : list.toList())
        if (auto handle = objectFromVariantAs<ColorProfileHandle>(item))
            profiles.append(std::move(handle));
    return profiles;
}

void ColorProfileHandle::setActiveProfiles(
    const QList<std::shared_ptr<ColorProfileHandle>>& profiles, UserDefaults& defaults) {
    registerArchivableClass();
    QVariantList list;
    for (const std::shared_ptr<ColorProfileHandle>& handle : profiles)
        list.append(variantFromObject(handle));
    QString error;
    const QByteArray data = Archiver::archivedData(QVariant(list), &error);
    // On failure the stored list is left as it was.
    if (data.isNull()) {
        qWarning("The active profile list can't be archived: %s", qPrintable(error));
        return;
    }
    defaults.setObjectForKey(data, QString::fromLatin1(kPrefActiveProfilesKey));
}
