#pragma once

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>


namespace Velmora::ViewModels {
class ChartWindowViewModel;
}

namespace Velmora::Views {

// The chart window's answer to the view-model's export path request: a save dialog owned by the
// window. The window subscribes once it is built and unsubscribes when it closes; an export whose
// dialog is still open then gets "no path", so it ends as cancelled instead of waiting for ever.
// QFileDialog is used because it asks before replacing a file, natively or not, which the
// Qt Quick dialog of Qt 6.4 does not.
class ChartExportDialog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    // The window that owns the dialog.
    Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool isSubscribed READ isSubscribed NOTIFY isSubscribedChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
public:
    explicit ChartExportDialog(QObject* parent = nullptr);
    ~ChartExportDialog() override;

    QObject* viewModel() const;
    void setViewModel(QObject* viewModel);
    QWindow* window() const { return _window; }
    void setWindow(QWindow* window);
    bool isSubscribed() const { return _token != 0; }
    bool isOpen() const;

    // Lends the handler to the view-model (once; a second call does nothing).
    Q_INVOKABLE void subscribe();
    // Takes it back and closes an open dialog, whose export then gets no path.
    Q_INVOKABLE void unsubscribe();

    // The open dialog, or null.
    QFileDialog* dialog() const { return _dialog; }

    static QString title();
    static QStringList nameFilters();

Q_SIGNALS:
    void viewModelChanged();
    void windowChanged();
    void isSubscribedChanged();
    void isOpenChanged();

private:
    struct Pending;
    struct Channel;
    struct AnswerAwaiter;
    static QCoro::Task<QString> ask(std::shared_ptr<Channel> channel, QString suggestedFileName);
    void open(const std::shared_ptr<Pending>& pending, const QString& suggestedFileName);
    void closeDialog();

    QPointer<ViewModels::ChartWindowViewModel> _viewModel;
    QPointer<QWindow> _window;
    int _token = 0;
    std::shared_ptr<Channel> _channel;
    QPointer<QFileDialog> _dialog;
};

} // namespace Velmora::Views
