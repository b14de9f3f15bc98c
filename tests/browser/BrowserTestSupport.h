#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "TestFiles.h"
#include "platform/DispatchQueue.h"

namespace cobblemere::testing {

// Runs main-queue work until `done` holds (or a generous timeout passes).
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return RunLoop::runUntil(done, timeout);
}

// Lets queued main-queue work and short background work settle.
inline void settle(std::chrono::milliseconds time = std::chrono::milliseconds(150)) {
    auto until = std::chrono::steady_clock::now() + time;
    RunLoop::runUntil([&] { return std::chrono::steady_clock::now() >= until; }, time + std::chrono::seconds(1));
}

}  // namespace cobblemere::testing
