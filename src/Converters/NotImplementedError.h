#pragma once

#include <stdexcept>

namespace Velmora::Converters {

// Raised by the converse of a one-way conversion.
class NotImplementedError : public std::logic_error
{
public:
    NotImplementedError()
        : std::logic_error("The method or operation is not implemented.")
    {
    }
};

} // namespace Velmora::Converters
