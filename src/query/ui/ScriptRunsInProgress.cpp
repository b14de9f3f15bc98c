#include "query/ui/ScriptRunsInProgress.h"

#include <cstdint>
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

std::shared_ptr<void> ScriptRunsInProgress::begin(std::string name) {
    std::uint64_t key = 0;
    {
        std::lock_guard lock(runs_->mutex);
        key = runs_->next++;
        runs_->going.emplace(key, std::move(name));
    }
    std::weak_ptr<Runs> weak = runs_;
    return std::shared_ptr<void>(nullptr, [weak, key](void*) {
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
