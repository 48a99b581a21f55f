// One live-preview step of the enhancement palette on a 12-megapixel JPEG shown
// in a catalog window's photograph panel: the brightness slider's value changes
// (saturation, contrast and sharpness also away from neutral, so all four
// adjustments run), the palette applies it to the photo and the panel is
// repainted. Each step must take at most 16.7 ms at the 99th percentile.
// Usage: bench/LivePreviewBench [steps] (default 200).
#include "catalog/VQFileCatalog.h"
#include "documents/CatalogDocument.h"
#include "documents/CatalogWindowController.h"
#include "photoview/PhotoInfoWindowController.h"
#include "photoview/PixelAdjusterController.h"
#include "platform/ui/FractionSlider.h"
#include "platform/ui/MainWindowTracker.h"
#include "support/SyntheticPhotos.h"
#include "support/TestHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void typeInto(QLineEdit* field, const char* text) {
    field->setText(QString::fromLatin1(text));
    Q_EMIT field->editingFinished();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestHost host;
    const int steps = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    QTemporaryDir dir;
    const QStringList paths = writeSyntheticPhotos(QDir(dir.path()), 1);

    auto document = std::make_unique<CatalogDocument>();
    VQFileCatalog& catalog = document->fileCatalog();
    catalog.addFileEntry(paths.first());
    auto* controller = new CatalogWindowController;
    controller->setDocument(document.get());
    controller->setup();
    QWidget* window = controller->window();
    window->resize(1280, 900);
    window->show();
    controller->mainView()->setGeometry(0, 0, 1000, 800);
    controller->mainView()->show();
    QApplication::setActiveWindow(window);
    settle();
    MainWindowTracker::sharedTracker().update();
    catalog.setSelectionAtIndex(0);
    settle();

    // Both palettes exist from launch on, as in the application.
    PhotoInfoWindowController::sharedPhotoInfoController();
    PixelAdjusterController* palette = PixelAdjusterController::sharedPixelAdjusterController();
    palette->activate();
    settle();
    if (palette->document() != document.get()) {
        std::printf("the palette does not serve the catalog window\n");
        return 1;
    }
    auto* live = palette->control<QCheckBox>("_livePreviewSwitch");
    if (!live->isChecked())
        live->click();
    typeInto(palette->control<QLineEdit>("_saturationField"), "20");
    typeInto(palette->control<QLineEdit>("_contrastField"), "10");
    palette->control<FractionSlider>("_sharpnessSlider")->setSliderPosition(3);
    settle();
    auto* brightness = palette->control<FractionSlider>("_brightnessSlider");

    std::vector<double> stepMs;
    std::vector<double> applyMs;
    QElapsedTimer clock;
    for (int i = 0; i < steps; ++i) {
        // A drag back and forth between 110 and 190.
        const int value = 110 + (i % 80 < 40 ? i % 40 : 40 - i % 40) * 2;
        clock.start();
        // As a drag moves the knob.
        brightness->setSliderPosition(value == brightness->value() ? value + 1 : value);
        applyMs.push_back(clock.nsecsElapsed() / 1e6);
        // The panel's repaint and whatever else the change queued.
        QApplication::processEvents();
        stepMs.push_back(clock.nsecsElapsed() / 1e6);
    }
    const Size shown = catalog.getFileImageAtIndex(0).size();

    std::vector<double> sorted = stepMs;
    std::sort(sorted.begin(), sorted.end());
    std::sort(applyMs.begin(), applyMs.end());
    const auto percentileOf = [](const std::vector<double>& values, double p) {
        return values[std::min(values.size() - 1, size_t(p * values.size()))];
    };
    const auto percentile = [&](double p) { return percentileOf(sorted, p); };
    const double p99 = percentile(0.99);
    std::printf("4000 x 3000 JPEG shown at %.0f x %.0f, %zu steps\n", shown.width, shown.height,
                stepMs.size());
    std::printf("slider change to repainted panel: median %.2f ms, 99th percentile %.2f ms, worst "
                "%.2f ms (target p99 <= %.1f ms)\n",
                percentile(0.5), p99, sorted.back(), kFrameMs);
    std::printf("of which the photo's new picture (before the repaint): median %.2f ms, 99th "
                "percentile %.2f ms\n",
                percentileOf(applyMs, 0.5), percentileOf(applyMs, 0.99));
    palette->close();
    catalog.shutdown();
    delete controller;
    return p99 <= kFrameMs ? 0 : 2;
}
