#pragma once

#include <functional>
#include <string>
#include <vector>

#include "database/CMLocalDatabase.h"
#include "platform/ui/TableViewController.h"

namespace cobblemere {

// The "Choose an Action" sheet behind a "+" button: new files and folders, importing files,
// and opening an external folder or file in place. The presenter switches sections on, names
// the types its list accepts and supplies the handlers, all before the view loads; a chosen row
// closes the sheet and then runs its handler.
class BrowseAddGuideTableViewController : public TableViewController {
    Q_OBJECT
public:
    struct GuideItem {
        int tag = 0;
        std::string name;
        std::string iconName;
        std::string subTitle;
        bool operator==(const GuideItem&) const = default;
    };

    explicit BrowseAddGuideTableViewController(QObject* parent = nullptr);

    std::vector<GuideItem> createNewItems;
    std::vector<GuideItem> importItems;
    std::vector<GuideItem> openInPlaceItems;

    std::function<void(CMLocalDatabase::JournalMode)> newDatabasePressed;
    std::function<void()> newSampleDatabasePressed;
    std::function<void()> newSQLFilePressed;
    std::function<void()> newCSVFilePressed;
    std::function<void()> newFilterFilePressed;
    std::function<void()> newFolderPressed;
    std::function<void()> importFilesPressed;
    std::function<void()> openExternalFilePressed;
    std::function<void()> openExternalFolderPressed;

    std::vector<std::string> allowedUTIs;
    bool allowCreateNewFile = true;
    bool allowImportFiles = true;
    bool allowOpenInPlace = false;
    bool allowCreateFilterFile = false;

    // Builds the three row lists from the flags and allowedUTIs.
    void makeGuideItems();
    void cancelPressed();

    int numberOfSections(TableView&) override { return 3; }
    int numberOfRows(TableView&, int section) override;
    std::string titleForHeader(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    void didSelectRow(TableView&, IndexPath indexPath) override;

protected:
    void viewDidLoad() override;
    QSize preferredContentSize() override { return {360, 420}; }

private:
    const GuideItem* item(IndexPath indexPath) const;
    std::function<void()> handler(IndexPath indexPath) const;
};

}  // namespace cobblemere
