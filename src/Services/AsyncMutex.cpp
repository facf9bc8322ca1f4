/*
 * Implements the coroutine lock on a shared State, which holds a taken flag and a queue of
 * suspended handles. The awaiter takes a free lock without suspending and otherwise queues its
 * coroutine. The Guard it yields calls State::release, which either clears the flag or passes
 * ownership to the oldest waiter.
 */
#include "Services/AsyncMutex.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace Velmora::Services {

AsyncMutex::AsyncMutex() : _state(std::make_shared<State>()) {}

AsyncMutex::LockAwaiter AsyncMutex::lockAsync() const { return LockAwaiter(_state); }

AsyncMutex::Guard AsyncMutex::tryLock() const
{
    // tryLock never queues. A taken lock yields an empty Guard, and destroying that Guard releases
    // nothing.
    if (_state->locked)
        return Guard();
    _state->locked = true;
    return Guard(_state);
}

bool AsyncMutex::isLocked() const { return _state->locked; }

int AsyncMutex::waiterCount() const { return static_cast<int>(_state->waiters.size()); }

void AsyncMutex::State::release()
{
    if (waiters.empty()) {
        locked = false;
        return;
    }
    // Hand over: the lock stays taken and now belongs to the front waiter.
    const std::coroutine_handle<> next = waiters.front();
    waiters.pop_front();
    // The resume is posted through the application object, so the waiter runs after the releasing
    // code has returned. With no application object, the waiter resumes inside release.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [next] { next.resume(); }, Qt::QueuedConnection);
    else
        next.resume();
}

bool AsyncMutex::LockAwaiter::await_ready()
{
    if (_state->locked)
        return false;
    _state->locked = true;
    return true;
}

void AsyncMutex::LockAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    _state->waiters.push_back(handle);
}

// This runs both when await_ready took the lock and when release handed it over. In either case
// locked is already true.
AsyncMutex::Guard AsyncMutex::LockAwaiter::await_resume() { return Guard(_state); }

AsyncMutex::Guard::Guard(Guard&& other) noexcept : _state(std::move(other._state)) {}

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept
{
    if (this != &other) {
        unlock();
        _state = std::move(other._state);
    }
    return *this;
}

AsyncMutex::Guard::~Guard() { unlock(); }

void AsyncMutex::Guard::unlock()
{
    if (!_state)
        return;
    // _state is emptied before release runs, so a later unlock, or the destructor after an unlock,
    // finds nothing to release.
    auto state = std::move(_state);
    _state.reset();
    state->release();
}

} // namespace Velmora::Services
