#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace cobblemere {

class FilePresenter;

// The registry of file presenters. The application's own moves, renames, deletions and writes
// are announced here; changes made by other processes are caught by watching, with inotify,
// each folder that holds a presented item (one watch per folder, shared by its presenters).
// The application's own writes to a database reach it through the watch too, once per write as
// its net effect (see FolderWatcher::beginOwnWrite), so a presenter hears of each write once.
// A presenter inside a moved folder moves with it.
class PresenterRegistry {
public:
    PresenterRegistry();
    ~PresenterRegistry();
    PresenterRegistry(const PresenterRegistry&) = delete;
    PresenterRegistry& operator=(const PresenterRegistry&) = delete;

    static PresenterRegistry& shared();

    // The registry holds presenters weakly; a presenter that dies is forgotten.
    void addFilePresenter(const std::shared_ptr<FilePresenter>& presenter);
    void removeFilePresenter(const FilePresenter* presenter);
    std::vector<std::shared_ptr<FilePresenter>> filePresenters() const;

    // Announcements of the application's own operations on files or folders.
    void itemDidMove(const std::filesystem::path& from, const std::filesystem::path& to);
    void itemWasDeleted(const std::filesystem::path& path);
    void itemDidChange(const std::filesystem::path& path);

    // Folders currently watched for outside changes.
    std::size_t watchedFolderCount() const;
    // How long registering a presenter waits for the watch of its folder to be set up: a
    // network share that stopped answering holds no one up longer (the watch comes in place
    // once the share answers). Once the settings up of two folders of a share ran past it with none ending
    // since, the share is taken as not answering and is not waited for until one of its settings
    // up ends: presenting any number of its items waits twice this long in all, and a share with
    // one folder that hangs still has its other folders waited for. A watch the kernel refused at its limit
    // of watches is asked for again (every second, and whenever this registry lets one go) while
    // its folder has presenters.
    static constexpr std::chrono::milliseconds watchPatience{1000};

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

// Something on screen that shows a file and wants to know when the file moves, changes or goes
// away. Every notification arrives on the main queue. One that dies is forgotten by the
// registries it was added to, with its folder's watch when it was the folder's last presenter: at
// once, or, when it dies on the folder watcher's thread, on the background queue.
class FilePresenter {
public:
    FilePresenter() = default;
    // A copy is registered nowhere.
    FilePresenter(const FilePresenter&) {}
    FilePresenter& operator=(const FilePresenter&) { return *this; }
    virtual ~FilePresenter();
    // The file's location as the presenter knows it now.
    virtual std::filesystem::path presentedItemURL() const = 0;
    virtual void presentedItemDidMove(const std::filesystem::path& newURL) { (void)newURL; }
    virtual void presentedItemDidChange() {}
    virtual void accommodatePresentedItemDeletion() {}

private:
    friend class PresenterRegistry;
    // The registries it was added to.
    std::mutex registeredInMutex_;
    std::vector<std::weak_ptr<PresenterRegistry::Core>> registeredIn_;
};

}  // namespace cobblemere
