#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "browser/FileError.h"

namespace cobblemere {

class DispatchQueue;

enum class UbiquitousDownloadingStatus { notDownloaded, downloaded, current };

// The four download keys a file item observes.
enum class UbiquityKey { downloadRequested, isDownloading, downloadingStatus, downloadingError };

// Resource values read for a set of keys; a key that was not asked for, or has no value, is absent.
struct UbiquityResourceValues {
    std::optional<bool> downloadRequested;
    std::optional<bool> isDownloading;
    std::optional<UbiquitousDownloadingStatus> downloadingStatus;
    std::optional<FileError> downloadingError;
};

enum class NetworkPathStatus { satisfied, unsatisfied };

// Watches connectivity while a download is awaited. Reports the current path once when it
// starts and again on every change, on the queue it was started with.
class NetworkPathMonitor {
public:
    virtual ~NetworkPathMonitor() = default;
    virtual void start(DispatchQueue& queue) = 0;
    virtual void cancel() = 0;
    virtual NetworkPathStatus currentStatus() const = 0;
    virtual bool isRunning() const = 0;
    std::function<void(NetworkPathStatus)> pathUpdateHandler;
};

// Where the download state of files comes from. The installed provider on Linux reports every
// local file as current and the network as always reachable; tests install fakes.
class CloudStatusProvider {
public:
    virtual ~CloudStatusProvider() = default;
    // None when the values cannot be read.
    virtual std::optional<UbiquityResourceValues> readValues(const std::filesystem::path& url,
                                                             const std::set<UbiquityKey>& keys) = 0;
    // None on success.
    virtual std::optional<FileError> startDownloading(const std::filesystem::path& url) = 0;
    virtual std::unique_ptr<NetworkPathMonitor> makeNetworkPathMonitor() = 0;

    static std::shared_ptr<CloudStatusProvider> installed();
    static void install(std::shared_ptr<CloudStatusProvider> provider);
};

// Every existing file is current; starting a download of an existing file succeeds at once.
class LocalCloudStatusProvider : public CloudStatusProvider {
public:
    std::optional<UbiquityResourceValues> readValues(const std::filesystem::path& url,
                                                     const std::set<UbiquityKey>& keys) override;
    std::optional<FileError> startDownloading(const std::filesystem::path& url) override;
    std::unique_ptr<NetworkPathMonitor> makeNetworkPathMonitor() override;
};

}  // namespace cobblemere
