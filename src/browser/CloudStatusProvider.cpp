/*
 * Keeps one process-wide cloud status provider behind a mutex and supplies the local default,
 * which answers from the file system alone. A file that exists counts as fully downloaded, so
 * starting a download succeeds at once without transferring anything. The default's network
 * monitor reports a satisfied path once per start, asynchronously on the queue it is given.
 */
#include "browser/CloudStatusProvider.h"

#include <atomic>
#include <mutex>

#include "platform/DispatchQueue.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

namespace {

// Never destroyed: background work may still ask for the provider while the process exits.
std::mutex& providerMutex = *new std::mutex;
// Both callers hold providerMutex, since the pointer returned by reference is read and replaced in
// place.
std::shared_ptr<CloudStatusProvider>& providerSlot() {
    static auto* provider = new std::shared_ptr<CloudStatusProvider>(std::make_shared<LocalCloudStatusProvider>());
    return *provider;
}

// The local machine is always connected to its own files.
class AlwaysSatisfiedMonitor : public NetworkPathMonitor {
public:
    void start(DispatchQueue& queue) override {
        running_ = true;
        auto generation = ++generation_;
        // Report the current path once, as a started monitor does.
        auto alive = alive_;
        // The shared flag is tested first, because the monitor's own members may be gone when the
        // block runs. The generation drops reports of earlier starts: after start, cancel, start,
        // the blocks carry 1 and 2, and only 2 reports.
        queue.async([this, alive, generation] {
            if (!*alive || generation != generation_ || !running_) return;
            if (pathUpdateHandler) pathUpdateHandler(NetworkPathStatus::satisfied);
        });
    }
    void cancel() override { running_ = false; }
    NetworkPathStatus currentStatus() const override { return NetworkPathStatus::satisfied; }
    bool isRunning() const override { return running_; }
    ~AlwaysSatisfiedMonitor() override { *alive_ = false; }

private:
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::atomic<bool> running_{false};
    std::atomic<unsigned> generation_{0};
};

}  // namespace

std::shared_ptr<CloudStatusProvider> CloudStatusProvider::installed() {
    std::lock_guard lock(providerMutex);
    // Returned as a copy, so a caller's provider outlives a later install.
    return providerSlot();
}

void CloudStatusProvider::install(std::shared_ptr<CloudStatusProvider> provider) {
    std::lock_guard lock(providerMutex);
    // Null puts a fresh local provider back, so the slot is never empty.
    providerSlot() = provider ? std::move(provider) : std::make_shared<LocalCloudStatusProvider>();
}

std::optional<UbiquityResourceValues> LocalCloudStatusProvider::readValues(const std::filesystem::path& url,
                                                                           const std::set<UbiquityKey>& keys) {
    std::error_code error;
    if (!std::filesystem::exists(url, error)) return std::nullopt;
    UbiquityResourceValues values;
    if (keys.count(UbiquityKey::downloadRequested)) values.downloadRequested = false;
    if (keys.count(UbiquityKey::isDownloading)) values.isDownloading = false;
    if (keys.count(UbiquityKey::downloadingStatus)) values.downloadingStatus = UbiquitousDownloadingStatus::current;
    return values;
}

std::optional<FileError> LocalCloudStatusProvider::startDownloading(const std::filesystem::path& url) {
    std::error_code error;
    if (std::filesystem::exists(url, error)) return std::nullopt;
    // For a plainly missing file exists() returns false with no error set, hence the substitute
    // code.
    return FileError::fromErrorCode(error ? error : std::make_error_code(std::errc::no_such_file_or_directory),
                                    localizedString("Cannot download"), url);
}

std::unique_ptr<NetworkPathMonitor> LocalCloudStatusProvider::makeNetworkPathMonitor() {
    return std::make_unique<AlwaysSatisfiedMonitor>();
}

}  // namespace cobblemere
