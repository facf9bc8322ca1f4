#pragma once

// Small helpers shared by the benchmark programs: order statistics, number formatting and the
// result lines that scripts/bench gathers into docs/performance.md.
//
// Every program writes its results to stdout as tab-separated lines:
//   ROW<TAB>what<TAB>how<TAB>figure<TAB>goal<TAB>verdict     (verdict: met / missed / -)
//   NOTE<TAB>free text                                        (shown under the table)
// Anything else (progress, details) goes to stderr.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Velmora::Bench {

// Nearest-rank percentile (p in 0..100) of the values; 0 for none.
inline double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(p / 100.0 * static_cast<double>(values.size()));
    const auto index = static_cast<std::size_t>(std::clamp(rank, 1.0, static_cast<double>(values.size()))) - 1;
    return values[index];
}

inline double Median(std::vector<double> values)
{
    return Percentile(std::move(values), 50);
}

inline double Maximum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

inline double Mean(const std::vector<double>& values)
{
    if (values.empty())
        return 0;
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / static_cast<double>(values.size());
}

inline QString Fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

inline const char* Verdict(bool met)
{
    return met ? "met" : "missed";
}

inline void Row(const QString& what, const QString& how, const QString& figure, const QString& goal,
                const QString& verdict)
{
    const QByteArray line = QStringList{QStringLiteral("ROW"), what, how, figure, goal, verdict}
                                .join(QLatin1Char('\t'))
                                .toUtf8();
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
}

inline void Note(const QString& text)
{
    std::fprintf(stdout, "NOTE\t%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

inline void Progress(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// Which Qt Quick scene graph the windows use: the default, or the one QT_QUICK_BACKEND asks for.
inline QString SceneGraphLabel()
{
    const QByteArray backend = qgetenv("QT_QUICK_BACKEND");
    return backend.isEmpty() ? QStringLiteral("default scene graph")
                             : QStringLiteral("%1 scene graph").arg(QString::fromLocal8Bit(backend));
}

// The value of "--name N" on the command line, or fallback.
inline double Option(int argc, char** argv, const char* name, double fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return std::atof(argv[i + 1]);
    }
    return fallback;
}

inline QString TextOption(int argc, char** argv, const char* name, const QString& fallback = {})
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return fallback;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
inline double ProcStatusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

// Wire time of a frame: 1 start bit, the data bits, the parity bit if any, the stop bits.
inline double WireMilliseconds(int bytes, int baudRate, int dataBits = 8, int parityBits = 0, int stopBits = 1)
{
    const int bitsPerByte = 1 + dataBits + parityBits + stopBits;
    return 1000.0 * bytes * bitsPerByte / baudRate;
}

} // namespace Velmora::Bench
