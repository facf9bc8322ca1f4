// velmora-probe-sim as a person and a script meet it: its one line on stdout, the hint on
// stderr, and every device address the application can write, on a real pseudo-terminal with
// the main view-model as the master.

#include "ChildProcess.h"
#include "ViewModelHelpers.h"
#include "ViewModels/MainWindowViewModel.h"

#include <QProcess>
#include <QTest>

#ifndef VELMORA_PROBE_SIM
#error "tests/CMakeLists.txt defines the path of velmora-probe-sim"
#endif

using namespace Velmora::Testing;
using Velmora::ViewModels::MainWindowViewModel;

class TestProbeSimTool : public QObject
{
    Q_OBJECT
private slots:
    // Started with an address (or none), the probe answers there, takes a new address written
    // by the application, and answers at that one next.
    void answersAtTheAddressesTheAppWrites_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("newAddress");
        QTest::newRow("default address, writes 253") << QStringList{} << 1 << 253;
        QTest::newRow("--address 253, writes 248") << QStringList{"--address", "253"} << 253 << 248;
        QTest::newRow("--address 247, writes 2") << QStringList{"--address", "247"} << 247 << 2;
    }
    void answersAtTheAddressesTheAppWrites()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, address);
        QFETCH(int, newAddress);

        ChildProcess child;
        QProcess& sim = child.process();
        sim.start(QStringLiteral(VELMORA_PROBE_SIM), arguments);
        QVERIFY2(sim.waitForStarted(10000), qPrintable(sim.errorString()));
        for (int i = 0; i < 100 && !sim.canReadLine(); ++i)
            sim.waitForReadyRead(100);
        const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
        QVERIFY2(device.startsWith(QLatin1String("/dev/")), qPrintable(device));

        MainWindowViewModel vm;
        QVERIFY(vm.setProperty("SelectedPort", device));
        QVERIFY(vm.setProperty("DeviceAddress", address));
        QVERIFY(vm.setProperty("IsConnected", true));
        QVERIFY(vm.property("IsConnected").toBool());

        QVERIFY(runCommand(vm, "ReadDeviceConfigCommand"));
        QCOMPARE(vm.property("DeviceAddressRead").toInt(), address);

        clearLog(vm);
        QVERIFY(vm.setProperty("NewDeviceAddress", newAddress));
        QVERIFY(runCommand(vm, "WriteDeviceAddressCommand"));
        QVERIFY2(logMessages(vm).contains(QStringLiteral("写入设备地址成功: %1").arg(newAddress)),
                 qPrintable(logMessages(vm).join(u'\n')));

        QVERIFY(vm.setProperty("DeviceAddress", newAddress));
        clearLog(vm);
        QVERIFY(runCommand(vm, "ReadSensorDataCommand"));
        QVERIFY2(logMessages(vm).contains(QStringLiteral("读取成功 - 湿度: 60.3%RH, 温度: 24.3℃")),
                 qPrintable(logMessages(vm).join(u'\n')));
        QVERIFY(vm.setProperty("IsConnected", false));

        // stdout holds the path alone; the hint on stderr names the path and the address.
        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.readAllStandardOutput(), QByteArray());
        const QString hint = QString::fromLocal8Bit(sim.readAllStandardError());
        QVERIFY2(hint.contains(QStringLiteral("type %1 into the port box").arg(device)), qPrintable(hint));
        QVERIFY2(hint.contains(QStringLiteral("device address %1 ").arg(address)), qPrintable(hint));
        QVERIFY2(hint.contains(QStringLiteral("-- address %1 from the next request on").arg(newAddress)),
                 qPrintable(hint));
    }

    // An address the probe cannot take is refused before anything starts, with the range.
    void refusesAnAddressOutsideTheRange_data()
    {
        QTest::addColumn<QString>("address");
        for (const char* address : {"0", "254", "256", "-1", "abc"})
            QTest::newRow(address) << QString::fromLatin1(address);
    }
    void refusesAnAddressOutsideTheRange()
    {
        QFETCH(QString, address);
        QProcess sim;
        sim.start(QStringLiteral(VELMORA_PROBE_SIM), {QStringLiteral("--address"), address});
        QVERIFY2(sim.waitForFinished(10000), qPrintable(sim.errorString()));
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 2);
        QCOMPARE(sim.readAllStandardOutput(), QByteArray());
        const QString message = QString::fromLocal8Bit(sim.readAllStandardError());
        QVERIFY2(message.contains(QStringLiteral("--address %1: the address must be a number from 1 to 253").arg(address)),
                 qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TestProbeSimTool)
#include "tst_ProbeSimTool.moc"
