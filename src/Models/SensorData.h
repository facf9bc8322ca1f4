#pragma once

#include <QDateTime>

namespace Velmora::Models {

// One reading of the probe.
struct SensorData
{
    double Humidity = 0;     // %RH
    double Temperature = 0;  // degC
    QDateTime UpdateTime = QDateTime::currentDateTime();
    bool IsValid = false;
};

} // namespace Velmora::Models
