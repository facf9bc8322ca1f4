/*
 * Implements the two command kinds. RelayCommand calls its function synchronously, gated by an
 * optional predicate. AsyncRelayCommand sets a running flag before starting its coroutine, which
 * blocks a second start and disables CanExecute. Run clears the flag when the coroutine ends or
 * throws, unless the command was destroyed meanwhile; a shared alive flag tells it which.
 */
#include "ViewModels/Commands.h"

#include <QDebug>

#include <exception>

namespace Velmora::ViewModels {

RelayCommand::RelayCommand(std::function<void()> execute, std::function<bool()> canExecute, QObject* parent)
    : Command(parent)
    , _execute(std::move(execute))
    , _canExecute(std::move(canExecute))
{
}

bool RelayCommand::CanExecute() const
{
    // An empty predicate means the command can always execute.
    return !_canExecute || _canExecute();
}

void RelayCommand::Execute()
{
    if (CanExecute() && _execute)
        _execute();
}

void RelayCommand::NotifyCanExecuteChanged()
{
    Q_EMIT CanExecuteChanged();
}

AsyncRelayCommand::AsyncRelayCommand(std::function<QCoro::Task<>()> execute, QObject* parent)
    : Command(parent)
    , _execute(std::move(execute))
{
}

AsyncRelayCommand::~AsyncRelayCommand()
{
    // A run still in flight finishes on its own; it must not touch this object afterwards.
    *_alive = false;
}

bool AsyncRelayCommand::CanExecute() const
{
    return !_isRunning;
}

bool AsyncRelayCommand::IsRunning() const
{
    return _isRunning;
}

void AsyncRelayCommand::Execute()
{
    if (_isRunning || !_execute)
        return;
    SetRunning(true);
    // The task starts at once; dropping it does not cancel the run, which ends by itself.
    Run();
}

QCoro::Task<> AsyncRelayCommand::ExecuteAsync()
{
    if (_isRunning || !_execute)
        co_return;
    SetRunning(true);
    co_await Run();
}

QCoro::Task<> AsyncRelayCommand::Run()
{
    // This copy keeps the flag alive after the command is gone, so the check after the wait still
    // reads valid memory.
    const std::shared_ptr<bool> alive = _alive;
    try {
        co_await _execute();
    } catch (const std::exception& e) {
        qWarning("Command failed: %s", e.what());
    } catch (...) {
        qWarning("Command failed with an unknown error");
    }
    if (*alive)
        SetRunning(false);
}

void AsyncRelayCommand::SetRunning(bool running)
{
    // Both signals fire only on a real change.
    if (_isRunning == running)
        return;
    _isRunning = running;
    Q_EMIT IsRunningChanged();
    Q_EMIT CanExecuteChanged();
}

} // namespace Velmora::ViewModels
