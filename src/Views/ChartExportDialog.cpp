#include "Views/ChartExportDialog.h"

#include "ViewModels/ChartWindowViewModel.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QUrl>
#include <QWindow>

#include <coroutine>

namespace Velmora::Views {

using ViewModels::ChartWindowViewModel;

// One question to the user: answered once, with a path or with none.
struct ChartExportDialog::Pending
{
    bool done = false;
    QString path;
    std::coroutine_handle<> waiter;

    void complete(QString answer)
    {
        if (done)
            return;
        done = true;
        path = std::move(answer);
        if (const std::coroutine_handle<> h = std::exchange(waiter, {})) {
            // Resumed from the event loop, not from inside the dialog's or the window's handlers.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
        }
    }
};

// What the subscribed handler holds: it may outlive the dialog object.
struct ChartExportDialog::Channel
{
    QPointer<ChartExportDialog> owner;
    std::shared_ptr<Pending> pending;
};

struct ChartExportDialog::AnswerAwaiter
{
    Pending* pending; // kept alive by the waiting coroutine
    bool await_ready() const noexcept { return pending->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { pending->waiter = h; }
    void await_resume() const noexcept {}
};

ChartExportDialog::ChartExportDialog(QObject* parent)
    : QObject(parent)
    , _channel(std::make_shared<Channel>())
{
    _channel->owner = this;
}

ChartExportDialog::~ChartExportDialog()
{
    unsubscribe();
}

QObject* ChartExportDialog::viewModel() const
{
    return _viewModel.data();
}

void ChartExportDialog::setViewModel(QObject* viewModel)
{
    auto* vm = qobject_cast<ChartWindowViewModel*>(viewModel);
    if (vm == _viewModel)
        return;
    // A handler lent to the old view-model goes back first.
    const bool wasSubscribed = isSubscribed();
    unsubscribe();
    _viewModel = vm;
    Q_EMIT viewModelChanged();
    if (wasSubscribed)
        subscribe();
}

void ChartExportDialog::setWindow(QWindow* window)
{
    if (window == _window)
        return;
    _window = window;
    Q_EMIT windowChanged();
}

bool ChartExportDialog::isOpen() const
{
    return _dialog != nullptr;
}

QString ChartExportDialog::title()
{
    return u"导出CSV文件"_qs;
}

QStringList ChartExportDialog::nameFilters()
{
    return {u"CSV文件 (*.csv)"_qs, u"所有文件 (*.*)"_qs};
}

void ChartExportDialog::subscribe()
{
    if (!_viewModel || isSubscribed())
        return;
    _token = _viewModel->SubscribeExportFileRequested(
        [channel = _channel](QString suggestedFileName) { return ask(channel, std::move(suggestedFileName)); });
    Q_EMIT isSubscribedChanged();
}

void ChartExportDialog::unsubscribe()
{
    closeDialog();
    if (!isSubscribed())
        return;
    if (_viewModel)
        _viewModel->UnsubscribeExportFileRequested(_token);
    _token = 0;
    Q_EMIT isSubscribedChanged();
}

QCoro::Task<QString> ChartExportDialog::ask(std::shared_ptr<Channel> channel, QString suggestedFileName)
{
    if (!channel->owner)
        co_return QString();
    auto pending = std::make_shared<Pending>();
    channel->owner->open(pending, suggestedFileName);
    // A named awaiter: g++ 12 may destroy a temporary one twice across the suspension.
    AnswerAwaiter awaiter{pending.get()};
    co_await awaiter;
    co_return QString(pending->path);
}

void ChartExportDialog::open(const std::shared_ptr<Pending>& pending, const QString& suggestedFileName)
{
    // One dialog at a time; an older question gets no path.
    closeDialog();
    _channel->pending = pending;

    auto* dialog = new QFileDialog(nullptr, title());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(u"csv"_qs);
    dialog->setNameFilters(nameFilters());
    dialog->selectNameFilter(nameFilters().constFirst());
    dialog->selectFile(suggestedFileName);
    // Owned by the chart window: kept above it and modal to it, native dialog or not.
    dialog->winId();
    if (QWindow* handle = dialog->windowHandle(); handle && _window)
        handle->setTransientParent(_window);

    connect(dialog, &QFileDialog::finished, this, [this, dialog, pending](int result) {
        QString path;
        if (result == QDialog::Accepted) {
            const QList<QUrl> urls = dialog->selectedUrls();
            if (!urls.isEmpty())
                path = urls.constFirst().toLocalFile();
        }
        pending->complete(path);
        if (_dialog == dialog) {
            _dialog = nullptr;
            Q_EMIT isOpenChanged();
        }
        dialog->deleteLater();
    });
    _dialog = dialog;
    Q_EMIT isOpenChanged();
    dialog->open();
}

void ChartExportDialog::closeDialog()
{
    if (QFileDialog* dialog = _dialog) {
        _dialog = nullptr;
        dialog->disconnect(this);
        dialog->hide();
        dialog->deleteLater();
        Q_EMIT isOpenChanged();
    }
    if (std::shared_ptr<Pending> pending = std::exchange(_channel->pending, {}))
        pending->complete(QString());
}

} // namespace Velmora::Views
