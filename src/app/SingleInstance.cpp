#include "app/SingleInstance.h"

#include <thread>

#include "app/HandOverClient.h"

namespace cobblemere {

SingleInstance::Claim SingleInstance::claim(const std::filesystem::path& lockPath,
                                            const std::filesystem::path& socketPath,
                                            const std::vector<std::filesystem::path>& files,
                                            std::chrono::milliseconds patience) {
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
        // Another process holds the lock: give it the files.
        // The holder answers within its own handler limit; wait a little longer than that.
        auto handOver = handOverFiles(socketPath, files, std::chrono::seconds(35));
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
