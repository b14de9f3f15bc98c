#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/HandOverMessage.h"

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
    HandOverReply reply;  // the instance's whole answer, when it gave one
};

// Sends the files to the instance listening on the socket and waits for its answer.
HandOverResult handOverFiles(const std::filesystem::path& socketPath, const std::vector<std::filesystem::path>& files,
                             std::chrono::milliseconds timeout);

// Sends one request line and waits for the answer; a zero timeout waits as long as the
// instance keeps the connection open (an intent runs as long as it takes).
HandOverResult handOverRequest(const std::filesystem::path& socketPath, const std::string& requestLine,
                               std::chrono::milliseconds timeout);

}  // namespace cobblemere
