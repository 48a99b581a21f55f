// Writes the templates shipped with the application through the framework's
// own writer, so that they always match the current file format.
//
//   MakeStarterTemplates <templates folder> <masks folder>
//
// The masks are greyscale pictures drawn here too: light keeps the photograph.

#include "framework/model/TMLineObject.h"
#include "framework/model/TMOvalPhotoMask.h"
#include "framework/model/TMPhotoObject.h"
#include "framework/model/TMPrintAreaObject.h"
#include "framework/model/TMTextObject.h"
#include "framework/model/TMUtilities.h"
#include "framework/model/TemplateDocument.h"
#include "platform/foundation/HostServices.h"
#include "platform/graphics/BezierPath.h"
#include "platform/printing/PrintInfo.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTextStream>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace {

// Turns a UTF-8 literal into a QString; every literal written into a template or mask goes through
// here, so non-ASCII text such as the × in the names comes out right.
QString str(const char* text) {
    return QString::fromUtf8(text);
}

// The generator runs without the application: no settings, no network.
class GeneratorHost : public HostServices {
public:
    // Installing in the constructor and clearing in the destructor ties the host to this object's
    // scope. main makes it before any document is built and keeps it until it returns, so
    // framework code that asks the host finds this one for the whole run.
    GeneratorHost() { HostServices::install(this); }
    ~GeneratorHost() override { HostServices::install(nullptr); }

    // Every setting reads as zero, false, empty text or an empty size, and every write is dropped,
    // so the written templates never depend on anyone's preferences.
    int preferencesIntFor(int) override { return 0; }
    void setPreferencesIntFor(int, int) override {}
    bool preferencesBOOLFor(int) override { return false; }
    void setPreferencesBOOLFor(bool, int) override {}
    QString preferencesStringFor(int) override { return {}; }
    void setPreferencesStringFor(const QString&, int) override {}
    Size preferencesNSSizeFor(int) override { return {}; }
    void setPreferencesNSSizeFor(Size, int) override {}
    uint32_t osSystemVersion() override { return 0; }
    QString accessPath(int) override { return {}; }
    QString tempFolder() override { return QDir::tempPath(); }
    // A plain byte count, with no locale formatting and no unit.
    QString fileSizeString(int64_t bytes) override { return QString::number(bytes); }
    // The three shapes are built together on the first call and then shared. A style outside 0..2
    // is clamped to the nearest end (-1 gets shape 0, 7 gets shape 2), so a valid pointer is
    // always returned.
    const BezierPath* handlePath(int style) override {
        static std::array<BezierPath, 3> paths{
            makeSelectionHandlePath(0), makeSelectionHandlePath(1), makeSelectionHandlePath(2)};
        return &paths.at(std::size_t(std::clamp(style, 0, 2)));
    }
    void clearHandleGraphics() override {}
    QStringList installedTemplateCategories() override { return {}; }
    void resumeWaitMonitor() override {}
    void suspendWaitMonitor() override {}
    int32_t physicalRAM() override { return 1024; }
    // No network: data fetches return empty bytes, and asynchronous image requests are dropped
    // without the delegate ever being called.
    QByteArray synchronousDataFetch(const QUrl&) override { return {}; }
    void asynchronousImageFetchDataTagCompletionDelegate(
        const QUrl&, int32_t, std::shared_ptr<URLImageRetrievalDelegate>) override {}
};

// One paper a starter is written on. size is in points at 72 per inch, so Letter is 8.5 × 11 in.
// name goes into the print info. suffix tags the name and id of a variant and is empty on a paper
// that is its starter's only one.
struct Paper {
    const char* suffix;
    const char* name;
    Size size;
};
constexpr Paper kLetter{"Letter", "Letter", {612, 792}};
constexpr Paper kA4{"A4", "A4", {595, 842}};
// Empty suffix: writeStarter keeps the starter's plain name and id on these papers. 4 × 6 in is
// 288 × 432 points.
constexpr Paper k4x6{"", "4x6", {288, 432}};
constexpr Paper k5x7{"", "5x7", {360, 504}};

// Written into every template as its creator; kVersion goes through TM_EncodeVersion into the
// change version.
constexpr char kCreator[] = "Lumisk";
constexpr char kVersion[] = "1.0.0";

using Layout = std::function<void(TemplateDocument&, Size page)>;

// Every layout makes its photos here: a photo cell that fills the frame exactly.
TMObjectRef photoCell(const Rect& frame) {
    return TMPhotoObject::newTemplateObjectWithOriginSize(frame.origin, frame.size);
}

// A print area with nothing to trim round it: the whole page, or a piece
// whose cuts run along its photo's edges.
void addPrintArea(TemplateDocument& document, const Rect& frame) {
    const TMPrintAreaObjectRef area =
        TMPrintAreaObject::newTemplateObjectWithOriginSize(frame.origin, frame.size);
    // Marks are turned off only on areas made through this helper; layouts that create print areas
    // directly leave them as created.
    area->setCutMarksState(false);
    document.addObject(area);
}

// Print to disk and to e-mail write the page as one picture.
void addPagePrintArea(TemplateDocument& document, Size page) {
    // Starts at the page origin, so the area spans exactly the paper size the layout was given.
    addPrintArea(document, Rect(0, 0, page.width, page.height));
}

// A short line on the cut, in from the page edge on both sides.
void addCutMarks(TemplateDocument& document, Size page, float y) {
    // Marks sit at x = 0 and x = page.width − 18, so on Letter (612 wide) they run 0–18 and
    // 594–612. A zero height makes each one a horizontal line at y.
    constexpr float length = 18;
    for (float x : {0.0f, page.width - length}) {
        const TMLineObjectRef mark =
            TMLineObject::newTemplateObjectWithOriginSize({x, y}, {length, 0});
        mark->setStrokeWidth(0.5f);
        document.addObject(mark);
    }
}

// One photo over a whole-page print area, inset half an inch on every side; on Letter the cell is
// 540 × 720 at (36, 36).
void fullPage(TemplateDocument& document, Size page) {
    constexpr float margin = 36;
    addPagePrintArea(document, page);
    document.addObject(
        photoCell(Rect(margin, margin, page.width - 2 * margin, page.height - 2 * margin)));
}

// Top and bottom halves, each its own print area with a photo inset 36 points, and marks on the
// cut between them. On Letter, half is 396, so the cells are 540 × 324 at y = 36 and y = 432, and
// the marks sit at y = 396.
void twoUp(TemplateDocument& document, Size page) {
    constexpr float margin = 36;
    const float half = page.height / 2;
    for (int i = 0; i < 2; ++i) {
        const float top = i * half;
        document.addObject(
            TMPrintAreaObject::newTemplateObjectWithOriginSize({0, top}, {page.width, half}));
        document.addObject(
            photoCell(Rect(margin, top + margin, page.width - 2 * margin, half - 2 * margin)));
    }
    addCutMarks(document, page, half);
}

// One photo filling small photo paper.
void singlePhoto(TemplateDocument& document, Size page) {
    // A 9-point (1/8 inch) border; on 4 × 6 paper the cell is 270 × 414.
    constexpr float margin = 9;
    addPagePrintArea(document, page);
    document.addObject(
        photoCell(Rect(margin, margin, page.width - 2 * margin, page.height - 2 * margin)));
}

// Twenty cells, each with its photo's file name below it.
void contactSheet(TemplateDocument& document, Size page) {
    // On Letter, cellWidth = (612 − 72 − 24) / 4 = 129 and rowHeight = (792 − 72 − 32) / 5 =
    // 137.6. Each photo therefore gets 123.6 of height, and its 14-point caption sits directly
    // beneath it inside the same row.
    constexpr int columns = 4, rows = 5;
    constexpr float margin = 36, gap = 8, caption = 14;
    addPagePrintArea(document, page);
    const float cellWidth = (page.width - 2 * margin - (columns - 1) * gap) / columns;
    const float rowHeight = (page.height - 2 * margin - (rows - 1) * gap) / rows;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const float x = margin + column * (cellWidth + gap);
            const float y = margin + row * (rowHeight + gap);
            document.addObject(photoCell(Rect(x, y, cellWidth, rowHeight - caption)));
            const TMTextObjectRef name = TMTextObject::newTemplateObjectWithOriginSize(
                {x, y + rowHeight - caption}, {cellWidth, caption});
            name->setVariant(TMTextObject::PropertyText);
            // Every caption has the same property key and differs from the others only in the cell
            // ID set below.
            name->setPropertyKey(str("File-F001"));
            // Cells are numbered from 1 in reading order, across then down: row 1, column 2 gives
            // 1 × 4 + 2 + 1 = 7, so the IDs run from 1 to 20.
            name->setPropertyCellID(QString::number(row * columns + column + 1));
            document.addObject(name);
        }
    }
}

// Four cells on a quarter page each, in their own print areas, with marks on
// both cuts.
void fourUp(TemplateDocument& document, Size page) {
    // On Letter each quarter is 306 × 396 and each cell 270 × 360. i % 2 picks the column and i /
    // 2 the row, so i = 3 lands at (306, 396).
    constexpr float margin = 18;
    const float halfWidth = page.width / 2, halfHeight = page.height / 2;
    for (int i = 0; i < 4; ++i) {
        const float left = (i % 2) * halfWidth, top = (i / 2) * halfHeight;
        document.addObject(TMPrintAreaObject::newTemplateObjectWithOriginSize(
            {left, top}, {halfWidth, halfHeight}));
        document.addObject(photoCell(
            Rect(left + margin, top + margin, halfWidth - 2 * margin, halfHeight - 2 * margin)));
    }
    // The horizontal cut reuses addCutMarks. The vertical cut at x = halfWidth needs marks at the
    // top and bottom edges, drawn below as zero-width vertical lines.
    addCutMarks(document, page, halfHeight);
    constexpr float length = 18;
    for (float y : {0.0f, page.height - length}) {
        const TMLineObjectRef mark =
            TMLineObject::newTemplateObjectWithOriginSize({halfWidth, y}, {0, length});
        mark->setStrokeWidth(0.5f);
        document.addObject(mark);
    }
}

// A photo above a line of text the user fills in for each print.
void greetingCard(TemplateDocument& document, Size page) {
    // On Letter the photo is 540 × (792 − 108 − 48) = 540 × 636 and ends at y = 672. The text box
    // starts at 792 − 36 − 48 = 708, leaving a 36-point gap between them.
    constexpr float margin = 36, textHeight = 48;
    addPagePrintArea(document, page);
    document.addObject(photoCell(
        Rect(margin, margin, page.width - 2 * margin, page.height - 3 * margin - textHeight)));
    const TMTextObjectRef greeting = TMTextObject::newTemplateObjectWithOriginSize(
        {margin, page.height - margin - textHeight}, {page.width - 2 * margin, textHeight});
    greeting->setVariant(TMTextObject::EditableField);
    greeting->setName(str("Greeting"));
    greeting->setIdentifier(str("greeting"));
    greeting->setText(str("Greetings from"));
    document.addObject(greeting);
}

// Nine wallet-size photos, 2.5 × 3.5 inches, in a block centred on the page;
// each is a piece of its own, cut along its edges.
void walletSheet(TemplateDocument& document, Size page) {
    // 180 × 252 points is 2.5 × 3.5 inches. On Letter the block starts at ((612 − 540) / 2, (792 −
    // 756) / 2) = (36, 18); on A4 it starts at (27.5, 43).
    constexpr int columns = 3, rows = 3;
    constexpr float width = 180, height = 252;
    const float left = (page.width - columns * width) / 2;
    const float top = (page.height - rows * height) / 2;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const Rect piece(left + column * width, top + row * height, width, height);
            // The print area and the photo share one rectangle, so every cut falls on a photo
            // edge, which is why addPrintArea leaves the marks off.
            addPrintArea(document, piece);
            document.addObject(photoCell(piece));
        }
}

// Three photos laid on the page at angles, each casting a shadow.
void collage(TemplateDocument& document, Size page) {
    struct Placement {
        float x, y, width, height, rotation;
    };
    // Position and size are fractions of the page width and height; rotation is passed through
    // unchanged. On Letter the first cell is 336.6 × 300.96 at (48.96, 47.52), and the three cells
    // overlap.
    const Placement placements[] = {
        {0.08f, 0.06f, 0.55f, 0.38f, -6},
        {0.38f, 0.34f, 0.52f, 0.34f, 5},
        {0.10f, 0.62f, 0.50f, 0.32f, -3},
    };
    addPagePrintArea(document, page);
    for (const Placement& p : placements) {
        const TMObjectRef cell = photoCell(Rect(p.x * page.width, p.y * page.height,
                                                p.width * page.width, p.height * page.height));
        cell->setRotation(p.rotation);
        cell->setShadowEnabled(true);
        document.addObject(cell);
    }
}

// One photo in an oval that fades into the paper.
void portrait(TemplateDocument& document, Size page) {
    // A one-inch margin; on Letter the cell is 468 × 648 at (72, 72).
    constexpr float margin = 72;
    addPagePrintArea(document, page);
    const TMPhotoObjectRef cell = TMPhotoObject::newTemplateObjectWithOriginSize(
        {margin, margin}, {page.width - 2 * margin, page.height - 2 * margin});
    auto oval = TMPhotoMask::create<TMOvalPhotoMask>();
    oval->setFeatherPct(0.6f);
    cell->setMask(oval);
    // The oval is attached and also switched on; setMask alone is not relied on to show it.
    cell->setMaskEnabled(true);
    document.addObject(cell);
}

// One starter template and the papers it comes on; main calls writeStarter once per paper.
struct Starter {
    const char* id;
    const char* name;
    const char* category;
    const char* description;
    Layout layout;
    std::vector<Paper> papers;
};

// Builds one template document on one paper and writes it into folder. For example, Full Page on
// A4 gets the name "Full Page (A4)" and its id plus "-a4". The name is also the file name, so the
// Letter and A4 variants never overwrite each other. Returns false after reporting the path and
// error on stderr.
bool writeStarter(const Starter& starter, const Paper& paper, const QDir& folder) {
    TemplateDocument document;
    // Only papers with a suffix are variants; 4 × 6 and 5 × 7 keep the starter's own name and id.
    const bool variant = paper.suffix[0] != '\0';
    const QString name =
        variant ? str("%1 (%2)").arg(str(starter.name), str(paper.suffix)) : str(starter.name);
    const QString id =
        variant ? str("%1-%2").arg(str(starter.id), str(paper.suffix).toLower()) : str(starter.id);
    document.setDocumentID(id);
    document.setDocName(name);
    document.setDocCategory(str(starter.category));
    document.setDocCreator(str(kCreator));
    document.setDocDescription(str(starter.description));
    document.setDocCopyright(QString());
    document.setDocChangeVersion(TM_EncodeVersion(str(kVersion)));
    // The paper name and size go into the print info; the layout gets the same size, so objects
    // and paper agree.
    PrintInfo info;
    info.setPaperName(str(paper.name));
    info.setPaperSize(paper.size);
    document.setPrintInfo(info);
    // The layout must run before the numbering that follows. Objects are numbered from 1 in the
    // order the layout added them, so fullPage on Letter gives its print area the id plus
    // "-letter.1" and its photo ".2".
    starter.layout(document, paper.size);
    // Steady identities, so that two builds write the same objects.
    for (qsizetype i = 0; i < document.objects().size(); ++i)
        document.objects().at(i)->setUniqueID(str("%1.%2").arg(id).arg(i + 1));

    QString error;
    const QString path = folder.filePath(name + str(".vyxTemplate"));
    // A failure is reported and returned rather than stopping the run; main goes on with the
    // remaining files.
    if (!document.writeToFileOfType(path, str(kTemplateDocumentType), &error)) {
        QTextStream(stderr) << path << ": " << error << Qt::endl;
        return false;
    }
    return true;
}

// A mask picture: coverage from 0 to 1 at each pixel centre, in a picture
// 0..1 across and down.
using Coverage = std::function<double(double x, double y)>;
constexpr int kMaskSize = 400;

// Fills a 400 × 400 greyscale picture by sampling coverage at pixel centres (pixel 0 samples 0.5 /
// 400 = 0.00125). Each value is clamped to 0..1, scaled by 255 and rounded, so 0.5 becomes 128.
// The picture is saved as JPEG at quality 95 under name, which includes the extension.
bool writeMask(const char* name, const Coverage& coverage, const QDir& folder) {
    QImage picture(kMaskSize, kMaskSize, QImage::Format_Grayscale8);
    for (int y = 0; y < kMaskSize; ++y) {
        uchar* line = picture.scanLine(y);
        for (int x = 0; x < kMaskSize; ++x) {
            const double value = coverage((x + 0.5) / kMaskSize, (y + 0.5) / kMaskSize);
            line[x] = uchar(std::lround(std::clamp(value, 0.0, 1.0) * 255));
        }
    }
    const QString path = folder.filePath(str(name));
    if (!picture.save(path, "JPG", 95)) {
        QTextStream(stderr) << path << ": cannot write the mask" << Qt::endl;
        return false;
    }
    return true;
}

// Hermite ease: t is the clamped position of value between from and to, and the result 3t² − 2t³
// is 0 at from, 1 at to and 0.5 halfway. from and to must differ; every caller passes distinct
// bounds.
double smoothstep(double from, double to, double value) {
    const double t = std::clamp((value - from) / (to - from), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Full in the middle, fading out towards the edges along an ellipse.
double softVignette(double x, double y) {
    // r is 0 at the centre, 1 at the middle of each edge and about 1.41 at the corners. Coverage
    // is 1 up to r = 0.55 and 0 from r = 0.98, so the corners are black. At (0.5, 0.1), r = 0.8, t
    // ≈ 0.581, smoothstep ≈ 0.62 and the pixel is about 97.
    const double r = std::hypot((x - 0.5) / 0.5, (y - 0.5) / 0.5);
    return 1 - smoothstep(0.55, 0.98, r);
}

// A rectangle with round corners, a narrow soft edge and a margin all round.
double roundedFrame(double x, double y) {
    // Signed distance to a rounded box spanning 0.08..0.92 with corner radius 0.12; qx and qy
    // measure how far past the straight sides a point lies. The centre gives distance −0.12 and
    // full coverage. The box corner (0.08, 0.08) gives hypot(0.12, 0.12) − 0.12 ≈ 0.05 and is cut
    // off. The ±0.006 ramp is about 5 pixels wide.
    constexpr double half = 0.42, radius = 0.12, soft = 0.006;
    const double qx = std::max(std::abs(x - 0.5) - (half - radius), 0.0);
    const double qy = std::max(std::abs(y - 0.5) - (half - radius), 0.0);
    const double distance = std::hypot(qx, qy) - radius;
    return 1 - smoothstep(-soft, soft, distance);
}

// A rectangle whose sides wander like torn paper; fixed waves, so that every
// build draws the same edge.
double tornEdge(double x, double y) {
    // Three fixed sines add up to at most 0.035, so each side wanders within 0.08 ± 0.035 of its
    // edge. Each side gets a different phase, so no two sides tear alike.
    const auto wander = [](double t, double phase) {
        return 0.018 * std::sin(t * 23 + phase) + 0.011 * std::sin(t * 61 + 2 * phase) +
               0.006 * std::sin(t * 149 + 3 * phase);
    };
    constexpr double inset = 0.08, soft = 0.003;
    // The smallest of the four signed distances to the wandering sides: positive inside, negative
    // past any side.
    const double inside =
        std::min({x - (inset + wander(y, 0.3)), (1 - inset + wander(y, 1.7)) - x,
                  y - (inset + wander(x, 2.9)), (1 - inset + wander(x, 4.1)) - y});
    return smoothstep(-soft, soft, inside);
}

} // namespace

int main(int argc, char** argv) {
    // Qt's application object comes first; it also removes Qt's own options from argc and argv
    // before they are counted.
    QApplication application(argc, argv);
    if (argc != 3) {
        QTextStream(stderr) << "usage: MakeStarterTemplates <templates folder> <masks folder>"
                            << Qt::endl;
        // Exit 2 for wrong usage, 1 when a folder can't be made or any file fails, 0 when all 18
        // templates and 3 masks are written.
        return 2;
    }
    // Stays installed until main returns, covering every document written below.
    GeneratorHost host;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QDir masks(QString::fromLocal8Bit(argv[2]));
    // mkpath also succeeds when the folder already exists, so the generator can be run again over
    // earlier output.
    if (!QDir().mkpath(folder.path()) || !QDir().mkpath(masks.path()))
        return 1;

    const std::vector<Starter> starters{
        {"lumisk.template.full-page",
         "Full Page",
         "Prints",
         "One photo filling the page.",
         fullPage,
         {kLetter, kA4}},
        {"lumisk.template.two-up",
         "2-Up with Cut Marks",
         "Prints",
         "Two photos, each in its own print area, with marks where to cut.",
         twoUp,
         {kLetter, kA4}},
        {"lumisk.template.4x6",
         "4 × 6 Single",
         "Prints",
         "One photo on 4 × 6 inch paper.",
         singlePhoto,
         {k4x6}},
        {"lumisk.template.5x7",
         "5 × 7 Single",
         "Prints",
         "One photo on 5 × 7 inch paper.",
         singlePhoto,
         {k5x7}},
        {"lumisk.template.four-up",
         "4-Up with Cut Marks",
         "Prints",
         "Four photos, each in its own print area, with marks where to cut.",
         fourUp,
         {kLetter, kA4}},
        {"lumisk.template.greeting-card",
         "Greeting Card",
         "Cards",
         "A photo above a line of text to fill in.",
         greetingCard,
         {kLetter, kA4}},
        {"lumisk.template.wallets",
         "Wallet Sheet",
         "Prints",
         "Nine wallet-size photos to a page.",
         walletSheet,
         {kLetter, kA4}},
        {"lumisk.template.collage",
         "Collage",
         "Collages",
         "Three photos laid at angles, with shadows.",
         collage,
         {kLetter, kA4}},
        {"lumisk.template.contact-sheet",
         "Contact Sheet",
         "Proofs",
         "Twenty photos to a page, each with its file name.",
         contactSheet,
         {kLetter, kA4}},
        {"lumisk.template.portrait",
         "Portrait",
         "Portraits",
         "One photo in an oval with a soft edge.",
         portrait,
         {kLetter, kA4}},
    };
    // Each write is called before ok is tested, so a failure never stops the remaining files from
    // being attempted; ok only records that something failed.
    bool ok = true;
    for (const Starter& starter : starters)
        for (const Paper& paper : starter.papers)
            ok = writeStarter(starter, paper, folder) && ok;
    ok = writeMask("Soft Vignette.jpg", softVignette, masks) && ok;
    ok = writeMask("Rounded Frame.jpg", roundedFrame, masks) && ok;
    ok = writeMask("Torn Edge.jpg", tornEdge, masks) && ok;
    return ok ? 0 : 1;
}
