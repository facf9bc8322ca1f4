#pragma once

#include "Models/BaudRateOption.h"
#include "Models/ParityOption.h"
#include "Models/StopBitsOption.h"

#include <QList>
#include <QStringList>

#include <array>

// The option tables of the serial line, each written once: the device records, the main
// view-model's lists and the settings dialog's lists are all made from them.
namespace Velmora::Models::SerialOptions {

// Bits per second by baud-rate index, as the probe numbers them (6 is 56000, not 57600);
// the host offers the same rates.
inline constexpr std::array<qint32, 8> BaudRateTable{1200, 2400, 4800, 9600, 19200, 38400, 56000, 115200};
// The index of 9600, which stands in for an index or a rate outside the table.
inline constexpr quint16 DefaultBaudRateIndex = 3;

QList<int> baudRates();
// By parity code: 0 none, 1 odd, 2 even.
QStringList parityNames();
// 9 is offered although serial ports take 5 to 8; a connect then reports the port's refusal.
QList<int> dataBits();
// By stop-bit count less one.
QStringList stopBitsNames();

// The records the device settings are written from: (index, rate), (code, name), (count, name).
QList<BaudRateOption> baudRateOptions();
QList<ParityOption> parityOptions();
QList<StopBitsOption> stopBitsOptions();

} // namespace Velmora::Models::SerialOptions
