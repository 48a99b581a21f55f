/*
 * Gives each catalog test a temporary home, a test host, a temporary directory and a fresh
 * CatalogDocument, plus helpers that write quadrant-coloured photos into that directory, add them
 * to the document's catalog and read back serial numbers and names in index order. NoticeRecorder
 * subscribes to the default notification center for every notice one catalog posts and keeps them
 * in arrival order, so a test can count a notice name or collect its user info. SetUp clears the
 * enhancement defaults and turns off profile import before it builds the document; TearDown
 * destroys the document and then drains pending events.
 */
#pragma once

#include "ImageFixtures.h"
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PreferenceIndex.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestHome.h"
#include "support/TestHost.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Records the catalog's notices as observers see them.
class NoticeRecorder {
public:
    struct Notice {
        QString name;
        QVariantMap userInfo;
    };

    // An empty name subscribes to every notice name, but only those sent by this catalog. The
    // observer is keyed by this, and the destructor removes it by the same pointer, so the
    // recorder has to stay at one address while it is registered.
    explicit NoticeRecorder(const VQFileCatalog* catalog) {
        NotificationCenter::defaultCenter().addObserver(
            this, QString(), catalog, [this](const Notification& n) {
                notices.push_back({n.name(), n.userInfo()});
            });
    }
    ~NoticeRecorder() { NotificationCenter::defaultCenter().removeObserver(this); }

    // Each match adds the comparison's bool as 0 or 1, so for notices A, B, A the call count("A")
    // returns 2.
    int count(const char* name) const {
        int n = 0;
        for (const Notice& notice : notices)
            n += notice.name == QLatin1String(name);
        return n;
    }
    // The list keeps arrival order, so element 0 is the user info of the first notice with that
    // name.
    QList<QVariantMap> infos(const char* name) const {
        QList<QVariantMap> list;
        for (const Notice& notice : notices)
            if (notice.name == QLatin1String(name))
                list.append(notice.userInfo);
        return list;
    }
    void clear() { notices.clear(); }

    std::vector<Notice> notices;
};

// Turns an int list into a QVariantList in the same order; for example, {2, 0} gives [2, 0].
inline QVariantList indexList(std::initializer_list<int> indices) {
    QVariantList list;
    for (int index : indices)
        list.append(index);
    return list;
}

// A fresh account, a test host and one catalog document with a folder of photos.
class CatalogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The application's enhancement defaults: none set, so neutral.
        for (const char* key : {kDefaultSharpnessKey, kDefaultContrastKey, kDefaultSaturationKey,
                                kDefaultBrightnessKey})
            UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(key));
        testHost.setPreferencesBOOLFor(false, PrefImportProfiles);
        // The document is created last, so it is built under the preferences and cleared defaults
        // set above.
        document = std::make_unique<CatalogDocument>();
    }
    void TearDown() override {
        // The document goes first, and draining then runs any events queued while it was
        // destroyed.
        document.reset();
        drainEvents();
    }

    VQFileCatalog& catalog() { return document->fileCatalog(); }
    UndoManager& undo() { return *document->undoManager(); }

    // A picture file whose quadrants have the four fixture colours.
    QString photo(const QString& name, int width = 40, int height = 30,
                  const char* format = "png") {
        return writeImage(dir.filePath(name), quadrantImage(width, height), format);
    }
    // Adds photos named p0.png, p1.png, ... and closes the undo group.
    void addPhotos(int count) {
        // ASSERT_TRUE inside a void helper returns only from this helper, so the calling test
        // keeps running unless it checks for a fatal failure.
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(catalog().addFileEntry(photo(QStringLiteral("p%1.png").arg(i))));
        drainEvents();
    }
    // Reads the serial number attribute at each current index, so the list follows the catalog's
    // present order.
    QList<int> serials() {
        QList<int> list;
        for (int i = 0; i < catalog().fileCount(); ++i)
            list.append(catalog().getFileAttributeAtIndex(kCatalogAttrSerialNumber, i).toInt());
        return list;
    }
    QString name(int index) {
        return catalog().getFileAttributeAtIndex(kCatalogAttrName, index).toString();
    }
    QStringList names() {
        QStringList list;
        for (int i = 0; i < catalog().fileCount(); ++i)
            list.append(name(i));
        return list;
    }

    TestHome home;
    TestHost testHost;
    // Holds the photos the helpers write; it is removed with the fixture, after TearDown has
    // already dropped the document.
    QTemporaryDir dir;
    std::unique_ptr<CatalogDocument> document;
};
