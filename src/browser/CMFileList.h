#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/CMFileItem.h"
#include "browser/CMFileListDelegate.h"
#include "browser/CMFileListProtocol.h"
#include "browser/FileError.h"
#include "browser/FilteredFileItems.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"

namespace cobblemere {

// The model of one folder screen: the folder as an item, its entries as items sorted by name,
// the entries matching the search text. Reloads on its own serial queue, follows changes inside
// the folder, and reacts to the file-list events that concern its folder.
class CMFileList : public CMFileListProtocol, public std::enable_shared_from_this<CMFileList> {
public:
    // A change the application made to the file system, posted under
    // "FileListEventNotificationName" with a pointer to the event as the notification's object.
    struct Event {
        enum class Kind { fileItemsDidDelete, fileItemDidMove, fileItemDidCopy, fileItemDidAdd };
        Kind kind = Kind::fileItemDidAdd;
        std::vector<CMFileItemPtr> fileItems;  // fileItemsDidDelete
        CMFileItemPtr fileItem;                // the other kinds
        std::filesystem::path toURL;           // fileItemDidMove, fileItemDidCopy

        static Event fileItemsDidDelete(std::vector<CMFileItemPtr> items);
        static Event fileItemDidMove(CMFileItemPtr item, std::filesystem::path toURL);
        static Event fileItemDidCopy(CMFileItemPtr item, std::filesystem::path toURL);
        static Event fileItemDidAdd(CMFileItemPtr item);
    };
    static constexpr const char* eventNotificationName = "FileListEventNotificationName";

    // Source path (normalised) → new path, for each entry an inbox import moved.
    using InboxMap = std::map<std::string, std::string>;
    struct InboxImport {
        InboxMap movedPaths;
        std::optional<FileError> error;  // the first failure; movedPaths is then not meaningful
    };

    static std::shared_ptr<CMFileList> make(std::vector<std::string> allowedUTIs);
    ~CMFileList() override;

    // CMFileListProtocol
    std::vector<CMFileItemPtr> fileItems() const override;
    std::vector<CMFileItemPtr> filteredFileItems() const override;
    void setFilteredFileItems(std::vector<CMFileItemPtr> items) override;
    std::string filterText() const override;
    void setFilterText(std::string text) override;
    std::vector<std::string> allowedUTIs() const override;
    void setAllowedUTIs(std::vector<std::string> types) override;

    CMFileItemPtr directoryFileItem() const;
    // Set the folder to list, then call observeDirectoryFileItem (it presents the folder on the
    // loading queue), before the first reload.
    void setDirectoryFileItem(CMFileItemPtr item);
    void observeDirectoryFileItem();
    void setDelegate(std::weak_ptr<CMFileListDelegate> delegate);

    // Reloads on the loading queue, with what each row shows (the items' display facts, the
    // folder's too) read there within a look's patience; the completion runs on the main queue
    // with true when the list changed or a row learnt what it did not know. A list released before
    // the work runs never calls the completion.
    void reload(std::function<void(bool changed)> completion);
    // The folder's entries as new, unstarted items, in listing order; never fails.
    std::vector<CMFileItemPtr> loadDirectory() const;
    // Every entry of the allowed types under `folder` (optionally its sub-folders too), sorted by
    // name, becomes fileItems. filteredFileItems is left alone.
    void allowedFileItems(const std::filesystem::path& folder, bool includingSubfolders);
    void applyFilter();

    // Events: posting is queued on the main queue.
    static void postEvent(const Event& event);
    void handleFileListEvent(const Event& event);

    // File operations. A database file travels with its "-journal", "-wal" and "-shm"
    // companions. Nothing is replaced: an existing destination (or companion destination) fails.
    // Removes the items from the recents, then deletes them; the completion runs on the recents
    // store's queue with the last deletion error.
    static void removeFileItems(std::vector<CMFileItemPtr> items,
                                std::function<void(const std::optional<FileError>&)> completion);
    static std::optional<FileError> deleteFileItems(const std::vector<CMFileItemPtr>& items,
                                                    std::vector<CMFileItemPtr>& deleted);
    static std::optional<FileError> copyFileItem(const CMFileItemPtr& item, const std::filesystem::path& destination);
    static std::optional<FileError> moveFileItem(const CMFileItemPtr& item, const std::filesystem::path& destination);
    // Moves the contents of both inbox folders into `destination` under free names.
    static InboxImport importInboxFiles(const std::filesystem::path& destination);
    static InboxImport moveInboxFolder(const std::filesystem::path& inbox, const std::filesystem::path& destination);

private:
    explicit CMFileList(std::vector<std::string> allowedUTIs);
    void startObservingDirectoryFileItem();
    // `answered`: per item, whether its file system answered the look just made.
    void assignFileItems(std::vector<CMFileItemPtr> items, const std::vector<bool>& answered);

    FilteredFileItems items_;
    mutable std::mutex mutex_;
    std::vector<std::string> allowedUTIs_;
    CMFileItemPtr directoryFileItem_;
    std::weak_ptr<CMFileListDelegate> delegate_;
    std::shared_ptr<DispatchQueue> loadingQueue_;
    ObserverToken eventObserver_;
};

}  // namespace cobblemere
