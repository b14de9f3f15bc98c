#include "app/SingleInstance.h"

#include <thread>

#include "app/HandOverClient.h"

namespace cobblemere {

SingleInstance::Claim SingleInstance::claim(const std::filesystem::path& lockPath,
                                            const std::filesystem::path& socketPath,
                                            const std::vector<std::filesystem::path>& files,
                                            std::chrono::milliseconds patience,
                                            const std::vector<std::string>& activities) {
    Claim result;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (true) {
        auto lock = std::make_unique<InstanceLock>(lockPath);
        std::string error;
        if (lock->tryAcquire(error)) {
            result.role = Role::primary;
            result.lock = std::move(lock);
            return result;
        }
        if (!error.empty()) {
            result.error = error;
            return result;
        }
        // Another process holds the lock: give it the activities, or else the files.
        // The holder answers files within its own handler limit; wait a little longer than that.
        HandOverResult handOver;
        if (activities.empty()) {
            handOver = handOverFiles(socketPath, files, std::chrono::seconds(35));
        } else {
            // An instance that ends midway leaves the rest to the next one (or to this process).
            while (result.activityResults.size() < activities.size()) {
                handOver = handOverRequest(socketPath, activities[result.activityResults.size()],
                                           std::chrono::milliseconds(0));
                if (handOver.status == HandOverResult::Status::noInstance) break;
                result.activityResults.push_back(handOver);
            }
            if (result.activityResults.size() == activities.size()) {
                result.role = Role::handedOver;
                return result;
            }
        }
        switch (handOver.status) {
        case HandOverResult::Status::accepted:
            result.role = Role::handedOver;
            return result;
        case HandOverResult::Status::refused:
            result.error = handOver.error;
            return result;
        case HandOverResult::Status::noInstance:
            break;  // starting up, or just ending: look again
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            result.error = "another instance is running but does not answer on " + socketPath.string();
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace cobblemere
