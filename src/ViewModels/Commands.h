#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace Velmora::ViewModels {

// A command as the views see it: Execute() and whether it can execute now.
class Command : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("View-models create their commands.")
    Q_PROPERTY(bool CanExecute READ CanExecute NOTIFY CanExecuteChanged)
public:
    using QObject::QObject;
    virtual bool CanExecute() const = 0;
    Q_INVOKABLE virtual void Execute() = 0;

Q_SIGNALS:
    void CanExecuteChanged();
};

// Runs a function synchronously on the calling thread; always executable unless told otherwise.
// The base is spelled in full: Qt 6.4's QML type registrar loses an unqualified one.
class RelayCommand : public Velmora::ViewModels::Command
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("View-models create their commands.")
public:
    explicit RelayCommand(std::function<void()> execute, std::function<bool()> canExecute = {},
                          QObject* parent = nullptr);
    bool CanExecute() const override;
    Q_INVOKABLE void Execute() override;
    void NotifyCanExecuteChanged();

private:
    std::function<void()> _execute;
    std::function<bool()> _canExecute;
};

// Runs a coroutine; refuses a second run of itself while one is in flight.
// The function must not itself be a capturing coroutine lambda: let it call a member
// coroutine and return its task, so nothing of the lambda is used after the first wait.
// The base is spelled in full: Qt 6.4's QML type registrar loses an unqualified one.
class AsyncRelayCommand : public Velmora::ViewModels::Command
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("View-models create their commands.")
    Q_PROPERTY(bool IsRunning READ IsRunning NOTIFY IsRunningChanged)
public:
    explicit AsyncRelayCommand(std::function<QCoro::Task<>()> execute, QObject* parent = nullptr);
    ~AsyncRelayCommand() override;

    bool CanExecute() const override;
    bool IsRunning() const;
    Q_INVOKABLE void Execute() override;
    // Starts a run like Execute() and completes when that run ends; when a run is already in
    // flight it starts nothing and completes at once.
    QCoro::Task<> ExecuteAsync();

Q_SIGNALS:
    void IsRunningChanged();

private:
    QCoro::Task<> Run();
    void SetRunning(bool running);

    std::function<QCoro::Task<>()> _execute;
    bool _isRunning = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace Velmora::ViewModels
