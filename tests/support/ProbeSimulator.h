#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

namespace Velmora::Testing {

// A simulated temperature-and-humidity probe (Modbus RTU slave) on a pseudo-terminal.
//
// The constructor opens a pty pair, puts it in raw mode and starts a worker thread that acts
// as the probe on the master end; the code under test opens DevicePath() (e.g. "/dev/pts/7")
// like any serial port, e.g. SerialPortService::Open(sim.DevicePath(), 9600). The thread
// runs independently of any Qt event loop, so the code under test may run its coroutines on
// the GUI thread while the probe answers. Every member is thread-safe; the knobs take effect
// from the next request on. The simulator keeps its own handle on the slave end, so the
// pty survives the code under test closing and reopening the port.
//
// Requests: 8-byte frames with a good CRC, function 0x03 (read holding registers) and 0x06
// (write single register), addressed to Address() (default 1). Frames for other addresses are
// recorded but not answered; address 0 (broadcast) writes without answering. Answers:
// - 0x03: address, 0x03, byte count, the registers big-endian, CRC. A register missing from
//   the map gives exception 0x02; a count of 0 or above 125 exception 0x03.
// - 0x06: stores the value and echoes the request. A missing register gives exception 0x02.
//   Writing DEVICE_ADDRESS (0x0100) with 1..247 makes the probe answer at that address from
//   the next request on, as a real probe does.
// - any other function: exception 0x01.
//
// How an answer is shaped, in this order: ReplaceNextAnswer() or the computed answer (with
// SetAnswerAddress() / SetExceptionCode() applied), cut to SetTruncateTo() bytes, SetNoise()
// appended; then delivered after SetResponseDelay(), in pieces per SetChunks(), and cut off
// by SetVanishAfter(). SetSilent() suppresses every answer (requests are still recorded).
//
// Typical use in a test:
//     Velmora::Testing::ProbeSimulator sim;
//     sim.SetRegister(0x0000, 553);                    // humidity 55.3 %RH
//     service.Open(sim.DevicePath(), 9600);
//     ... exchange ...
//     QTRY_COMPARE(sim.RequestCount(), 1);             // QTRY_ keeps the event loop running
//     QCOMPARE(sim.Requests().at(0), QByteArray::fromHex("010300000002C40B"));
class ProbeSimulator
{
public:
    // Throws std::runtime_error when no pseudo-terminal can be opened.
    ProbeSimulator();
    ~ProbeSimulator();
    ProbeSimulator(const ProbeSimulator&) = delete;
    ProbeSimulator& operator=(const ProbeSimulator&) = delete;

    // Path of the slave end that the code under test opens.
    QString DevicePath() const;

    // --- register map -------------------------------------------------------------------
    // humidity 0x025B (60.3 %RH), temperature 0x00F3 (24.3 ℃), offsets 0, address 1,
    // baud index 3, data bits 8, parity 0, stop bits 1, serial "A1B2C3D4" + 0x00 0x00,
    // type id 0x0102 0xABCD.
    static QMap<quint16, quint16> DefaultRegisters();
    void SetRegisters(const QMap<quint16, quint16>& registers); // replaces the whole map
    void SetRegister(quint16 address, quint16 value);
    void RemoveRegister(quint16 address);
    QMap<quint16, quint16> Registers() const;
    // The value of a register, or defaultValue when the map lacks it.
    quint16 Register(quint16 address, quint16 defaultValue = 0) const;

    // The slave address the probe answers to (default 1).
    void SetAddress(quint8 address);
    quint8 Address() const;

    // --- behaviour knobs ----------------------------------------------------------------
    void SetSilent(bool silent);                 // answer nothing
    void SetDeaf(bool deaf);                     // stop reading the line: the sender's writes back up
    void SetResponseDelay(int milliseconds);     // answer late (0: at once)
    void SetTruncateTo(int bytes);               // send only the first n bytes (< 0: off)
    void SetChunks(int chunkSize, int gapMs);    // pieces of chunkSize bytes, gapMs apart (0: one burst)
    void SetNoise(const QByteArray& noise);      // appended to every answer, same burst
    void SetAnswerAddress(int address);          // answer with this address byte (< 0: own address)
    void SetExceptionCode(quint8 code);          // answer every request with this exception (0: off)
    void ReplaceNextAnswer(const QByteArray& raw); // queue raw bytes to send instead of the next answer
    void SetVanishAfter(int bytes);              // close the master end after n bytes of the next answer (< 0: off)
    void StartDrip(int intervalMs, quint8 byte = 0x55); // send one byte every intervalMs, unasked
    void StopDrip();
    void SendRaw(const QByteArray& bytes);       // send bytes now, unasked (e.g. stale bytes)
    void Vanish();                               // close the master end now: the device is gone
    bool IsVanished() const;

    // --- observation --------------------------------------------------------------------
    QList<QByteArray> Requests() const;          // every well-formed frame received, exact bytes
    int RequestCount() const;
    QByteArray ReceivedBytes() const;            // every byte received, frames and garbage
    void ClearRequests();                        // forgets Requests() and ReceivedBytes()
    int AnswerCount() const;                     // answers scheduled so far

    // Called on the simulator's thread with a line per request and answer ("<- 01 03 ..."),
    // for the command-line tool.
    void SetLogger(std::function<void(const QString&)> logger);

    // CRC-16/MODBUS, kept here so the probe does not depend on the code under test.
    static quint16 Crc16(const QByteArray& data);
    static QByteArray WithCrc(QByteArray frame);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace Velmora::Testing
