#pragma once

#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/BrowseGoal.h"
#include "browser/CMFileItem.h"
#include "browser/CMFileListBrowserCommonPickerDelegate.h"
#include "browser/CMFileListProtocol.h"
#include "browser/ui/CMFileListCell.h"
#include "foundation/ui/EditMenu.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableViewController.h"

class QToolBar;

namespace cobblemere {

class BarButtonItem;
class CMFileListBackgroundView;
class CMFileListEmptyFilePlaceholder;
class CMStoreFileList;

// The table screen every file list of the browser derives from: the list's filtered items as
// the rows of one section, search, multiple selection with the share and delete toolbar,
// Select/Done, the placeholder under an empty top-level list, the buttons of picker mode and
// the one operation that opens an item.
class CMFileListBrowserCommon : public TableViewController {
    Q_OBJECT
public:
    ~CMFileListBrowserCommon() override;

    QPointer<BarButtonItem> cancelBarButtonItem;
    QPointer<BarButtonItem> selectBarButtonItem;
    QPointer<BarButtonItem> shareBarButtonItem;
    QPointer<BarButtonItem> deleteBarButtonItem;
    QPointer<QToolBar> toolBar;
    BrowseGoal goal = BrowseGoal::browse;
    BrowseType browseTabType = BrowseType::localFile;
    bool isFilePickerMode = false;
    bool allowCreateNewFile = true;
    std::string emptyFilePlaceholderTitle;
    std::string emptyFilePlaceholderDetail;

    // Receives the pick or the cancel; held weakly (the object must be a QObject).
    void setFilePickerDelegate(QObject* delegate) { filePickerDelegate_ = delegate; }
    CMFileListBrowserCommonPickerDelegate* filePickerDelegate() const;
    QObject* filePickerDelegateObject() const { return filePickerDelegate_; }

    CMFileListProtocol& fileListCommon() const { return *fileList_; }

    // --- Hooks ---
    virtual bool isTopLevelList() const { return false; }
    // Which kind of list screen a folder opened from this one becomes.
    virtual std::string storyboardIdentifier() const = 0;
    // Reloads the rows from the already updated list; reads nothing from storage (the rows show
    // what the list's loading read).
    virtual void reloadRows(bool animated);
    virtual bool hasSelectedItems();
    // Opens the item in the screen that fits its type (see the .cpp for the order of checks).
    virtual void openFileItem(const CMFileItemPtr& item, bool animated);
    virtual void copyExtraSettings(CMFileListBrowserCommon& newList) { (void)newList; }
    virtual void setEditingMode(bool editing);
    virtual void updateToolbarItems();
    // Asks before deleting (or taking off the list) exactly these items; nothing by default.
    virtual void deleteFileItems(const std::vector<CMFileItemPtr>& items) { (void)items; }
    // Ends a pick or a cancel: closes the search, then the browser, then runs the completion.
    virtual void finishPicking(std::function<void()> completion);
    virtual void saveLastLocation() {}
    // The shared edit commands the list answers while it has focus (none by default).
    virtual bool canPerformEditAction(EditMenuAction action) const {
        (void)action;
        return false;
    }
    virtual void performEditAction(EditMenuAction action) { (void)action; }
    // The row that keys act on: the current row of the list, when it shows one.
    std::optional<IndexPath> currentIndexPath();
    // Copies the opener's settings into this new list.
    void inheritBrowseSettings(CMFileListBrowserCommon& opener);

    // --- Actions ---
    void selectPressed();
    void donePressed() { setEditingMode(false); }
    void selectAllPressed();
    void deselectAllPressed();
    void sharePressed();
    void deletePressed();
    void cancelPressed();
    // A click (or Return) on a row: opens the item, or only selects while editing.
    void tapRow(IndexPath indexPath);

    // The items of these rows as they are now, handed to deleteFileItems.
    void deleteItems(const std::vector<IndexPath>& indexPaths);

    // The rows as last loaded into the table, and their cells.
    const std::vector<CMFileItemPtr>& rows() const { return rows_; }
    // The item of a row as last loaded; null for no such row.
    CMFileItemPtr itemAt(IndexPath indexPath) const;
    const CMFileListCell* cellAt(int row) const;
    CMFileListEmptyFilePlaceholder* emptyFilePlaceholder() const { return placeholder_; }
    // Whether the placeholder is part of the screen now (independent of the window being shown).
    bool isEmptyFilePlaceholderShown() const;
    // The URLs of the selected rows, in table order.
    std::vector<std::filesystem::path> selectedFileURLs();

    // Kinds of list screens by storyboard identifier, used when a folder is opened.
    using ScreenFactory = std::function<CMFileListBrowserCommon*(const std::filesystem::path& folder)>;
    static void registerScreen(const std::string& identifier, ScreenFactory factory);
    static CMFileListBrowserCommon* makeScreen(const std::string& identifier, const std::filesystem::path& folder);

    // TableViewDataSource / TableViewDelegate
    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    void didSelectRow(TableView&, IndexPath indexPath) override;
    void didDeselectRow(TableView&, IndexPath indexPath) override;
    void didActivateRow(TableView&, IndexPath indexPath) override;

protected:
    explicit CMFileListBrowserCommon(std::shared_ptr<CMFileListProtocol> fileList, QObject* parent = nullptr);

    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void updateSearchResults(const std::string& text) override;

    // The folder a picker's Done button delivers; only folder lists have one.
    virtual std::optional<std::filesystem::path> pickableFolder() const { return std::nullopt; }
    // Makes a configured cell for the item with this list's allowed types.
    CMFileListCell makeCell(const CMFileItemPtr& item) const;
    void updateEmptyFilePlaceholderVisibility();
    // Shows the loading overlay over the stack and returns the widget it covers. Take it down
    // there (ProgressHUD::hide): by the time loading ends this screen may have left the stack, or
    // be gone.
    QPointer<QWidget> showLoadingOverlay();
    // Reloads a list fed by a store under the loading overlay, then the rows.
    void reloadStoreList(CMStoreFileList& list);
    // A row's menu of one destructive "Remove" (none while editing), for the item the menu was
    // opened on wherever a reload moves its row meanwhile.
    std::vector<ContextAction> removeRowActions(IndexPath indexPath);
    CMFileListBackgroundView* backgroundView() const { return backgroundView_; }
    // The item (by normalised path) that becomes the highlighted and current row once a list
    // change brings it: a copy just made, an item just renamed.
    void followItemAfterChange(std::string normalisedPath) { followedPath_ = std::move(normalisedPath); }

private:
    void tap(IndexPath indexPath);
    // Remakes the item's row from what is known of it now.
    void showRowAgain(const CMFileItemPtr& item);
    void restoreHighlightedRows(std::vector<std::string> selectedPaths, std::string currentPath);
    void deliverPick(const std::filesystem::path& url);

    std::shared_ptr<CMFileListProtocol> fileList_;
    QPointer<QObject> filePickerDelegate_;
    std::vector<CMFileItemPtr> rows_;
    std::vector<CMFileListCell> cells_;
    CMFileListEmptyFilePlaceholder* placeholder_ = nullptr;
    CMFileListBackgroundView* backgroundView_ = nullptr;
    bool loadedRows_ = false;
    std::string followedPath_;
};

}  // namespace cobblemere
