/*
 * Tests a lock for QCoro coroutines in which waiters get the lock one at a time, in the order they
 * asked for it. Release hands the lock straight to the next waiter, so no tryLock can take it in
 * between. The Guard from tryLock or lockAsync moves its hold, and unlocking it releases the lock
 * at most once. Worker and Acquire take the mutex by value, and the test's copy then sees their
 * waiters, so copies share one lock that outlives the test's own handle.
 */
#include "Services/AsyncMutex.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QtTest>

#include <chrono>
#include <memory>
#include <vector>

using Velmora::Services::AsyncMutex;
using namespace std::chrono_literals;

namespace {

// Takes the lock, notes when it got in and out, holds it for holdMs.
QCoro::Task<> Worker(AsyncMutex mutex, int id, int holdMs, std::shared_ptr<std::vector<QString>> events)
{
    // The guard lives until the coroutine ends, so "out" is recorded before the lock passes on.
    auto guard = co_await mutex.lockAsync();
    events->push_back(QStringLiteral("in %1").arg(id));
    if (holdMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(holdMs));
    events->push_back(QStringLiteral("out %1").arg(id));
}

// The guard goes into a shared pointer, so the test can watch ownsLock change after this coroutine
// resumes and can unlock it itself.
QCoro::Task<> Acquire(AsyncMutex mutex, std::shared_ptr<AsyncMutex::Guard> out)
{
    *out = co_await mutex.lockAsync();
}

} // namespace

class TestAsyncMutex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void waitersGetInOneAtATimeInArrivalOrder_data();
    void waitersGetInOneAtATimeInArrivalOrder();
    void releaseHandsOverWithoutBarging();
    void guardMovesAndUnlocksOnce();
    void waitersOutliveTheMutexHandle();
};

void TestAsyncMutex::waitersGetInOneAtATimeInArrivalOrder_data()
{
    QTest::addColumn<int>("holdMs");
    QTest::newRow("holders that wait") << 20;
    // With no hold, nothing suspends between "in" and "out", so the order can only come from the
    // queue.
    QTest::newRow("holders that do not wait") << 0;
}

void TestAsyncMutex::waitersGetInOneAtATimeInArrivalOrder()
{
    QFETCH(int, holdMs);
    AsyncMutex mutex;
    auto events = std::make_shared<std::vector<QString>>();
    // The tasks are not awaited. QTRY_COMPARE spins the event loop until all eight events are in.
    for (int id = 0; id < 4; ++id)
        Worker(mutex, id, holdMs, events);
    QTRY_COMPARE(events->size(), size_t(8));
    const std::vector<QString> expected{"in 0", "out 0", "in 1", "out 1", "in 2", "out 2", "in 3", "out 3"};
    QCOMPARE(*events, expected);
    QVERIFY(!mutex.isLocked());
    QCOMPARE(mutex.waiterCount(), 0);
}

void TestAsyncMutex::releaseHandsOverWithoutBarging()
{
    AsyncMutex mutex;
    auto held = mutex.tryLock();
    QVERIFY(held.ownsLock());
    // A failed tryLock returns a Guard that owns nothing.
    QVERIFY(!mutex.tryLock().ownsLock());

    auto waiter = std::make_shared<AsyncMutex::Guard>();
    Acquire(mutex, waiter);
    // One waiter shows that Acquire is suspended on the held lock.
    QCOMPARE(mutex.waiterCount(), 1);

    held.unlock();
    // The lock now belongs to the waiter, even before it has run: nobody can slip in.
    QVERIFY(mutex.isLocked());
    QCOMPARE(mutex.waiterCount(), 0);
    QVERIFY(!mutex.tryLock().ownsLock());
    QVERIFY(!waiter->ownsLock());
    // The waiter's coroutine resumes later from the event loop, so this needs QTRY.
    QTRY_VERIFY(waiter->ownsLock());

    waiter->unlock();
    QVERIFY(!mutex.isLocked());
    QVERIFY(mutex.tryLock().ownsLock()); // a temporary: taken and released at once
    QVERIFY(!mutex.isLocked());
}

void TestAsyncMutex::guardMovesAndUnlocksOnce()
{
    AsyncMutex mutex;
    AsyncMutex::Guard first = mutex.tryLock();
    AsyncMutex::Guard second = std::move(first);
    QVERIFY(!first.ownsLock());
    QVERIFY(second.ownsLock());
    first.unlock(); // owns nothing: no effect
    QVERIFY(mutex.isLocked());

    AsyncMutex other;
    AsyncMutex::Guard third = other.tryLock();
    third = std::move(second); // releases other's lock, takes over mutex's
    QVERIFY(!other.isLocked());
    QVERIFY(mutex.isLocked());
    third.unlock();
    // A second unlock of a released guard has no effect.
    third.unlock();
    QVERIFY(!mutex.isLocked());
}

void TestAsyncMutex::waitersOutliveTheMutexHandle()
{
    auto events = std::make_shared<std::vector<QString>>();
    {
        AsyncMutex mutex;
        // Worker 0 holds the lock for 30 ms, so worker 1 is still queued when the block ends and
        // the test's copy is destroyed.
        Worker(mutex, 0, 30, events);
        Worker(mutex, 1, 0, events);
    }
    QTRY_COMPARE(events->size(), size_t(4));
    // "out 1" comes last, so worker 1 got the lock after the test's handle was gone.
    QCOMPARE(events->back(), QStringLiteral("out 1"));
}

QTEST_GUILESS_MAIN(TestAsyncMutex)
#include "tst_AsyncMutex.moc"
