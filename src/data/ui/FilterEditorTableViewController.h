#pragma once

#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/ui/BrowseFileListTabBarControllerDelegate.h"
#include "data/FilterExpression.h"
#include "data/ui/FilterCell.h"
#include "editor/CMTextDocument.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/UnsavedWork.h"

namespace cobblemere {

class BarButtonItem;
class CMPopoverTableViewController;
struct FilterEditorRequest;

// Edits the filter tree kept in one filter file: one section per top-level condition (the
// condition, then its children, then "Add Filter"), "Reset Filter" above and "Add Filter" below.
// Apply writes the tree to the file and hands the file and the tree to whoever opened the editor;
// an unnamed (temporary) filter can be saved under a name; Cancel drops what was not applied.
// Without fields (opened from the document browser) the tree is shown read-only.
class FilterEditorTableViewController : public TableViewController,
                                        public CMTextDocumentDelegate,
                                        public BrowseFileListTabBarControllerDelegate,
                                        public FilterCellDelegate,
                                        public UnsavedWorkHolder {
    Q_OBJECT
public:
    static constexpr const char* identifier = "Filter Editor Table View Controller Navi";

    explicit FilterEditorTableViewController(QObject* parent = nullptr);
    ~FilterEditorTableViewController() override;

    // Set before the view loads.
    std::vector<std::string> fields;
    std::function<void(const std::filesystem::path&, const std::shared_ptr<FilterExpression>&)> expressionDidApplied;
    std::function<void()> openDidPressed;
    const std::shared_ptr<CMTextDocument>& textDocument() const { return textDocument_; }
    void setTextDocument(std::shared_ptr<CMTextDocument> document);

    const std::shared_ptr<FilterExpression>& filterExpression() const { return filterExpression_; }
    bool allowEdit() const { return allowEdit_; }
    BarButtonItem* applyButton() const { return applyButton_; }

    void reloadFilterFromDocument();
    // The tree differs from what was read or applied last.
    bool hasUnappliedChanges() const;
    // Unapplied changes are asked about before the editor goes; Save applies them.
    bool hasOwnUnsavedWork() override { return hasUnappliedChanges(); }
    void confirmLeavingOwnWork(std::function<void(bool mayLeave)> answered) override;
    void setEditingEnabled(bool enabled);
    int addFilterSectionIndex() const;
    bool isAddFilterRow(IndexPath indexPath) const;
    std::shared_ptr<FilterExpression> expressionForSection(int section) const;
    // The condition a row shows; null for the reset and add rows.
    std::shared_ptr<FilterExpression> expressionAt(IndexPath indexPath) const;
    // The row widget of a condition, once shown.
    FilterCell* filterCell(IndexPath indexPath) const;

    void applyPressed();
    void cancelPressed();
    void resetPressed();
    void morePressed();
    void addFilter(IndexPath indexPath);
    void deleteCondition(IndexPath indexPath);
    void promptSaveFilter(const std::string& presetName = {});
    // The folder picked for Save and the name typed for it.
    void saveFilterFile(const std::vector<std::filesystem::path>& urls, const std::string& name);
    // A name that cannot be saved: the "Error" alert, then the prompt again with that name.
    void showSaveNameError(const std::string& message, const std::string& name);

    // Presents the editor in its navigation controller over `host`, on the request's file.
    static void presentEditor(ViewController& host, FilterEditorRequest request);
    // Opens filter files from the document browser, read-only.
    static void registerFileOpener();

    // Table.
    int numberOfSections(TableView&) override;
    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    std::vector<ContextAction> contextActions(TableView&, IndexPath indexPath) override;

    // Condition rows.
    void logicCompoundButtonPressed(FilterCell& cell) override;
    void fieldButtonPressed(FilterCell& cell) override;
    void operatorButtonPressed(FilterCell& cell) override;
    void valueTextFieldEditingChanged(FilterCell& cell) override;
    void deleteRequested(FilterCell& cell) override;

    // Document.
    void textDocumentDidEnableEditing(CMTextDocument& document) override;
    void textDocumentDidDisableEditing(CMTextDocument& document) override;
    void textDocumentDidUpdateContent(CMTextDocument& document, bool isRealTime) override;
    void textDocumentDidFail(CMTextDocument& document, const CMTextDocumentFailure& failure,
                             bool userInteractionPermitted) override;
    void textDocumentDidDetectConflict(CMTextDocument& document) override;

    // The folder picker of Save.
    void didPickURLs(BrowseFileListTabBarController& browser, const std::vector<std::filesystem::path>& urls) override;
    void didCancel(BrowseFileListTabBarController& browser) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    class Fields;
    void reloadTable();
    void installCells();
    void finishApply();
    // A picker as a popup at the control; it closes itself.
    void presentPicker(CMPopoverTableViewController* picker, QWidget* anchor);
    // The condition of an editable row; null while read-only.
    std::shared_ptr<FilterExpression> editableExpression(const FilterCell& cell) const;
    std::function<void()> reloadLater();
    std::optional<IndexPath> indexPathForCell(const FilterCell& cell) const;
    bool isUnnamed() const;
    std::optional<std::string> encodedTree() const;

    std::shared_ptr<FilterExpression> filterExpression_;
    std::shared_ptr<CMTextDocument> textDocument_;
    std::shared_ptr<Fields> fieldsSource_;
    bool allowEdit_ = false;
    bool applyWaitsForConflict_ = false;
    bool readFailed_ = false;
    std::optional<std::string> appliedText_;
    QPointer<BarButtonItem> applyButton_;
    QPointer<BarButtonItem> moreButton_;
};

}  // namespace cobblemere
