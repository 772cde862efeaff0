#pragma once
#include <stdexcept>
#include <string>

namespace jet {

// A file, page or value that breaks the Access file format, or text that
// cannot be stored in it. `problem` lets a reader word it in its own terms.
class FormatError : public std::runtime_error {
public:
    enum class Problem { Missing, Unreadable, Unrecognized, Damaged, Unstorable };

    FormatError(Problem problem, const std::string& what) : std::runtime_error(what), problem_(problem) {}
    Problem problem() const { return problem_; }

private:
    Problem problem_;
};

} // namespace jet
