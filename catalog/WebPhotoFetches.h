#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class URLImageRetrievalDelegate;

// The fetches of a catalog's photos from the web, shared with its snapshots:
// one fetch an address at a time, whoever asks (the grid for a thumbnail, a
// script for a size, the layout for a picture, a print for the photo), so an
// address is read once however many ask at once.
//
// Each fetch goes to the application's URL retriever with the serial number of
// the first entry that asked as its tag; at most kMaxRunning are there at once
// and the others wait in the order asked, those somebody waits for first. The
// retriever tells a stand-in of the catalog: as soon as the bytes are there
// (on its fetch's thread), whoever waits for them gets them; later, on the
// main thread, the catalog gets imageRetrievedDataTag and takes in the fetch
// (takeDelivery) for every entry that asked. Safe on any thread.
class WebPhotoFetches {
public:
    static constexpr size_t kMaxRunning = 4;

    struct Delivery {
        QUrl url;
        // The serial numbers of the entries that asked, the tag's first.
        QList<int> serialNumbers;
    };

    WebPhotoFetches();
    // Whoever waits stops waiting; fetches still at the retriever end unheard.
    ~WebPhotoFetches();
    WebPhotoFetches(const WebPhotoFetches&) = delete;
    WebPhotoFetches& operator=(const WebPhotoFetches&) = delete;

    // Asks for the address for the entry: a fetch starts, or waits its turn,
    // unless one is asked for, runs, or waits to be taken. `receiver` (the
    // catalog, never a snapshot) takes in what it brings.
    void request(const QUrl& url, int serialNumber,
                 const std::weak_ptr<URLImageRetrievalDelegate>& receiver);
    // The bytes at the address (null when none came), from the fetch asked
    // for or a new one, which goes ahead of those nobody waits for; read from
    // the catalog's file when the address has arrived before (keptFile).
    // Nothing when `cancelled` is set first. Safe on the main thread too: the
    // bytes come on the fetch's own thread.
    std::optional<QByteArray> await(const QUrl& url, int serialNumber,
                                    const std::weak_ptr<URLImageRetrievalDelegate>& receiver,
                                    const std::atomic<bool>* cancelled);
    // Whether the address is asked for, being read, or waits to be taken.
    bool pending(const QUrl& url) const;
    // Whether nothing is.
    bool idle() const;
    // The ended fetch that the retriever delivers, with `data`, under `tag`;
    // nothing when none is waiting to be taken. Whoever waits for it gets its
    // bytes until handedOver.
    std::optional<Delivery> takeDelivery(int32_t tag, const QByteArray& data);
    // The catalog keeps what the address gave in the file: a snapshot that
    // waits for it later reads it there instead of fetching it again.
    void keptFile(const QUrl& url, const QString& path);
    // The catalog has kept what it took (keptFile) or let it go.
    void handedOver();

private:
    struct State;
    class Stand;
    std::shared_ptr<State> _state;
};
