#pragma once

#include <QProcess>

namespace Velmora::Testing {

// A child process that is always stopped and reaped, even when a check fails midway.
class ChildProcess
{
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    QProcess& process() { return _process; }

    void stop()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.terminate();
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }

private:
    QProcess _process;
};

} // namespace Velmora::Testing
