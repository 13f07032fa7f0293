#pragma once
// A failure the user is to be told of once.  The first failure of a run of
// them is kept until it is taken; those that follow it before something
// works again are the same trouble and are not told again.
#include <string>
#include <utility>

namespace kelvora {

class UntoldFailure {
public:
    // A failure, as the line the user is told.
    void Failed(const std::string& text)
    {
        if (failing_)
            return;
        failing_ = true;
        untold_ = text;
    }
    // What failed works again: the next failure is told.
    void Worked() { failing_ = false; }
    // The failure not yet told, "" when there is none.
    std::string Take() { return std::exchange(untold_, std::string()); }

private:
    bool failing_ = false;
    std::string untold_;
};

} // namespace kelvora
