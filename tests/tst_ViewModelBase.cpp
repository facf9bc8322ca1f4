/*
 * Tests the observable-property setters of ViewModelBase and the command classes. Probe declares
 * one string, double, int and hooked bool property through the VELMORA_OBSERVABLE macros. The
 * tests set these through the meta-object and spy on PropertyChanged to see when a set counts as a
 * change. Other tests record the order of the changing signal, the hook and the changed signal.
 * RelayCommand is checked against its predicate, and AsyncRelayCommand is checked for refusing a
 * second run, finishing after deletion and logging errors.
 */
#include "ViewModels/Commands.h"
#include "ViewModels/ViewModelBase.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace Velmora::ViewModels;
using namespace std::chrono_literals;

namespace {

// A small view-model with one property of each kind the setter rule distinguishes.
class Probe : public ViewModelBase
{
    Q_OBJECT
    VELMORA_OBSERVABLE(QString, Text, _text)
    VELMORA_OBSERVABLE(double, Number, _number)
    VELMORA_OBSERVABLE(int, Count, _count)
    VELMORA_OBSERVABLE_HOOKED(bool, Flag, _flag)
public:
    // Filled in call order by the hook and by the test's connected lambdas, so a test can compare
    // the exact sequence.
    QStringList events;
    // Lets a test run its own code inside the hook, for example to set the property again.
    std::function<void(bool)> onFlag;

private:
    // Called by the hooked setter after the new value is stored, as the hook:1 entry in
    // orderIsChangingStoreHookChanged shows.
    void OnFlagChanged(bool value)
    {
        events << QStringLiteral("hook:%1").arg(value);
        if (onFlag)
            onFlag(value);
    }
    QString _text;
    double _number = 0;
    int _count = 0;
    bool _flag = false;
};

} // namespace

class TestViewModelBase : public QObject
{
    Q_OBJECT
private slots:
    void setterComparesBeforeNotifying_data()
    {
        QTest::addColumn<QVariant>("initial");
        QTest::addColumn<QVariant>("next");
        QTest::addColumn<bool>("notifies");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // 0.0 == -0.0 is true in C++, so this set is not a change.
        QTest::newRow("0 to -0") << QVariant(0.0) << QVariant(-0.0) << false;
        // Under plain == NaN never equals NaN, yet no notification is expected, so the setter must
        // treat two NaNs as the same.
        QTest::newRow("NaN to NaN") << QVariant(nan) << QVariant(nan) << false;
        QTest::newRow("20.5 to NaN") << QVariant(20.5) << QVariant(nan) << true;
        QTest::newRow("NaN to 1") << QVariant(nan) << QVariant(1.0) << true;
        QTest::newRow("same number") << QVariant(60.3) << QVariant(60.3) << false;
        // QString() == "" is true in Qt, yet a change is expected, so the setter must tell a null
        // string from an empty one.
        QTest::newRow("absent to empty text") << QVariant(QString()) << QVariant(QString(u""_qs)) << true;
        QTest::newRow("empty to absent text") << QVariant(QString(u""_qs)) << QVariant(QString()) << true;
        QTest::newRow("absent to absent") << QVariant(QString()) << QVariant(QString()) << false;
        // Text is compared case by case, so com3 to COM3 is a change.
        QTest::newRow("case differs") << QVariant(QStringLiteral("com3")) << QVariant(QStringLiteral("COM3")) << true;
        QTest::newRow("same text") << QVariant(QStringLiteral("COM3")) << QVariant(QStringLiteral("COM3")) << false;
        QTest::newRow("int same") << QVariant(5) << QVariant(5) << false;
        QTest::newRow("int differs") << QVariant(5) << QVariant(6) << true;
    }

    void setterComparesBeforeNotifying()
    {
        QFETCH(QVariant, initial);
        QFETCH(QVariant, next);
        QFETCH(bool, notifies);
        Probe probe;
        // Picks the property by the type of the initial value, and every double row goes to
        // Number.
        const char* name = initial.typeId() == QMetaType::QString ? "Text"
                           : initial.typeId() == QMetaType::Int   ? "Count"
                                                                  : "Number";
        // Set through the meta-object, as a view would.
        QVERIFY(probe.setProperty(name, initial));
        QSignalSpy changed(&probe, &ViewModelBase::PropertyChanged);
        QVERIFY(probe.setProperty(name, next));
        // A real change emits exactly one PropertyChanged, and an unchanged value emits none.
        QCOMPARE(changed.count(), notifies ? 1 : 0);
        if (initial.typeId() == QMetaType::QString)
            QCOMPARE(probe.Text().isNull(), notifies ? next.toString().isNull() : initial.toString().isNull());
    }

    void orderIsChangingStoreHookChanged()
    {
        Probe probe;
        // The changing handler runs before the store, so it reads the old value 0.
        connect(&probe, &Probe::FlagChanging, [&] { probe.events << QStringLiteral("changing:%1").arg(probe.Flag()); });
        connect(&probe, &Probe::FlagChanged, [&] { probe.events << QStringLiteral("changed:%1").arg(probe.Flag()); });
        probe.setFlag(true);
        QCOMPARE(probe.events, (QStringList{"changing:0", "hook:1", "changed:1"}));
        probe.events.clear();
        // Setting the same value again fires neither signal nor the hook.
        probe.setFlag(true);
        QVERIFY(probe.events.isEmpty());
    }

    // A hook that sets its own property back: the inner pair nests inside the outer one,
    // and every changed notification sees the final value.
    void reentrantHookEndsOnFinalValue()
    {
        Probe probe;
        bool guard = false;
        // Sets the flag back to false once, and the guard stops the inner set from recursing.
        probe.onFlag = [&](bool v) {
            if (guard || !v)
                return;
            guard = true;
            probe.setFlag(false);
            guard = false;
        };
        connect(&probe, &Probe::FlagChanged, [&] { probe.events << QStringLiteral("changed:%1").arg(probe.Flag()); });
        probe.setFlag(true);
        // The outer set records hook:1, the nested set records hook:0 and changed:0, and then the
        // outer changed also reads 0.
        QCOMPARE(probe.events, (QStringList{"hook:1", "hook:0", "changed:0", "changed:0"}));
        QCOMPARE(probe.Flag(), false);
    }

    void relayCommandRuns()
    {
        int runs = 0;
        bool allowed = false;
        RelayCommand command([&] { ++runs; }, [&] { return allowed; });
        // CanExecute reflects the predicate, which is false here.
        QVERIFY(!command.property("CanExecute").toBool());
        // Execute does nothing while the predicate refuses, so runs stays 0.
        QMetaObject::invokeMethod(&command, "Execute");
        QCOMPARE(runs, 0);
        allowed = true;
        QSignalSpy spy(&command, &Command::CanExecuteChanged);
        // Each call emits CanExecuteChanged once, which is how a view learns the predicate
        // changed.
        command.NotifyCanExecuteChanged();
        QCOMPARE(spy.count(), 1);
        QMetaObject::invokeMethod(&command, "Execute");
        QCOMPARE(runs, 1);
    }

    void asyncCommandRefusesSecondRunWhileInFlight()
    {
        int starts = 0;
        auto body = [&]() -> QCoro::Task<> {
            ++starts;
            co_await QCoro::sleepFor(50ms);
        };
        AsyncRelayCommand command([&] { return body(); });
        QSignalSpy canExecute(&command, &Command::CanExecuteChanged);
        // The body runs up to its first suspension inside Execute, so starts is 1 and the command
        // is already running.
        command.Execute();
        QVERIFY(command.IsRunning());
        QVERIFY(!command.CanExecute());
        // A second Execute while the first is in flight is ignored, so starts stays 1.
        command.Execute();
        QCOMPARE(starts, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!command.IsRunning(), 5000);
        QVERIFY(command.CanExecute());
        // One CanExecuteChanged when the run starts and one when it ends.
        QCOMPARE(canExecute.count(), 2);
        command.Execute();
        QCOMPARE(starts, 2);
        // Waits for the third run to end, so the coroutine does not outlive the locals it captured
        // by reference.
        QTRY_VERIFY_WITH_TIMEOUT(command.CanExecute(), 5000);
    }

    void asyncCommandSurvivesItsOwnDestructionMidRun()
    {
        bool finished = false;
        auto body = [&]() -> QCoro::Task<> {
            co_await QCoro::sleepFor(20ms);
            finished = true;
        };
        // Made with new so it can be deleted while its body is still suspended.
        auto* command = new AsyncRelayCommand([&] { return body(); });
        command->Execute();
        delete command;
        // The body still completes after the command is gone.
        QTRY_VERIFY_WITH_TIMEOUT(finished, 5000);
    }

    void asyncCommandSwallowsErrors()
    {
        auto body = []() -> QCoro::Task<> {
            co_await QCoro::sleepFor(1ms);
            throw std::runtime_error("boom");
        };
        AsyncRelayCommand command([&] { return body(); });
        // The exception text is expected as a warning with the Command failed: prefix, and the
        // test fails if that warning never appears.
        QTest::ignoreMessage(QtWarningMsg, "Command failed: boom");
        command.Execute();
        // After a failed run the command becomes executable again.
        QTRY_VERIFY_WITH_TIMEOUT(command.CanExecute(), 5000);
    }
};

// Runs a QCoreApplication event loop, which the timers in sleepFor need in order to resume.
QTEST_GUILESS_MAIN(TestViewModelBase)
#include "tst_ViewModelBase.moc"
