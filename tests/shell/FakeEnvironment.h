/*
 * A SystemEnvironment whose every answer is a public field the test sets beforehand. Two of its
 * methods also record how they were used: defaultPaperSize counts its calls in paperAsked, and
 * reachabilityFlags keeps the host it was asked about in askedHost. A test can therefore check
 * what the code under test asked for, as well as steer what it is told.
 */
#pragma once

#include "shell/SystemEnvironment.h"

// Machine answers chosen by the test.
class FakeEnvironment : public SystemEnvironment {
public:
    uint32_t systemVersion() override { return version; }
    int processorCode() override { return processor; }
    int32_t installedMemoryMB() override { return memory; }
    Rect mainScreenVisibleFrame() override { return screen; }
    Size defaultPaperSize() override {
        ++paperAsked;
        return paper;
    }
    QString userFullName() override { return fullName; }
    QString localeMeasurementUnits() override { return localeUnits; }
    // Returns flags whatever host is given, and each call overwrites askedHost, so only the last
    // host asked about is kept.
    std::optional<uint32_t> reachabilityFlags(const QString& host) override {
        askedHost = host;
        return flags;
    }

    uint32_t version = kSystemVersion;
    int processor = kIntelProcessor;
    int32_t memory = 2048;
    Rect screen{0, 22, 1440, 878};
    Size paper{612, 792}; // US Letter
    int paperAsked = 0;   // how often the printing system was asked for it
    QString fullName = QStringLiteral("Jane Q. Doe");
    QString localeUnits = QStringLiteral("Inches");
    std::optional<uint32_t> flags = kReachable;
    QString askedHost;
};
