#pragma once

#include <filesystem>
#include <memory>

#include "browser/CMFileList.h"
#include "browser/ui/CMFileListBrowserCommon.h"
#include "platform/DispatchQueue.h"

namespace cobblemere {

class BrowseAddGuideTableViewController;

// The screen showing the contents of one folder: titled after the folder, loaded under the
// progress overlay each time it appears, reacting to file-list events only while it is the top
// of its navigation stack, and offering the add sheet through its "+" button.
class CMFileListBrowser : public CMFileListBrowserCommon, public CMFileListCellDelegate {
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

    // Reloads the folder from storage under the overlay; cells are prepared off the main thread.
    void reloadFileList();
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

    // CMFileListCellDelegate: duplicating and renaming come with the file operations.
    void fileListCellDidRequestDuplicate(CMFileListCell&) override {}
    void fileListCellDidRequestRename(CMFileListCell&) override {}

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
    bool dragAndDropEnabled_ = false;
};

// Makes folder screens the target of the shared folder-browser seam (idempotent).
void installFileListBrowserPusher();

}  // namespace cobblemere
