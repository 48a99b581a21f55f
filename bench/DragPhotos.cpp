// A window that drags photos, as a file manager does: a press of the mouse in
// it starts a drag of the files named in a file (one path a line) as a list of
// URLs; the pointer, moved by another program, drops them where it is let go.
//   bench/DragPhotos <file of paths>
// Prints "accepted" each time the window under the pointer comes to take the
// drag (as a user sees the pointer change before letting go), then "dropped"
// when the drop was taken, "refused" otherwise. It stays until it is ended,
// as a file manager does: the receiver reads the files' names from it after
// the drop.
#include "support/PathList.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class DragSource : public QWidget {
public:
    explicit DragSource(QList<QUrl> urls) : _urls(std::move(urls)) {
        setWindowTitle(QStringLiteral("Drag %1 photos").arg(_urls.size()));
        resize(200, 200);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* data = new QMimeData;
        data->setUrls(_urls);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
            if (action != Qt::IgnoreAction)
                say("accepted");
        });
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        say(done == Qt::IgnoreAction ? "refused" : "dropped");
    }

private:
    QList<QUrl> _urls;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: DragPhotos <file of paths>\n");
        return 2;
    }
    const std::optional<QStringList> paths = readPathList(argv[1]);
    if (!paths)
        return 2;
    QList<QUrl> urls;
    for (const QString& path : *paths)
        urls.append(QUrl::fromLocalFile(path));
    DragSource source(std::move(urls));
    source.show();
    return application.exec();
}
