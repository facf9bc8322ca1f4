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
    auto guard = co_await mutex.LockAsync();
    events->push_back(QStringLiteral("in %1").arg(id));
    if (holdMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(holdMs));
    events->push_back(QStringLiteral("out %1").arg(id));
}

QCoro::Task<> Acquire(AsyncMutex mutex, std::shared_ptr<AsyncMutex::Guard> out)
{
    *out = co_await mutex.LockAsync();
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
    QTest::newRow("holders that do not wait") << 0;
}

void TestAsyncMutex::waitersGetInOneAtATimeInArrivalOrder()
{
    QFETCH(int, holdMs);
    AsyncMutex mutex;
    auto events = std::make_shared<std::vector<QString>>();
    for (int id = 0; id < 4; ++id)
        Worker(mutex, id, holdMs, events);
    QTRY_COMPARE(events->size(), size_t(8));
    const std::vector<QString> expected{"in 0", "out 0", "in 1", "out 1", "in 2", "out 2", "in 3", "out 3"};
    QCOMPARE(*events, expected);
    QVERIFY(!mutex.IsLocked());
    QCOMPARE(mutex.WaiterCount(), 0);
}

void TestAsyncMutex::releaseHandsOverWithoutBarging()
{
    AsyncMutex mutex;
    auto held = mutex.TryLock();
    QVERIFY(held.OwnsLock());
    QVERIFY(!mutex.TryLock().OwnsLock());

    auto waiter = std::make_shared<AsyncMutex::Guard>();
    Acquire(mutex, waiter);
    QCOMPARE(mutex.WaiterCount(), 1);

    held.Unlock();
    // The lock now belongs to the waiter, even before it has run: nobody can slip in.
    QVERIFY(mutex.IsLocked());
    QCOMPARE(mutex.WaiterCount(), 0);
    QVERIFY(!mutex.TryLock().OwnsLock());
    QVERIFY(!waiter->OwnsLock());
    QTRY_VERIFY(waiter->OwnsLock());

    waiter->Unlock();
    QVERIFY(!mutex.IsLocked());
    QVERIFY(mutex.TryLock().OwnsLock()); // a temporary: taken and released at once
    QVERIFY(!mutex.IsLocked());
}

void TestAsyncMutex::guardMovesAndUnlocksOnce()
{
    AsyncMutex mutex;
    AsyncMutex::Guard first = mutex.TryLock();
    AsyncMutex::Guard second = std::move(first);
    QVERIFY(!first.OwnsLock());
    QVERIFY(second.OwnsLock());
    first.Unlock(); // owns nothing: no effect
    QVERIFY(mutex.IsLocked());

    AsyncMutex other;
    AsyncMutex::Guard third = other.TryLock();
    third = std::move(second); // releases other's lock, takes over mutex's
    QVERIFY(!other.IsLocked());
    QVERIFY(mutex.IsLocked());
    third.Unlock();
    third.Unlock();
    QVERIFY(!mutex.IsLocked());
}

void TestAsyncMutex::waitersOutliveTheMutexHandle()
{
    auto events = std::make_shared<std::vector<QString>>();
    {
        AsyncMutex mutex;
        Worker(mutex, 0, 30, events);
        Worker(mutex, 1, 0, events);
    }
    QTRY_COMPARE(events->size(), size_t(4));
    QCOMPARE(events->back(), QStringLiteral("out 1"));
}

QTEST_GUILESS_MAIN(TestAsyncMutex)
#include "tst_AsyncMutex.moc"
