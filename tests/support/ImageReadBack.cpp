/*
 * Runs the image libraries' own command-line tools as child processes and turns what they report
 * into readable problems. runTool starts one program, waits for it under the shared wait rules and
 * collects its exit code and both outputs. check turns one run into at most one problem line.
 * readBackProblems picks the format's tools from the file's first bytes, then runs exiv2 and
 * identify on every file. identify and autoOrientedPicture give an empty string or a null image
 * whenever the tool exits with anything but 0.
 */
#include "support/ImageReadBack.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QProcess>

namespace {

QString text(const char* latin) {
    return QString::fromLatin1(latin);
}

// A tool's complaint: it failed, or it said something on its error output
// (libtiff, libjpeg and exiv2 print warnings there and still succeed).
void check(QStringList& problems, const QString& program, const QStringList& arguments,
           const QString& path, const QList<QByteArray>& harmless = {}) {
    // The file's path always goes last, after the given arguments.
    const ToolRun run = runTool(program, arguments + QStringList{path});
    if (!run.started) {
        problems << program + text(" did not start (is it installed?)");
        return;
    }
    QByteArray errors;
    // Blank lines and lines holding any harmless fragment are dropped, so exiv2's "No Exif data
    // found" on a file without EXIF is no complaint.
    for (const QByteArray& line : run.errors.split('\n')) {
        bool ignored = line.trimmed().isEmpty();
        for (const QByteArray& known : harmless)
            ignored = ignored || line.contains(known);
        if (!ignored)
            errors += line + '\n';
    }
    // A tool that exits with 0 but still prints warnings counts as a problem, as does any nonzero
    // exit.
    if (run.exitCode != 0 || !errors.isEmpty())
        problems << program + text(" (exit ") + QString::number(run.exitCode) + text("): ") +
                        QString::fromUtf8(errors.trimmed());
}

} // namespace

ToolRun runTool(const QString& program, const QStringList& arguments) {
    ToolRun run;
    QProcess process;
    process.start(program, arguments);
    // With -1 the wait for the start has no time limit.
    run.started = process.waitForStarted(-1);
    if (!run.started)
        return run;
    // A tool that reads its standard input sees its end at once instead of waiting for more.
    process.closeWriteChannel();
    const RunNote::Waiting noted(
        (program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))).toStdString());
    // On a timeout the exit code stays -1 and the message goes into errors, so check reports the
    // run as a problem.
    if (!waitForEnd(process)) {
        process.kill();
        process.waitForFinished();
        run.errors = program.toUtf8() + " still ran as the test neared its time limit\n";
        return run;
    }
    // A crash gives -1, so it never passes for success.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

QStringList readBackProblems(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {text("cannot open ") + path};
    const QByteArray head = file.read(8);
    QStringList problems;
    // The two TIFF byte orders: little-endian "II*" and big-endian "MM" headers.
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))) {
        // -D reads every strip of every image, so damaged data shows too.
        check(problems, text("tiffinfo"), {text("-D")}, path);
        check(problems, text("tiffdump"), {}, path);
    } else if (head.startsWith("\x89PNG")) {
        check(problems, text("pngfix"), {text("-q")}, path);
    } else if (head.startsWith("\xFF\xD8")) {
        check(problems, text("djpeg"), {text("-outfile"), text("/dev/null")}, path);
    } else if (!head.startsWith("BM")) {
        problems << text("not a TIFF, PNG, JPEG or BMP file");
    }
    check(problems, text("exiv2"), {text("-pa")}, path, {"No Exif data found"});
    check(problems, text("identify"), {text("-regard-warnings")}, path);
    return problems;
}

QString identify(const QString& path, const QString& format) {
    const ToolRun run = runTool(text("identify"), {text("-format"), format, path});
    return run.exitCode == 0 ? QString::fromUtf8(run.output) : QString();
}

QImage autoOrientedPicture(const QString& path) {
    const ToolRun run = runTool(text("convert"), {path, text("-auto-orient"), text("png:-")});
    return run.exitCode == 0 ? QImage::fromData(run.output, "png") : QImage();
}
