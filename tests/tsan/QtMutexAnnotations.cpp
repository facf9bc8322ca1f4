// ThreadSanitizer build only. QRecursiveMutex locks and unlocks inside libQt6Core, which is
// not instrumented, so TSan never sees that lock taken and reports every access it guards as
// a race. These definitions take the place of Qt's for the test executable: each calls Qt's
// own function and tells TSan about the lock around it, as Qt's inline QMutex code does.
#include <QMutex>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdlib>

namespace {

template <typename Function>
Function QtCore(const char* symbol)
{
    void* address = ::dlsym(RTLD_NEXT, symbol);
    if (!address)
        std::abort();
    return reinterpret_cast<Function>(address);
}

} // namespace

bool QRecursiveMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    using TryLock = bool (*)(QRecursiveMutex*, int);
    static const TryLock qtTryLock = QtCore<TryLock>("_ZN15QRecursiveMutex7tryLockEi");
    unsigned flags = __tsan_mutex_write_reentrant | (timeout == 0 ? __tsan_mutex_try_lock : 0u);
    __tsan_mutex_pre_lock(this, flags);
    const bool locked = qtTryLock(this, timeout);
    if (!locked)
        flags |= __tsan_mutex_try_lock | __tsan_mutex_try_lock_failed;
    __tsan_mutex_post_lock(this, flags, 0);
    return locked;
}

void QRecursiveMutex::unlock() noexcept
{
    using Unlock = void (*)(QRecursiveMutex*);
    static const Unlock qtUnlock = QtCore<Unlock>("_ZN15QRecursiveMutex6unlockEv");
    __tsan_mutex_pre_unlock(this, 0);
    qtUnlock(this);
    __tsan_mutex_post_unlock(this, 0);
}
