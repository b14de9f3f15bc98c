#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace cobblemere {

// What became of handing files to the running instance.
struct HandOverResult {
    enum class Status {
        accepted,    // the running instance took the files
        refused,     // it answered with an error, or the exchange broke off
        noInstance,  // nobody listens on the socket
    };
    Status status = Status::noInstance;
    std::string error;
};

// Sends the files to the instance listening on the socket and waits for its answer.
HandOverResult handOverFiles(const std::filesystem::path& socketPath, const std::vector<std::filesystem::path>& files,
                             std::chrono::milliseconds timeout);

}  // namespace cobblemere
