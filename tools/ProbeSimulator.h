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
// as the probe on the master end; the code under test opens devicePath() (e.g. "/dev/pts/7")
// like any serial port, e.g. SerialPortService::Open(sim.devicePath(), 9600). The thread
// runs independently of any Qt event loop, so the code under test may run its coroutines on
// the GUI thread while the probe answers. Every member is thread-safe; the knobs take effect
// from the next request on. The simulator keeps its own handle on the slave end, so the
// pty survives the code under test closing and reopening the port.
//
// Requests: 8-byte frames with a good CRC, function 0x03 (read holding registers) and 0x06
// (write single register), addressed to address() (default 1). Frames for other addresses are
// recorded but not answered; address 0 (broadcast) writes without answering. Answers:
// - 0x03: address, 0x03, byte count, the registers big-endian, CRC. A register missing from
//   the map gives exception 0x02; a count of 0 or above 125 exception 0x03.
// - 0x06: stores the value and echoes the request. A missing register gives exception 0x02.
//   Writing DEVICE_ADDRESS (0x0100) with 1..253 makes the probe answer at that address from
//   the next request on, as a real probe does.
// - any other function: exception 0x01.
//
// How an answer is shaped, in this order: replaceNextAnswer() or the computed answer (with
// setAnswerAddress() / setExceptionCode() applied), cut to setTruncateTo() bytes, setNoise()
// appended; then delivered after setResponseDelay(), in pieces per setChunks(), and cut off
// by setVanishAfter(). setSilent() suppresses every answer (requests are still recorded).
//
// Typical use in a test:
//     Velmora::Testing::ProbeSimulator sim;
//     sim.setRegister(0x0000, 553);                    // humidity 55.3 %RH
//     service.Open(sim.devicePath(), 9600);
//     ... exchange ...
//     QTRY_COMPARE(sim.requestCount(), 1);             // QTRY_ keeps the event loop running
//     QCOMPARE(sim.requests().at(0), QByteArray::fromHex("010300000002C40B"));
class ProbeSimulator
{
public:
    // Throws std::runtime_error when no pseudo-terminal can be opened.
    ProbeSimulator();
    ~ProbeSimulator();
    ProbeSimulator(const ProbeSimulator&) = delete;
    ProbeSimulator& operator=(const ProbeSimulator&) = delete;

    // Path of the slave end that the code under test opens.
    QString devicePath() const;

    // --- register map -------------------------------------------------------------------
    // humidity 0x025B (60.3 %RH), temperature 0x00F3 (24.3 ℃), offsets 0, address 1,
    // baud index 3, data bits 8, parity 0, stop bits 1, serial "A1B2C3D4" + 0x00 0x00,
    // type id 0x0102 0xABCD.
    static QMap<quint16, quint16> defaultRegisters();
    void setRegisters(const QMap<quint16, quint16>& registers); // replaces the whole map
    void setRegister(quint16 address, quint16 value);
    void removeRegister(quint16 address);
    QMap<quint16, quint16> registers() const;
    // The value of a register, or defaultValue when the map lacks it.
    quint16 registerValue(quint16 address, quint16 defaultValue = 0) const;

    // The slave address the probe answers to (default 1).
    void setAddress(quint8 address);
    quint8 address() const;

    // --- behaviour knobs ----------------------------------------------------------------
    void setSilent(bool silent);                 // answer nothing
    void setDeaf(bool deaf);                     // stop reading the line: the sender's writes back up
    void setResponseDelay(int milliseconds);     // answer late (0: at once)
    void setTruncateTo(int bytes);               // send only the first n bytes (< 0: off)
    void setChunks(int chunkSize, int gapMs);    // pieces of chunkSize bytes, gapMs apart (0: one burst)
    void setNoise(const QByteArray& noise);      // appended to every answer, same burst
    void setAnswerAddress(int address);          // answer with this address byte (< 0: own address)
    void setExceptionCode(quint8 code);          // answer every request with this exception (0: off)
    void replaceNextAnswer(const QByteArray& raw); // queue raw bytes to send instead of the next answer
    void setVanishAfter(int bytes);              // close the master end after n bytes of the next answer (< 0: off)
    void startDrip(int intervalMs, quint8 byte = 0x55); // send one byte every intervalMs, unasked
    void stopDrip();
    void sendRaw(const QByteArray& bytes);       // send bytes now, unasked (e.g. stale bytes)
    void vanish();                               // close the master end now: the device is gone
    bool isVanished() const;

    // --- observation --------------------------------------------------------------------
    QList<QByteArray> requests() const;          // every well-formed frame received, exact bytes
    int requestCount() const;
    QByteArray receivedBytes() const;            // every byte received, frames and garbage
    void clearRequests();                        // forgets requests() and receivedBytes()
    int answerCount() const;                     // answers scheduled so far

    // Called on the simulator's thread with a line per request and answer ("<- 01 03 ..."),
    // for the command-line tool.
    void setLogger(std::function<void(const QString&)> logger);

    // CRC-16/MODBUS, kept here so the probe does not depend on the code under test.
    static quint16 crc16(const QByteArray& data);
    static QByteArray withCrc(QByteArray frame);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace Velmora::Testing
