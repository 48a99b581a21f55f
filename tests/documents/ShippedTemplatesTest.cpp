// Every template shipped with the application, used as a new user would: six
// photos laid out on it, printed through the print panel, printed to disk and
// offered for e-mail. What is written is read back by poppler and
// ImageMagick.
#include "PrintFixture.h"
#include "platform/foundation/Resources.h"

#include <QLabel>
#include <QPushButton>
#include <cctype>
#include <string>

namespace {

const QList<QColor> kSix{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan};

// Print areas that hold a photo when six photos fill the cells in order:
// one per photo on the others.
int filesForSixPhotos(const QString& name) {
    if (name.startsWith(str("Collage")))
        return 2;
    if (name.startsWith(str("Contact Sheet")))
        return 1;
    return 6;
}

// identify's width, height and mean brightness (0 to 1) of an image file;
// a width of 0 when it cannot read the file.
struct Identified {
    int width = 0, height = 0;
    double mean = 0;
};

Identified identify(const QString& path) {
    const QStringList fields = ::identify(path, str("%w %h %[fx:mean]")).split(u' ');
    if (fields.size() != 3)
        return {};
    return {fields[0].toInt(), fields[1].toInt(), fields[2].toDouble()};
}

class ShippedTemplates : public PrintFixture {
protected:
    void SetUp() override {
        host.settings[PrefPTDResolution] = 72;
        host.settings[PrefPTDMirroredEnabled] = false;
        PrintFixture::SetUp();
        emptyTemplateLibrary();
        QFile::remove(CatalogWindowController::counterFilePath());
    }
    void TearDown() override {
        PrintFixture::TearDown();
        emptyTemplateLibrary();
        QFile::remove(CatalogWindowController::counterFilePath());
    }

    // How many pixels of the pages show each photo's colour.
    static QList<int> colourCounts(const QList<QImage>& pages) {
        QList<int> counts(kSix.size(), 0);
        for (const QImage& page : pages)
            for (int y = 0; y < page.height(); ++y)
                for (int x = 0; x < page.width(); ++x)
                    for (qsizetype i = 0; i < kSix.size(); ++i)
                        if (near(page.pixelColor(x, y), kSix[i], 30))
                            ++counts[i];
        return counts;
    }
};

// The templates made at build time, by name.
const char* const kShippedNames[] = {
    "2-Up with Cut Marks (A4)",
    "2-Up with Cut Marks (Letter)",
    "4 × 6 Single",
    "4-Up with Cut Marks (A4)",
    "4-Up with Cut Marks (Letter)",
    "5 × 7 Single",
    "Collage (A4)",
    "Collage (Letter)",
    "Contact Sheet (A4)",
    "Contact Sheet (Letter)",
    "Full Page (A4)",
    "Full Page (Letter)",
    "Greeting Card (A4)",
    "Greeting Card (Letter)",
    "Portrait (A4)",
    "Portrait (Letter)",
    "Wallet Sheet (A4)",
    "Wallet Sheet (Letter)",
};

QString shippedFolder() {
    return Resources::sharePath() + str("/Templates");
}

TEST(ShippedTemplateSet, TheSharedFolderHoldsTheTemplatesTestedHere) {
    QStringList expected;
    for (const char* name : kShippedNames)
        expected << str(name) + str(".vyxTemplate");
    expected.sort();
    EXPECT_EQ(QDir(shippedFolder()).entryList({str("*.vyxTemplate")}, QDir::Files, QDir::Name),
              expected);
}

class EveryShippedTemplate : public ShippedTemplates,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryShippedTemplate, LaysOutSixPhotosAndPrintsToPaperDiskAndEmail) {
    const QString name = str(GetParam());
    NewTemplateManager* library = NewTemplateManager::sharedTemplateManager();
    ASSERT_TRUE(library->installTemplateAtFile(
        QDir(shippedFolder()).filePath(name + str(".vyxTemplate")), false));
    const TemplateHandleRef handle = library->templateWithName(name);
    ASSERT_TRUE(handle);
    addPhotos(kSix);
    ASSERT_TRUE(document->templateMapper());
    // As the template manager's Apply does.
    document->setMasterTemplate(handle);
    ASSERT_EQ(document->masterTemplate(), handle);
    const Size page = handle->pageRect().size;
    const int cells = handle->photoCells();
    ASSERT_GT(cells, 0);
    const int pageCount = (6 + cells - 1) / cells;
    EXPECT_EQ(document->templateMapper()->pageCount(), pageCount);

    // Printed: every page on the template's paper, every photo on a page.
    const QString pdf = pdfPath("printed.pdf");
    {
        ModalAlert::ScopedDialogResponder printPanel(panel(pdf));
        controller->printDocument();
        ASSERT_TRUE(waitForPrintEnd());
    }
    const QList<QSizeF> sizes = pdfPageSizes(pdf);
    EXPECT_EQ(sizes.size(), pageCount);
    for (const QSizeF& size : sizes) {
        EXPECT_NEAR(size.width(), page.width, 1);
        EXPECT_NEAR(size.height(), page.height, 1);
    }
    const QList<int> shown = colourCounts(pdfPages(pdf, 36));
    for (qsizetype i = 0; i < kSix.size(); ++i)
        EXPECT_GT(shown[i], 100) << "photo " << i + 1 << " is not printed";

    // Printed to disk: one file for each print area that holds a photo.
    const int expectedFiles = filesForSixPhotos(name);
    QTemporaryDir disk;
    ASSERT_TRUE(disk.isValid());
    {
        ModalAlert::ScopedPanelResponder folderPanel(
            [&](const ModalAlert::PanelRequest&) { return QStringList{disk.path()}; });
        ModalAlert::ScopedResponder noAlert([&](const ModalAlert::Request& request) {
            ADD_FAILURE() << request.title.toStdString() << ": " << request.message.toStdString();
            return int(ModalAlert::DefaultReturn);
        });
        controller->printToDisk();
        drainEvents();
        // The batch runs as the document's job.
        EXPECT_EVENTUALLY(!document->runningJob());
    }
    const QStringList written = QDir(disk.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(written.size(), expectedFiles);
    for (const QString& file : written) {
        const Identified image = identify(QDir(disk.path()).filePath(file));
        EXPECT_GT(image.width, 20) << file.toStdString();
        EXPECT_GT(image.height, 20) << file.toStdString();
        // A photo, not blank paper.
        EXPECT_LT(image.mean, 0.97) << file.toStdString();
    }

    // Offered for e-mail: as many images, and the message can be made.
    int offered = -1;
    bool composable = false;
    {
        ModalAlert::ScopedDialogResponder mailSheet([&](QDialog&) {
            offered = controller->pteFileCount();
            composable = controller->pteComposeButton()->isEnabled();
            return int(QDialog::Rejected);
        });
        controller->printToEmail();
        drainEvents();
    }
    EXPECT_EQ(offered, expectedFiles);
    EXPECT_TRUE(composable);
}

INSTANTIATE_TEST_SUITE_P(Shipped, EveryShippedTemplate, ::testing::ValuesIn(kShippedNames),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names take letters and digits only.
                             std::string name;
                             for (const char* c = info.param; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

} // namespace
