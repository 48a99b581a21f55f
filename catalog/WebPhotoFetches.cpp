#include "catalog/WebPhotoFetches.h"

#include "platform/foundation/HostServices.h"
#include "platform/foundation/URLImageRetrievalDelegate.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;

// How soon one who waits sees its cancel: the flag tells nobody.
constexpr auto kCancelLook = 100ms;

} // namespace

// Shared with the retriever's stand-ins, which may hear of a fetch after the
// fetches' owner went.
struct WebPhotoFetches::State {
    struct Fetch {
        QUrl url;
        QList<int> serialNumbers;
        // The retriever's tag, once started.
        int32_t tag = 0;
        bool done = false;
        QByteArray data;
    };
    using FetchRef = std::shared_ptr<Fetch>;

    std::atomic<bool> stopped{false};
    mutable std::mutex lock;
    // A fetch ended.
    std::condition_variable changed;
    std::weak_ptr<URLImageRetrievalDelegate> receiver;
    std::deque<FetchRef> waiting;
    std::vector<FetchRef> running;
    // Ended and not taken yet.
    std::vector<FetchRef> done;
    // Taken and not kept yet: one who waits meanwhile would find neither the
    // fetch nor the file.
    std::vector<FetchRef> taken;
    QHash<QUrl, QString> kept;

    // Hands as many waiting fetches to the retriever as there is room for.
    // Not under the lock: the retriever may tell a stand-in at once.
    static void startWaiting(const std::shared_ptr<State>& state);
    // The fetch's bytes are there (null when none came); the second word of
    // the same fetch changes nothing.
    static void arrived(const std::shared_ptr<State>& state, const FetchRef& fetch,
                        const QByteArray& data);
    // Under the lock. A taken fetch still serves one who waits; one who asks
    // for the address again while it is kept starts anew.
    FetchRef find(const QUrl& url, bool orTaken = false) const {
        const auto same = [&url](const FetchRef& fetch) { return fetch->url == url; };
        for (const auto* list : {&running, &done, &taken})
            if (const auto found = std::find_if(list->begin(), list->end(), same);
                found != list->end() && (list != &taken || orTaken))
                return *found;
        const auto found = std::find_if(waiting.begin(), waiting.end(), same);
        return found != waiting.end() ? *found : nullptr;
    }
    // Under the lock: the entry is among those that asked for the fetch of
    // the address, a new one when none is there.
    FetchRef ask(const QUrl& url, int serialNumber,
                 const std::weak_ptr<URLImageRetrievalDelegate>& by, bool orTaken) {
        receiver = by;
        FetchRef fetch = find(url, orTaken);
        if (!fetch) {
            fetch = std::make_shared<Fetch>();
            fetch->url = url;
            waiting.push_back(fetch);
        }
        if (!fetch->serialNumbers.contains(serialNumber))
            fetch->serialNumbers.append(serialNumber);
        return fetch;
    }
};

// What the retriever tells of one fetch. It stands in for the catalog, so it
// is equal to every other of the same catalog's fetches: the retriever then
// drops a request equal to one it still holds, which the fetches never make.
class WebPhotoFetches::Stand final : public URLImageRetrievalDelegate {
public:
    Stand(const std::shared_ptr<State>& state, State::FetchRef fetch)
        : _state(state), _fetch(std::move(fetch)) {}

    void imageArrivedDataTag(const QByteArray& data, int32_t) override {
        if (const std::shared_ptr<State> state = _state.lock())
            State::arrived(state, _fetch, data);
    }
    void imageRetrievedDataTag(const QByteArray& data, int32_t tag) override {
        const std::shared_ptr<State> state = _state.lock();
        if (!state)
            return;
        // A retriever that gave no early word gives it now.
        State::arrived(state, _fetch, data);
        std::shared_ptr<URLImageRetrievalDelegate> receiver;
        {
            std::lock_guard lock(state->lock);
            receiver = state->receiver.lock();
        }
        if (receiver && !state->stopped)
            receiver->imageRetrievedDataTag(data, tag);
    }
    bool isEqualToDelegate(const URLImageRetrievalDelegate& other) const override {
        const auto* stand = dynamic_cast<const Stand*>(&other);
        return stand && !_state.owner_before(stand->_state) && !stand->_state.owner_before(_state);
    }

private:
    const std::weak_ptr<State> _state;
    const State::FetchRef _fetch;
};

void WebPhotoFetches::State::startWaiting(const std::shared_ptr<State>& state) {
    std::vector<FetchRef> starting;
    {
        std::lock_guard lock(state->lock);
        while (!state->stopped && state->running.size() < WebPhotoFetches::kMaxRunning &&
               !state->waiting.empty()) {
            const FetchRef fetch = state->waiting.front();
            state->waiting.pop_front();
            fetch->tag = fetch->serialNumbers.value(0);
            state->running.push_back(fetch);
            starting.push_back(fetch);
        }
    }
    for (const FetchRef& fetch : starting) {
        try {
            host().asynchronousImageFetchDataTagCompletionDelegate(
                fetch->url, fetch->tag, std::make_shared<Stand>(state, fetch));
        } catch (const std::exception& e) {
            // Nothing comes of it: the entries that asked show as missing.
            qWarning("Couldn't fetch %s: %s", qPrintable(fetch->url.toString()), e.what());
            arrived(state, fetch, QByteArray());
        }
    }
}

void WebPhotoFetches::State::arrived(const std::shared_ptr<State>& state, const FetchRef& fetch,
                                     const QByteArray& data) {
    {
        std::lock_guard lock(state->lock);
        if (fetch->done)
            return;
        fetch->data = data;
        fetch->done = true;
        std::erase(state->running, fetch);
        state->done.push_back(fetch);
    }
    state->changed.notify_all();
    startWaiting(state);
}

WebPhotoFetches::WebPhotoFetches() : _state(std::make_shared<State>()) {}

WebPhotoFetches::~WebPhotoFetches() {
    {
        std::lock_guard lock(_state->lock);
        _state->stopped = true;
    }
    _state->changed.notify_all();
}

void WebPhotoFetches::request(const QUrl& url, int serialNumber,
                              const std::weak_ptr<URLImageRetrievalDelegate>& receiver) {
    {
        std::lock_guard lock(_state->lock);
        _state->ask(url, serialNumber, receiver, false);
    }
    State::startWaiting(_state);
}

std::optional<QByteArray>
WebPhotoFetches::await(const QUrl& url, int serialNumber,
                       const std::weak_ptr<URLImageRetrievalDelegate>& receiver,
                       const std::atomic<bool>* cancelled) {
    const std::shared_ptr<State> state = _state;
    std::unique_lock lock(state->lock);
    if (const QString kept = state->kept.value(url); !state->find(url, true) && !kept.isEmpty()) {
        lock.unlock();
        // The catalog's file goes with its entry: then it is fetched anew.
        QFile file(kept);
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray bytes = file.readAll();
            if (!bytes.isEmpty() && file.error() == QFileDevice::NoError)
                return bytes;
        }
        lock.lock();
        state->kept.remove(url);
    }
    const State::FetchRef fetch = state->ask(url, serialNumber, receiver, true);
    // Waited for: ahead of those nobody waits for.
    if (const auto queued = std::find(state->waiting.begin(), state->waiting.end(), fetch);
        queued != state->waiting.end()) {
        state->waiting.erase(queued);
        state->waiting.push_front(fetch);
    }
    lock.unlock();
    State::startWaiting(state);
    lock.lock();
    while (!fetch->done) {
        if ((cancelled && *cancelled) || state->stopped)
            return std::nullopt;
        state->changed.wait_for(lock, kCancelLook);
    }
    return fetch->data;
}

bool WebPhotoFetches::pending(const QUrl& url) const {
    std::lock_guard lock(_state->lock);
    return _state->find(url) != nullptr;
}

bool WebPhotoFetches::idle() const {
    std::lock_guard lock(_state->lock);
    return _state->waiting.empty() && _state->running.empty() && _state->done.empty();
}

std::optional<WebPhotoFetches::Delivery> WebPhotoFetches::takeDelivery(int32_t tag,
                                                                       const QByteArray& data) {
    std::lock_guard lock(_state->lock);
    std::vector<State::FetchRef>& done = _state->done;
    const auto tagged = [tag](const State::FetchRef& fetch) { return fetch->tag == tag; };
    auto found = std::find_if(done.begin(), done.end(), tagged);
    if (found == done.end())
        return std::nullopt;
    // One entry may ask for two addresses in turn, each fetch with its tag:
    // the bytes tell which fetch this is.
    if (std::count_if(done.begin(), done.end(), tagged) > 1)
        if (const auto same = std::find_if(
                done.begin(), done.end(),
                [&](const State::FetchRef& fetch) { return tagged(fetch) && fetch->data == data; });
            same != done.end())
            found = same;
    const State::FetchRef fetch = *found;
    done.erase(found);
    _state->taken.push_back(fetch);
    return Delivery{fetch->url, fetch->serialNumbers};
}

void WebPhotoFetches::handedOver() {
    std::lock_guard lock(_state->lock);
    _state->taken.clear();
}

void WebPhotoFetches::keptFile(const QUrl& url, const QString& path) {
    std::lock_guard lock(_state->lock);
    _state->kept.insert(url, path);
}
