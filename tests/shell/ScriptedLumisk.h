#pragma once
// The real lumisk on a bus of the test's own, offscreen, with a new catalog,
// and a master template of one photo cell and one print area over a whole
// page of `page` points, which prints a photo of that many pixels at 72 dpi
// as its pixels, less the area's one-point edge. Its output goes into
// "lumisk.log" in the home folder. (LUMISK_BINARY is the test's definition.)
#include "FrontCatalog.h"
#include "support/PrivateBus.h"
#include "support/TestHome.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <gtest/gtest.h>

class ScriptedLumisk : public ::testing::Test {
protected:
    explicit ScriptedLumisk(QSize page) : _page(page) {}

    void SetUp() override {
        ASSERT_TRUE(bus.listening()) << "the test's bus daemon did not start";
        client = bus.connect(QStringLiteral("client"));
        ASSERT_TRUE(client.isConnected());
        ASSERT_TRUE(writeStartSettings());
        QString error;
        ASSERT_TRUE(writeWholePageMasterFile({float(_page.width()), float(_page.height())}, &error))
            << error.toStdString();
        lumisk.setStandardOutputFile(QDir::home().filePath(QStringLiteral("lumisk.log")));
        start(lumisk, {});
        ASSERT_TRUE(frontCatalogHas(client, 0)) << "the running lumisk shows an empty catalog";
        catalog = frontCatalogPath(client);
        ASSERT_FALSE(catalog.isEmpty());
    }
    void TearDown() override {
        if (lumisk.state() != QProcess::NotRunning) {
            lumisk.kill();
            lumisk.waitForFinished();
        }
    }

    // A lumisk on the test's bus, with what `environment` holds besides.
    void start(QProcess& process, const QStringList& arguments) {
        QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
        all.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        all.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
        all.insert(environment);
        process.setProcessEnvironment(all);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(LUMISK_BINARY), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    // The call's error, empty when it succeeded.
    QString call(const QString& path, const char* interface, const char* method,
                 const QVariantMap& arguments) {
        return scriptCall(client, path, interface, method, arguments);
    }

    // What lumisk has logged so far.
    QString log() {
        QFile file(QDir::home().filePath(QStringLiteral("lumisk.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    TestHome account;
    PrivateBus bus;
    QDBusConnection client{QStringLiteral("none")};
    // Added to the environment of each lumisk started, when set before SetUp().
    QProcessEnvironment environment;
    QProcess lumisk;
    QString catalog;

private:
    QSize _page;
};
