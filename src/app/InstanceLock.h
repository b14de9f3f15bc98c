#pragma once

#include <filesystem>
#include <string>

namespace cobblemere {

// The per-user mark of the running instance: an exclusive lock on a file in the private
// temporary folder. The system drops it when the process ends, however it ends.
class InstanceLock {
public:
    // "instance.lock" in the private temporary folder.
    static std::filesystem::path defaultPath();

    explicit InstanceLock(std::filesystem::path path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock without waiting. False when another process holds it (error empty) or the
    // lock file cannot be opened (error says why).
    bool tryAcquire(std::string& error);
    bool isHeld() const { return fd_ >= 0; }
    void release();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace cobblemere
