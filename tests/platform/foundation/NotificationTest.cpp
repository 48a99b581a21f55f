/*
 * Tests two pieces of notification delivery. The centre calls matching observers at once, on the
 * posting thread; an observer is keyed by an owner address, and a null name or null sender acts as
 * a wildcard. The queue holds notifications until the event loop turns and then posts them through
 * the centre. PostASAP notifications go before PostWhenIdle ones, and a coalescing mask merges
 * repeats so only the latest survives. Other tests cover removal during delivery, QObject owners
 * and senders being destroyed, shared senders being kept alive, and posting across threads.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationQueue.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The two names only need to differ from each other.
const QString kChanged = QStringLiteral("TemplateObjectChangedNofity");
const QString kOther = QStringLiteral("PhotoMaskChangedNofity");

// Records what reached one observer.
struct Recorder {
    // Copies of every notification delivered to this observer, in arrival order.
    std::vector<Notification> received;
    NotificationCenter::Callback callback() {
        // Captures this, so the Recorder must outlive its registration or be removed first.
        return [this](const Notification& n) { received.push_back(n); };
    }
    int count() const { return int(received.size()); }
};

// One pass of the event loop.
void pass() {
    // Queue tests rely on all PostASAP notifications being posted within this single call.
    QCoreApplication::processEvents();
}

} // namespace

TEST(NotificationCenter, MatchesObserversByNameAndSender) {
    NotificationCenter center;
    int a = 0, b = 0;
    Recorder any, byName, bySender, byBoth;
    // The first argument is only the owner key that removeObserver matches on.
    center.addObserver(&any, QString(), nullptr, any.callback());
    center.addObserver(&byName, kChanged, nullptr, byName.callback());
    center.addObserver(&bySender, QString(), &a, bySender.callback());
    center.addObserver(&byBoth, kChanged, &a, byBoth.callback());

    center.postNotificationName(kChanged, &a, {{QStringLiteral("k"), 7}});
    center.postNotificationName(kChanged, &b);
    center.postNotificationName(kOther, &a);
    center.postNotificationName(kOther);

    // any gets all four posts; byName gets the kChanged posts from a and b; bySender gets a's
    // kChanged and kOther; byBoth gets only kChanged from a.
    EXPECT_EQ(any.count(), 4);
    EXPECT_EQ(byName.count(), 2);
    EXPECT_EQ(bySender.count(), 2);
    ASSERT_EQ(byBoth.count(), 1);
    EXPECT_EQ(byBoth.received[0].object(), &a);
    // userInfo reaches the observer unchanged.
    EXPECT_EQ(byBoth.received[0].userInfo().value(QStringLiteral("k")).toInt(), 7);
}

TEST(NotificationCenter, RemovesAllOrPartOfAnOwnersObservers) {
    NotificationCenter center;
    int a = 0, b = 0;
    Recorder r, other;
    center.addObserver(&r, kChanged, &a, r.callback());
    center.addObserver(&r, kChanged, &b, r.callback());
    center.addObserver(&r, kOther, nullptr, r.callback());
    center.addObserver(&other, kChanged, nullptr, other.callback());

    // A specific sender does not remove the any-sender registration.
    center.removeObserver(&r, kOther, &a);
    // r keeps kChanged from b and kOther from any sender. So the posts from b and the kOther post
    // reach r (2), while other gets both kChanged posts (2).
    center.removeObserver(&r, kChanged, &a);
    center.postNotificationName(kChanged, &a);
    center.postNotificationName(kChanged, &b);
    center.postNotificationName(kOther, &a);
    EXPECT_EQ(r.count(), 2);
    EXPECT_EQ(other.count(), 2);

    // Without a name or sender, every registration of r goes.
    center.removeObserver(&r);
    center.postNotificationName(kChanged, &b);
    center.postNotificationName(kOther);
    EXPECT_EQ(r.count(), 2);
    EXPECT_EQ(other.count(), 3);
}

TEST(NotificationCenter, ObserversMayRemoveThemselvesAndOthersDuringDelivery) {
    NotificationCenter center;
    int first = 0, second = 0, third = 0, late = 0;
    // first removes second before second's turn in the same delivery, so second never runs.
    center.addObserver(&first, kChanged, nullptr, [&](const Notification&) {
        ++first;
        center.removeObserver(&first);
        center.removeObserver(&second);
        // Added during a delivery: only for later posts.
        center.addObserver(&late, kChanged, nullptr, [&](const Notification&) { ++late; });
    });
    center.addObserver(&second, kChanged, nullptr, [&](const Notification&) { ++second; });
    center.addObserver(&third, kChanged, nullptr, [&](const Notification&) {
        ++third;
        center.removeObserver(&third);
    });

    center.postNotificationName(kChanged);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(third, 1);
    EXPECT_EQ(late, 0);

    // The sum stays at 2 because all three were removed; only late is called now.
    center.postNotificationName(kChanged);
    EXPECT_EQ(first + second + third, 2);
    EXPECT_EQ(late, 1);
}

TEST(NotificationCenter, DestroyedQObjectOwnerIsRemoved) {
    NotificationCenter center;
    int calls = 0;
    // Both registrations of a QObject owner go when it is destroyed.
    auto* owner = new QObject;
    center.addObserver(owner, kChanged, nullptr, [&](const Notification&) { ++calls; });
    center.addObserver(owner, kOther, nullptr, [&](const Notification&) { ++calls; });
    // This is the only call counted, since it was posted before the delete.
    center.postNotificationName(kChanged);
    delete owner;
    center.postNotificationName(kChanged);
    center.postNotificationName(kOther);
    EXPECT_EQ(calls, 1);

    // Removed by hand first: the later destruction must not touch the centre.
    auto* other = new QObject;
    center.addObserver(other, kChanged, nullptr, [&](const Notification&) { ++calls; });
    center.removeObserver(other);
    delete other;
    center.postNotificationName(kChanged);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, DeliversOnThePostingThread) {
    NotificationCenter center;
    std::thread::id seen;
    // Any address can serve as the owner key.
    center.addObserver(&seen, kChanged, nullptr,
                       [&](const Notification&) { seen = std::this_thread::get_id(); });
    std::thread::id worker;
    // The post happens on a plain std::thread, and the callback runs there as well.
    std::thread t([&] {
        worker = std::this_thread::get_id();
        center.postNotificationName(kChanged);
    });
    t.join();
    EXPECT_EQ(seen, worker);
}

TEST(NotificationCenter, RemovalWaitsForADeliveryOnAnotherThread) {
    NotificationCenter center;
    std::atomic<bool> started{false}, finished{false};
    int owner = 0;
    // The sleep keeps the delivery under way while the main thread removes the observer.
    center.addObserver(&owner, kChanged, nullptr, [&](const Notification&) {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
    });
    std::thread t([&] { center.postNotificationName(kChanged); });
    // Spin until the callback has begun, so the removal overlaps it.
    while (!started)
        std::this_thread::yield();
    center.removeObserver(&owner);
    // Once removal returns the owner may go away: its callback must be done.
    EXPECT_TRUE(finished);
    t.join();
}

TEST(NotificationQueue, ChangesOfOneObjectInOnePassCoalesce) {
    NotificationCenter center;
    NotificationQueue queue(center);
    int a = 0;
    Recorder r;
    center.addObserver(&r, kChanged, nullptr, r.callback());

    // Same name and same sender three times: the default mask merges them into one.
    for (int i = 0; i < 3; ++i)
        queue.enqueueNotification(Notification(kChanged, &a, {{QStringLiteral("i"), i}}),
                                  NotificationQueue::PostASAP);
    // Nothing is delivered before the event loop turns.
    EXPECT_EQ(r.count(), 0);
    pass();
    ASSERT_EQ(r.count(), 1);
    EXPECT_EQ(r.received[0].object(), &a);
    // The latest one is the one kept.
    EXPECT_EQ(r.received[0].userInfo().value(QStringLiteral("i")).toInt(), 2);

    // A second pass finds nothing left.
    pass();
    EXPECT_EQ(r.count(), 1);
}

TEST(NotificationQueue, CoalescingFollowsTheMask) {
    struct Case {
        const char* what;
        NotificationQueue::CoalesceMask mask;
        int expected;
    };
    // Posted per case: X from a, X from b, Y from a, X from a (the default mask: 3).
    const Case cases[] = {
        {"name only", NotificationQueue::CoalescingOnName, 2},
        {"sender only", NotificationQueue::CoalescingOnSender, 2},
        {"none", NotificationQueue::NoCoalescing, 4},
    };
    // Name only: every X merges into one, plus Y, giving 2. Sender only: all three from a merge,
    // plus b, giving 2. None: all 4 arrive.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NotificationCenter center;
        NotificationQueue queue(center);
        int a = 0, b = 0;
        Recorder r;
        // An empty name with a null sender matches every post.
        center.addObserver(&r, QString(), nullptr, r.callback());
        queue.enqueueNotification(Notification(kChanged, &a), NotificationQueue::PostASAP, c.mask);
        queue.enqueueNotification(Notification(kChanged, &b), NotificationQueue::PostASAP, c.mask);
        queue.enqueueNotification(Notification(kOther, &a), NotificationQueue::PostASAP, c.mask);
        queue.enqueueNotification(Notification(kChanged, &a), NotificationQueue::PostASAP, c.mask);
        pass();
        EXPECT_EQ(r.count(), c.expected);
    }
}

TEST(NotificationQueue, TwoSendersGiveTwoAndNamesStaySeparate) {
    NotificationCenter center;
    NotificationQueue queue(center);
    int a = 0, b = 0;
    Recorder r;
    center.addObserver(&r, QString(), nullptr, r.callback());
    queue.enqueueNotification(Notification(kChanged, &a), NotificationQueue::PostASAP);
    queue.enqueueNotification(Notification(kChanged, &b), NotificationQueue::PostASAP);
    queue.enqueueNotification(Notification(kOther, &a), NotificationQueue::PostASAP);
    queue.enqueueNotification(Notification(kChanged, &a), NotificationQueue::PostASAP);
    pass();
    // The two kChanged from a merge, leaving 3.
    ASSERT_EQ(r.count(), 3);
    // In order of enqueuing, a coalesced one taking the place of the last.
    EXPECT_EQ(r.received[0].object(), &b);
    EXPECT_EQ(r.received[1].name(), kOther);
    EXPECT_EQ(r.received[2].object(), &a);
    EXPECT_EQ(r.received[2].name(), kChanged);
}

TEST(NotificationQueue, PostNowDeliversAtOnceAndReplacesQueuedOnes) {
    NotificationCenter center;
    NotificationQueue queue(center);
    int a = 0;
    Recorder r;
    center.addObserver(&r, kChanged, nullptr, r.callback());
    queue.enqueueNotification(Notification(kChanged, &a), NotificationQueue::PostASAP);
    queue.enqueueNotification(Notification(kChanged, &a), NotificationQueue::PostWhenIdle);
    // PostNow delivers at once and drops the queued PostASAP and PostWhenIdle notifications that
    // match it. The wait shows none of them come later.
    queue.enqueueNotification(Notification(kChanged, &a), NotificationQueue::PostNow);
    EXPECT_EQ(r.count(), 1);
    QTest::qWait(50);
    EXPECT_EQ(r.count(), 1);
}

TEST(NotificationQueue, WhenIdlePostsAfterAsSoonAsPossible) {
    NotificationCenter center;
    NotificationQueue queue(center);
    int a = 0, b = 0;
    Recorder r;
    center.addObserver(&r, QString(), nullptr, r.callback());
    // The two idle notifications merge; the PostASAP one is posted first even though it was queued
    // last.
    queue.enqueueNotification(Notification(kOther, &a), NotificationQueue::PostWhenIdle);
    queue.enqueueNotification(Notification(kOther, &a), NotificationQueue::PostWhenIdle);
    queue.enqueueNotification(Notification(kChanged, &b), NotificationQueue::PostASAP);
    EXPECT_EQ(r.count(), 0);
    ASSERT_TRUE(waitFor([&] { return r.count() == 2; }));
    EXPECT_EQ(r.received[0].name(), kChanged);
    EXPECT_EQ(r.received[1].name(), kOther);
    // No late copy of the idle notification follows.
    QTest::qWait(20);
    EXPECT_EQ(r.count(), 2);
}

TEST(NotificationQueue, WhenIdleWaitsForAsSoonAsPossibleOnesEnqueuedWhilePosting) {
    NotificationCenter center;
    NotificationQueue queue(center);
    QStringList order;
    // While kChanged is delivered, a new PostASAP notification is queued; the idle one must still
    // wait for it.
    center.addObserver(&order, QString(), nullptr, [&](const Notification& n) {
        order << n.name();
        if (n.name() == kChanged)
            queue.enqueueNotification(Notification(kOther), NotificationQueue::PostASAP);
    });
    const QString idle = QStringLiteral("idle");
    queue.enqueueNotification(Notification(idle), NotificationQueue::PostWhenIdle);
    queue.enqueueNotification(Notification(kChanged), NotificationQueue::PostASAP);
    ASSERT_TRUE(waitFor([&] { return order.size() == 3; }));
    EXPECT_EQ(order, QStringList({kChanged, kOther, idle}));
}

TEST(NotificationQueue, DequeueRemovesMatchingNotificationsOfBothStyles) {
    NotificationCenter center;
    NotificationQueue queue(center);
    int a = 0, b = 0;
    Recorder r;
    center.addObserver(&r, QString(), nullptr, r.callback());
    queue.enqueueNotification(Notification(kChanged, &a), NotificationQueue::PostASAP);
    queue.enqueueNotification(Notification(kOther, &a), NotificationQueue::PostWhenIdle);
    queue.enqueueNotification(Notification(kChanged, &b), NotificationQueue::PostASAP);
    // Matching on sender alone with an empty name removes a's notifications, both the PostASAP one
    // and the idle one; b's remains.
    queue.dequeueNotificationsMatching(Notification(QString(), &a),
                                       NotificationQueue::CoalescingOnSender);
    QTest::qWait(50);
    ASSERT_EQ(r.count(), 1);
    EXPECT_EQ(r.received[0].object(), &b);
}

TEST(NotificationQueue, ObserverMayDequeueWhatFollowsAndEnqueueForTheNextPass) {
    NotificationCenter center;
    NotificationQueue queue(center);
    int a = 0, b = 0;
    int changed = 0, other = 0;
    center.addObserver(&changed, kChanged, nullptr, [&](const Notification&) {
        ++changed;
        // Drops the kOther from b that was queued behind this one in the same pass, so other stays
        // 0.
        queue.dequeueNotificationsMatching(Notification(kOther, &b),
                                           NotificationQueue::CoalescingOnName);
        // Re-enqueuing from an observer must wait for the next pass, not loop.
        queue.enqueueNotification(Notification(kChanged, &a), NotificationQueue::PostASAP);
    });
    center.addObserver(&other, kOther, nullptr, [&](const Notification&) { ++other; });
    queue.enqueueNotification(Notification(kChanged, &a), NotificationQueue::PostASAP);
    queue.enqueueNotification(Notification(kOther, &b), NotificationQueue::PostASAP);
    pass();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(other, 0);
    // The notification re-queued during the first pass arrives on the second.
    pass();
    EXPECT_EQ(changed, 2);
    center.removeObserver(&changed);
    // The one re-queued during the second pass is posted on this pass, but no observer is left for
    // it.
    pass();
    EXPECT_EQ(changed, 2);
}

TEST(NotificationQueue, KeepsASharedSenderAliveUntilPosted) {
    NotificationCenter center;
    NotificationQueue queue(center);
    // A shared sender: the queue holds a reference to it until it is posted.
    auto object = std::make_shared<int>(5);
    const void* address = object.get();
    std::weak_ptr<int> watch = object;
    Recorder r;
    center.addObserver(&r, kChanged, address, r.callback());
    queue.enqueueNotification(Notification(kChanged, object), NotificationQueue::PostASAP);
    object.reset();
    // Only the queue's reference keeps the sender alive now.
    EXPECT_FALSE(watch.expired());
    pass();
    ASSERT_EQ(r.count(), 1);
    // object() gives the raw address, which matches the sender-filtered observer.
    EXPECT_EQ(r.received[0].object(), address);
    // The recorded copy may still hold the sender, so it is cleared before the expiry check.
    r.received.clear();
    EXPECT_TRUE(watch.expired());
}

TEST(NotificationQueue, DestroyedQObjectSenderIsNotPassedOn) {
    NotificationCenter center;
    NotificationQueue queue(center);
    auto* sender = new QObject;
    const void* address = sender;
    Recorder bySender, any;
    center.addObserver(&bySender, kChanged, address, bySender.callback());
    center.addObserver(&any, kChanged, nullptr, any.callback());
    queue.enqueueNotification(Notification(kChanged, sender), NotificationQueue::PostASAP);
    // The sender is destroyed before the pass, so it is posted as a null object. The observer
    // filtered on that sender therefore misses it.
    delete sender;
    pass();
    EXPECT_EQ(bySender.count(), 0);
    ASSERT_EQ(any.count(), 1);
    EXPECT_EQ(any.received[0].object(), nullptr);
}

TEST(NotificationQueue, EnqueuedOnAWorkerPostsOnTheMainThread) {
    NotificationCenter center;
    NotificationQueue queue(center);
    std::vector<QThread*> threads;
    center.addObserver(&threads, QString(), nullptr,
                       [&](const Notification&) { threads.push_back(QThread::currentThread()); });
    // Notifications are queued from a plain std::thread and must be posted on the application's
    // thread.
    std::thread t([&] {
        queue.enqueueNotification(Notification(kChanged), NotificationQueue::PostASAP);
        queue.enqueueNotification(Notification(kOther), NotificationQueue::PostWhenIdle);
    });
    t.join();
    ASSERT_TRUE(waitFor([&] { return threads.size() == 2; }));
    EXPECT_EQ(threads[0], QCoreApplication::instance()->thread());
    EXPECT_EQ(threads[1], QCoreApplication::instance()->thread());
}

TEST(NotificationQueue, DefaultQueuePostsToDefaultCenter) {
    int a = 0;
    Recorder r;
    // The default centre is shared by the whole process, hence the removal at the end.
    NotificationCenter::defaultCenter().addObserver(&r, kChanged, &a, r.callback());
    // The three posts merge into one on the default queue.
    for (int i = 0; i < 3; ++i)
        NotificationQueue::defaultQueue().enqueueNotification(Notification(kChanged, &a),
                                                              NotificationQueue::PostASAP);
    pass();
    EXPECT_EQ(r.count(), 1);
    NotificationCenter::defaultCenter().removeObserver(&r);
}
