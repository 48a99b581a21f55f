#include "catalog/WebPhotoFetches.h"

#include "platform/foundation/HostServices.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

using namespace std::chrono_literals;

// How soon one who waits sees its cancel: the flag tells nobody.
constexpr auto kCancelLook = 100ms;
// How long a catalog that goes waits for its fetches to stop.
constexpr auto kStopPatience = 5s;

} // namespace

// Shared with the fetch threads, which may end after the fetches' owner.
struct WebPhotoFetches::State {
    struct Fetch {
        QUrl url;
        QList<int> serialNumbers;
        bool done = false;
        QByteArray data;
    };
    using FetchRef = std::shared_ptr<Fetch>;

    std::function<void()> delivered;
    std::atomic<bool> stopped{false};
    mutable std::mutex lock;
    // A fetch ended, or a thread did.
    std::condition_variable changed;
    std::deque<FetchRef> waiting;
    std::vector<FetchRef> running;
    // Ended and not taken yet.
    std::vector<FetchRef> done;
    // Taken and not kept yet: one who waits meanwhile would find neither the
    // fetch nor the file.
    std::vector<FetchRef> taken;
    QHash<QUrl, QString> kept;
    int threads = 0;

    // Under the lock: as many waiting fetches start as there is room for.
    static void startWaiting(const std::shared_ptr<State>& state);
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
};

void WebPhotoFetches::State::startWaiting(const std::shared_ptr<State>& state) {
    while (!state->stopped && state->running.size() < WebPhotoFetches::kMaxRunning &&
           !state->waiting.empty()) {
        const FetchRef fetch = state->waiting.front();
        state->waiting.pop_front();
        state->running.push_back(fetch);
        ++state->threads;
        try {
            std::thread([state, fetch] {
                QByteArray data;
                try {
                    data = host().cancellableDataFetch(fetch->url, state->stopped);
                } catch (const std::exception& e) {
                    qWarning("Couldn't fetch %s: %s", qPrintable(fetch->url.toString()), e.what());
                }
                std::function<void()> delivered;
                {
                    std::lock_guard lock(state->lock);
                    fetch->data = std::move(data);
                    fetch->done = true;
                    std::erase(state->running, fetch);
                    state->done.push_back(fetch);
                    --state->threads;
                    startWaiting(state);
                    delivered = state->delivered;
                }
                state->changed.notify_all();
                if (delivered && !state->stopped)
                    delivered();
            }).detach();
        } catch (const std::system_error& e) {
            // Nothing came of it: the entries that asked show as missing.
            qWarning("Couldn't start a fetch: %s", e.what());
            --state->threads;
            fetch->done = true;
            std::erase(state->running, fetch);
            state->done.push_back(fetch);
            state->changed.notify_all();
        }
    }
}

WebPhotoFetches::WebPhotoFetches(std::function<void()> delivered)
    : _state(std::make_shared<State>()) {
    _state->delivered = std::move(delivered);
}

WebPhotoFetches::~WebPhotoFetches() {
    _state->stopped = true;
    std::unique_lock lock(_state->lock);
    _state->changed.notify_all();
    _state->changed.wait_for(lock, kStopPatience, [this] { return _state->threads == 0; });
}

void WebPhotoFetches::request(const QUrl& url, int serialNumber) {
    std::lock_guard lock(_state->lock);
    State::FetchRef fetch = _state->find(url);
    if (!fetch) {
        fetch = std::make_shared<State::Fetch>();
        fetch->url = url;
        _state->waiting.push_back(fetch);
    }
    if (!fetch->serialNumbers.contains(serialNumber))
        fetch->serialNumbers.append(serialNumber);
    State::startWaiting(_state);
}

std::optional<QByteArray> WebPhotoFetches::await(const QUrl& url, int serialNumber,
                                                 const std::atomic<bool>* cancelled) {
    const std::shared_ptr<State> state = _state;
    std::unique_lock lock(state->lock);
    State::FetchRef fetch = state->find(url, true);
    if (const QString kept = state->kept.value(url); !fetch && !kept.isEmpty()) {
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
        fetch = state->find(url, true);
    }
    if (!fetch) {
        fetch = std::make_shared<State::Fetch>();
        fetch->url = url;
        state->waiting.push_front(fetch);
    } else if (const auto queued = std::find(state->waiting.begin(), state->waiting.end(), fetch);
               queued != state->waiting.end()) {
        state->waiting.erase(queued);
        state->waiting.push_front(fetch);
    }
    if (!fetch->serialNumbers.contains(serialNumber))
        fetch->serialNumbers.append(serialNumber);
    State::startWaiting(state);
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

std::vector<WebPhotoFetches::Delivery> WebPhotoFetches::takeDelivered() {
    std::lock_guard lock(_state->lock);
    std::vector<Delivery> delivered;
    delivered.reserve(_state->done.size());
    for (const State::FetchRef& fetch : _state->done)
        delivered.push_back({fetch->url, fetch->serialNumbers, fetch->data});
    _state->taken.insert(_state->taken.end(), _state->done.begin(), _state->done.end());
    _state->done.clear();
    return delivered;
}

void WebPhotoFetches::handedOver() {
    std::lock_guard lock(_state->lock);
    _state->taken.clear();
}

void WebPhotoFetches::keptFile(const QUrl& url, const QString& path) {
    std::lock_guard lock(_state->lock);
    _state->kept.insert(url, path);
}
