#pragma once

#include <QPointer>
#include <filesystem>
#include <memory>
#include <vector>

#include "browser/CMFileList.h"
#include "browser/FileBookmark.h"
#include "browser/FileError.h"
#include "browser/ui/CMFileListBrowserCommon.h"
#include "database/CMLocalDatabase.h"
#include "platform/DispatchQueue.h"
#include "platform/ui/TableViewDragDrop.h"

namespace cobblemere {

class BrowseAddGuideTableViewController;
class FileListItemOperation;

// The screen showing the contents of one folder: titled after the folder, loaded under the
// progress overlay each time it appears, reacting to file-list events only while it is the top
// of its navigation stack, and offering the add sheet through its "+" button.
class CMFileListBrowser : public CMFileListBrowserCommon,
                          public CMFileListCellDelegate,
                          public TableViewDragDelegate,
                          public TableViewDropDelegate {
    Q_OBJECT
public:
    static constexpr const char* identifier = "File List Browser";

    explicit CMFileListBrowser(QObject* parent = nullptr);
    ~CMFileListBrowser() override;

    QPointer<BarButtonItem> addBarButtonItem;
    bool disableReloadData = false;
    bool allowCreateFilterFile = false;

    CMFileList& fileList() const;
    // Sets the folder shown; call before the screen first appears.
    void setDirectory(const std::filesystem::path& folder);
    std::filesystem::path directory() const;

    // Reloads the folder from storage under the overlay (the browser takes no input until it
    // is read, or for a look's patience when the folder lies on a share), or without it; what the
    // rows show is read on the list's loading queue.
    void reloadFileList(bool withOverlay = true);
    void updateTitle();
    // Whether rows may be dragged out and files dropped in (only inside the documents folder).
    bool isDragAndDropEnabled() const { return dragAndDropEnabled_; }
    void addPressed();
    // Builds the add sheet as "+" presents it.
    BrowseAddGuideTableViewController* makeAddGuide();

    // CMFileListBrowserCommon
    bool isTopLevelList() const override;
    std::string storyboardIdentifier() const override { return identifier; }
    void copyExtraSettings(CMFileListBrowserCommon& newList) override;
    void saveLastLocation() override;
    void setEditingMode(bool editing) override;

    // CMFileListCellDelegate
    void fileListCellDidRequestDuplicate(CMFileListCell& cell) override;
    void fileListCellDidRequestRename(CMFileListCell& cell) override;

    // --- New items ---
    // What the name prompt of a new item needs; `create` makes the item at the URL.
    struct NewItemRequest {
        std::string title;
        std::string message;
        std::vector<std::string> allowedExtensions;
        std::string initialName;
        bool isFolder = false;
        std::function<std::optional<FileError>(const std::filesystem::path&)> create;
    };
    void promptNewDatabase(CMLocalDatabase::JournalMode mode);
    void promptNewSampleDatabase();
    void promptNewSQLFile();
    void promptNewCSVFile();
    void promptNewFilterFile();
    void promptNewFolder();
    void createFileItem(NewItemRequest request);
    void presentFileExistsAlert(NewItemRequest request, const std::filesystem::path& url);
    void didCreateFileItem(const std::filesystem::path& url, bool isFolder);
    // The SQL script the sample database is made from (a resource of the application).
    static std::optional<std::string> sampleDatabaseScript();

    // --- Rename, duplicate, delete ---
    void duplicateFileItem(const CMFileItemPtr& item);
    void renameFileItem(const CMFileItemPtr& item);
    void presentRenamePrompt(const CMFileItemPtr& item, const std::string& proposedName = {});
    void presentNameTakenAlert(const CMFileItemPtr& item, const std::string& takenName);
    void deleteFileItems(const std::vector<CMFileItemPtr>& items) override;
    std::vector<ContextAction> contextActions(TableView&, IndexPath indexPath) override;
    bool canPerformEditAction(EditMenuAction action) const override;
    void performEditAction(EditMenuAction action) override;

    // --- Import ---
    void presentImportPicker();
    // Copies the chosen files into the shown folder under free names, off the main thread.
    void importPickedDocuments(std::vector<std::filesystem::path> urls);

    // --- Drag and drop (only inside the documents folder) ---
    // A drag carries the items' URLs and, in a private type, the folder it starts from.
    static constexpr const char* sourceFolderMimeType = "application/x-cobblemere-source-folder";
    // The types a drop may bring: those of the list's extensions, and folders when allowed.
    std::vector<std::string> acceptedTypeIdentifiers() const;
    // The folder a drag of this application started from; none for a drag from elsewhere.
    static std::optional<std::filesystem::path> localDragSourceFolder(const QMimeData& data);
    // What a drop does: within the application it moves (cancelled onto its own folder); from
    // elsewhere it copies. `destinationFolder` is the folder row under the pointer, if any.
    static TableViewDropProposal dropProposal(bool local, const std::optional<std::filesystem::path>& destinationFolder,
                                              const std::filesystem::path& sourceFolder,
                                              const std::filesystem::path& shownFolder);
    QMimeData* mimeDataForDrag(TableView& table, const std::vector<IndexPath>& rows) override;
    bool canHandleDrop(TableView& table, const QMimeData& data) override;
    TableViewDropProposal dropProposal(TableView& table, const QMimeData& data,
                                       std::optional<IndexPath> destination) override;
    void performDrop(TableView& table, const QMimeData& data, std::optional<IndexPath> destination,
                     const TableViewDropProposal& proposal) override;
    // Hands a drop's operations to the main operation queue under the progress overlay.
    void runDropOperations(std::vector<std::shared_ptr<FileListItemOperation>> operations);

    // CMFileListDelegate answers (forwarded by the list's delegate object).
    bool fileListShouldHandleEvents();
    void fileListDidChangeRows();
    void fileListDidDeleteItems();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    std::optional<std::filesystem::path> pickableFolder() const override;

private:
    CMFileListBrowser(std::shared_ptr<CMFileList> list, QObject* parent);
    class ListDelegate;
    std::shared_ptr<CMFileList> list_;
    std::shared_ptr<ListDelegate> listDelegate_;
    // The hosts of the loading overlays this screen's reloads showed and have not hidden yet. A
    // list released with its screen ends no load, so the screen hides them when it goes.
    std::vector<QPointer<QWidget>> loadingOverlays_;
    void endLoadingOverlay(const QPointer<QWidget>& host);
    // Whether the folder lies in the documents folder; one on a share is told by its name.
    bool isFolderInsideDocuments() const;
    void saveLastLocation(std::optional<FileBookmark::Data> bookmark);
    // The extensions the list's types declare.
    std::vector<std::string> allowedPathExtensions() const;
    void runCreation(const NewItemRequest& request, const std::filesystem::path& url);
    void showError(const FileError& error);
    // The folder row at the index path, if the row is a folder.
    std::optional<std::filesystem::path> destinationFolder(std::optional<IndexPath> destination) const;
    bool dragAndDropEnabled_ = false;
};

// Makes folder screens the target of the shared folder-browser seam (idempotent).
void installFileListBrowserPusher();

}  // namespace cobblemere
