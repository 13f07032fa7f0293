#pragma once
// Failures travel as exceptions carrying a message text; handlers of the
// windows show the text in the error box and the program goes on.
#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

} // namespace platform
