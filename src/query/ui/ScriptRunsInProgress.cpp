#include "query/ui/ScriptRunsInProgress.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace cobblemere {

struct ScriptRunsInProgress::Runs {
    mutable std::mutex mutex;
    std::uint64_t next = 0;
    std::map<std::uint64_t, std::string> going;  // by start, oldest first
};

ScriptRunsInProgress::ScriptRunsInProgress() : runs_(std::make_shared<Runs>()) {}

ScriptRunsInProgress& ScriptRunsInProgress::shared() {
    static auto* runs = new ScriptRunsInProgress();  // a run may end while the process exits
    return *runs;
}

namespace {

// Counts one run while it lives; it is never null, so a holder may test it for "still going".
class Counted {
public:
    explicit Counted(std::function<void()> end) : end_(std::move(end)) {}
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    ~Counted() { end_(); }

private:
    std::function<void()> end_;
};

}  // namespace

std::shared_ptr<void> ScriptRunsInProgress::begin(std::string name) {
    std::uint64_t key = 0;
    {
        std::lock_guard lock(runs_->mutex);
        key = runs_->next++;
        runs_->going.emplace(key, std::move(name));
    }
    std::weak_ptr<Runs> weak = runs_;
    return std::make_shared<Counted>([weak, key] {
        if (auto runs = weak.lock()) {
            std::lock_guard lock(runs->mutex);
            runs->going.erase(key);
        }
    });
}

std::vector<std::string> ScriptRunsInProgress::names() const {
    std::lock_guard lock(runs_->mutex);
    std::vector<std::string> names;
    for (const auto& [key, name] : runs_->going) names.push_back(name);
    return names;
}

}  // namespace cobblemere
