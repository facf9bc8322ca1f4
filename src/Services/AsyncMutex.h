#pragma once

// QCoro brings <coroutine> in a form that moc can parse.
#include <QCoro/QCoroTask>

#include <deque>
#include <memory>

namespace Velmora::Services {

// A first-in first-out lock for coroutines of one thread (the thread of the event loop).
//
//     auto guard = co_await mutex.lockAsync();   // waits its turn without blocking the thread
//     ...                                         // exclusive until guard is destroyed or unlock()ed
//
// Copies of an AsyncMutex are handles to the same lock. The lock's state is shared with
// every guard and waiter, so a guard or a waiter that outlives the last handle stays valid.
// Releasing hands the lock straight to the front waiter (nobody can barge in between); that
// waiter is resumed from the event loop, never inside the releasing code. Not re-entrant:
// awaiting the lock while holding it waits forever.
class AsyncMutex
{
    struct State;

public:
    // Ownership of the lock; move-only. Destroying or unlock()ing it releases the lock.
    class Guard
    {
    public:
        Guard() = default;
        Guard(Guard&& other) noexcept;
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();

        bool ownsLock() const { return static_cast<bool>(_state); }
        void unlock();

    private:
        friend class AsyncMutex;
        explicit Guard(std::shared_ptr<State> state) : _state(std::move(state)) {}
        std::shared_ptr<State> _state;
    };

    class LockAwaiter
    {
    public:
        explicit LockAwaiter(std::shared_ptr<State> state) : _state(std::move(state)) {}

        bool await_ready();
        void await_suspend(std::coroutine_handle<> handle);
        Guard await_resume();

    private:
        std::shared_ptr<State> _state;
    };

    AsyncMutex();

    // Awaitable that completes with a Guard once this caller holds the lock.
    LockAwaiter lockAsync() const;
    // Takes the lock at once when it is free; otherwise returns a Guard that owns nothing.
    Guard tryLock() const;

    bool isLocked() const;
    int waiterCount() const;

private:
    struct State
    {
        bool locked = false;
        std::deque<std::coroutine_handle<>> waiters;
        void release();
    };

    std::shared_ptr<State> _state;
};

} // namespace Velmora::Services
