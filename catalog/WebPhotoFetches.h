#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The fetches of a catalog's photos from the web, shared with its snapshots:
// one fetch an address at a time, whoever asks (the grid for a thumbnail, a
// script for a size, the layout for a picture, a print for the photo), so an
// address is read once however many ask at once. Each fetch reads on a thread
// of its own; at most kMaxRunning read at once and the others wait in the
// order asked, those somebody waits for first. What a fetch brought waits for
// the catalog to take it (takeDelivered), and `delivered` tells it, on the
// fetch's thread; whoever waits for it gets the bytes as well. Safe on any
// thread. Going, it stops its fetches and waits for them a few seconds.
class WebPhotoFetches {
public:
    static constexpr size_t kMaxRunning = 4;

    struct Delivery {
        QUrl url;
        // The serial numbers of the entries that asked.
        QList<int> serialNumbers;
        // Null when nothing came.
        QByteArray data;
    };

    explicit WebPhotoFetches(std::function<void()> delivered);
    ~WebPhotoFetches();
    WebPhotoFetches(const WebPhotoFetches&) = delete;
    WebPhotoFetches& operator=(const WebPhotoFetches&) = delete;

    // Asks for the address for the entry: a fetch starts, or waits its turn,
    // unless one is asked for, runs, or waits to be taken.
    void request(const QUrl& url, int serialNumber);
    // The bytes at the address (null when none came), from the fetch asked
    // for or a new one, which goes ahead of those nobody waits for; read from
    // the catalog's file when the address has arrived before (keptFile).
    // Nothing when `cancelled` is set first.
    std::optional<QByteArray> await(const QUrl& url, int serialNumber,
                                    const std::atomic<bool>* cancelled);
    // Whether the address is asked for, being read, or waits to be taken.
    bool pending(const QUrl& url) const;
    // Whether nothing is.
    bool idle() const;
    // What the fetches brought since the last call, in the order they ended.
    // Whoever waits for one of them gets its bytes until handedOver.
    std::vector<Delivery> takeDelivered();
    // The catalog keeps what the address gave in the file: a snapshot that
    // waits for it later reads it there instead of fetching it again.
    void keptFile(const QUrl& url, const QString& path);
    // The catalog has kept what it took (keptFile) or let it go.
    void handedOver();

private:
    struct State;
    std::shared_ptr<State> _state;
};
