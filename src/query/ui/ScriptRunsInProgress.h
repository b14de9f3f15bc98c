#pragma once

#include <memory>
#include <string>
#include <vector>

namespace cobblemere {

// The script runs going on in this process. A run goes on to its end when its screen is left;
// quitting asks first while any goes on.
class ScriptRunsInProgress {
public:
    static ScriptRunsInProgress& shared();

    // Counts the run named (its script's file name) as going on while the returned object lives
    // (never null).
    std::shared_ptr<void> begin(std::string name);
    // The names of the runs going on, oldest first.
    std::vector<std::string> names() const;
    bool any() const { return !names().empty(); }

private:
    struct Runs;
    std::shared_ptr<Runs> runs_;
    ScriptRunsInProgress();
};

}  // namespace cobblemere
