// Feeds arbitrary bytes, as the picture file an older-generation template
// keeps for its thumbnail, to the template handle that lists the template:
// the picture reader and the decoder of the picture's format. A thumbnail
// that reads is no larger than the ceiling of the picture reader, and every
// picture refused or read costs little more than the bytes can justify.
#include "ScratchFolders.h"
#include "library/TemplateHandle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/imaging/DecodeLimit.h"
#include "support/TestHost.h"

#include <QApplication>
#include <QFile>
#include <QLoggingCategory>
#include <cstdint>
#include <cstdlib>

namespace {

// The template the inputs are written into.
const QString& templatePath() {
    static const QString path = runFilePath(QStringLiteral("fuzzed.vyxTemplate"));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The decoders and the reader complain about every damaged input.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.*=false"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Never destroyed: at exit it would outlive the platform's singletons.
    new QApplication(*argc, *argv);
    static TestHost host;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray picture(reinterpret_cast<const char*>(data), qsizetype(size));
    const QVariantMap root{
        {QStringLiteral("name"), QStringLiteral("Fuzzed")},
        {QStringLiteral("proxy"), QVariantMap{{QStringLiteral("data"), picture}}},
        {QStringLiteral("objects"), QVariantList{}},
    };
    {
        QFile file(templatePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(PropertyList::toXml(root)) < 0)
            std::abort();
    }
    const TemplateHandleRef handle = TemplateHandle::templateHandleWithFile(templatePath());
    if (!handle)
        std::abort();
    const Image thumbnail = handle->thumbnailProxy();
    if (!thumbnail.isNull() &&
        qint64(thumbnail.pixelSize().width()) * thumbnail.pixelSize().height() * 4 >
            DecodeLimit::kCeilingBytes)
        std::abort();
    return 0;
}
