#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "browser/CMExternalFileList.h"
#include "browser/ui/CMFileListBrowserCommon.h"
#include "platform/ui/DocumentPicker.h"

namespace cobblemere {

class BrowseAddGuideTableViewController;
class CMExternalFilesManager;

// The folders and files bookmarked from outside the documents folder. "+" opens another one in
// place through the file dialog; "Remove" forgets bookmarks, never files.
class ExternalFilesTableViewController : public CMFileListBrowserCommon {
    Q_OBJECT
public:
    // `manager` defaults to the shared store.
    explicit ExternalFilesTableViewController(std::shared_ptr<CMExternalFilesManager> manager = nullptr,
                                              QObject* parent = nullptr);

    QPointer<BarButtonItem> addBarButtonItem;

    CMExternalFileList& externalFileList() const { return *list_; }

    bool isTopLevelList() const override { return true; }
    std::string storyboardIdentifier() const override { return "File List Browser"; }
    void deleteFileItems(const std::vector<CMFileItemPtr>& items) override;
    void saveLastLocation() override;
    void setEditingMode(bool editing) override;
    std::vector<ContextAction> contextActions(TableView&, IndexPath indexPath) override;

    void updateEmptyFilePlaceholder();
    void addPressed();
    BrowseAddGuideTableViewController* makeAddGuide();
    // The file dialog's settings for the given types: folders alone pick folders.
    static DocumentPicker::Options documentPickerOptions(const std::vector<std::string>& typeIdentifiers);
    // The types "Open an External File" offers for the list's allowed types.
    std::vector<std::string> externalFileTypes() const;
    void presentDocumentPicker(const std::vector<std::string>& typeIdentifiers);
    // Bookmarks a picked item (unless it lies in the documents folder) and opens it.
    void documentPickerDidPickDocuments(const std::vector<std::filesystem::path>& urls);
    void reloadList();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    ExternalFilesTableViewController(std::shared_ptr<CMExternalFileList> list,
                                     std::shared_ptr<CMExternalFilesManager> manager, QObject* parent);
    CMExternalFilesManager& manager() const;

    std::shared_ptr<CMExternalFileList> list_;
    std::shared_ptr<CMExternalFilesManager> manager_;
};

}  // namespace cobblemere
