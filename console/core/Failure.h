#pragma once
#include <stdexcept>
#include <string>

// A failure of a console operation. Handlers never catch it themselves: the
// handler dispatcher shows its description and the window goes on serving.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The standard descriptions of the runtime's own failures.
namespace failure_text {
inline constexpr const char* TypeMismatch = "Type mismatch";
inline constexpr const char* Overflow = "Overflow";
inline constexpr const char* InvalidArgument = "Invalid procedure call or argument";
inline constexpr const char* SubscriptOutOfRange = "Subscript out of range";
}
