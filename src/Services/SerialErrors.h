#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace Velmora::Services {

// Errors of the serial transport. Callers log message(); what() gives the same text in UTF-8.
class SerialError : public std::exception
{
public:
    explicit SerialError(QString message)
        : _message(std::move(message)), _utf8(_message.toUtf8())
    {
    }

    QString message() const { return _message; }
    const char* what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
};

// The operation does not fit the current state, e.g. an exchange without an open port.
class InvalidOperationError : public SerialError
{
public:
    using SerialError::SerialError;
};

// A line setting that the port refuses; nothing has been opened.
class ArgumentError : public SerialError
{
public:
    using SerialError::SerialError;
};

// The port failed: missing, in use, not accessible, unplugged or failing mid-exchange.
class IoError : public SerialError
{
public:
    using SerialError::SerialError;
};

// The port did not take the request within the write time-out.
class TimeoutError : public SerialError
{
public:
    using SerialError::SerialError;
};

} // namespace Velmora::Services
