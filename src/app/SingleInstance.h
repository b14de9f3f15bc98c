#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/HandOverClient.h"
#include "app/InstanceLock.h"

namespace cobblemere {

// Decides at start whether this process becomes the user's one running instance or hands its
// files to the instance already running.
struct SingleInstance {
    enum class Role {
        primary,     // this process holds the lock and shows the window
        handedOver,  // the running instance accepted the files; exit with status 0
        failed,      // neither; `error` says why; exit with an error status
    };
    struct Claim {
        Role role = Role::failed;
        std::string error;
        std::unique_ptr<InstanceLock> lock;  // held while primary
        // handedOver with activities: the instance's answer to each, in order.
        std::vector<HandOverResult> activityResults;
    };

    // Takes the lock, or, while another process holds it, hands the files over, retrying while
    // the holder is still starting up (not yet listening) until `patience` runs out. When the
    // holder goes away meanwhile, this process takes the lock after all. With activities (intent
    // request lines) those are handed over, one after the other, each once its predecessor was
    // answered, and the files are ignored; every answer, a refusal too, is kept for the caller.
    static Claim claim(const std::filesystem::path& lockPath, const std::filesystem::path& socketPath,
                       const std::vector<std::filesystem::path>& files, std::chrono::milliseconds patience,
                       const std::vector<std::string>& activities = {});
};

}  // namespace cobblemere
