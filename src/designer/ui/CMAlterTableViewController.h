#pragma once

#include <QLabel>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/SQLiteError.h"
#include "designer/ui/AlterTableDataSource.h"
#include "foundation/ui/AppRoutes.h"
#include "foundation/ui/CMSegmentedView.h"
#include "platform/ui/UnsavedWork.h"
#include "platform/ui/ViewController.h"

class QLabel;
class QVBoxLayout;

namespace cobblemere {

class BarButtonItem;
class CMAlterTable;
class QueryResultViewController;

// The schema designer: the table's name, a strip of eight pages and the page chosen in it.
// Every page edits one model in place; Apply turns the difference to the model as loaded into
// a script that the user reviews and runs; Revert loads both again.
class CMAlterTableViewController : public ViewController,
                                   public AlterTableDataSource,
                                   public CMSegmentedViewDataSource,
                                   public CMSegmentedViewDelegate,
                                   public UnsavedWorkHolder {
    Q_OBJECT
public:
    struct AlterTableGuideItem {
        std::string identifier;
        std::string title;
        std::string storyboardID;
    };

    explicit CMAlterTableViewController(QObject* parent = nullptr);
    ~CMAlterTableViewController() override;

    // Set before the view loads; the designer holds the table's database from then on.
    void setTable(std::shared_ptr<CMLocalDatabaseTable> table);
    // Told after a script ran without error (the sidebar lists the tables again).
    SchemaDidChange schemaDidChange;

    std::shared_ptr<CMLocalDatabaseTable> table() const override { return table_; }
    CMAlterTable* alterTable() const override { return alterTable_.get(); }
    CMAlterTable* originalAlterTable() const override { return originalAlterTable_.get(); }
    std::shared_ptr<CMDatabaseProtocol> database() const override;

    const std::vector<AlterTableGuideItem>& guideItems() const { return guideItems_; }
    std::int64_t ddlItemIndex() const { return static_cast<std::int64_t>(guideItems_.size()) - 1; }
    CMSegmentedView* segmentedView() const { return segmentedView_; }
    QLabel* titleLabel() const { return titleLabel_; }
    ViewController* contentViewController() const { return content_; }
    AlterTableContentViewControllerProtocol* contentPage() const;

    virtual void updateTitle();
    // Loads both models again and shows the page again; an error is shown and the models
    // held before stay.
    virtual void reloadAlterTables();
    std::optional<SQLiteError> makeAlterTables();
    virtual void selectGuideItem(CMSegmentedView& segmentedView);
    virtual void showGuideItem(ViewController* page);

    void applyPressed();
    void revertPressed();
    // A design that differs from the table as loaded is unsaved work: leaving asks first.
    bool hasOwnUnsavedWork() override;
    void confirmLeavingOwnWork(std::function<void(bool mayLeave)> answered) override;
    void addPressed();

    std::int64_t numberOfItems(CMSegmentedView&) override { return static_cast<std::int64_t>(guideItems_.size()); }
    std::string titleForItem(CMSegmentedView&, std::int64_t index) override;
    void didSelect(CMSegmentedView& segmentedView) override { selectGuideItem(segmentedView); }
    bool shouldSelect(CMSegmentedView& segmentedView, std::int64_t index) override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    void scriptRunFinished(QueryResultViewController& review, const std::optional<SQLiteError>& error);
    void updateEnabledState();

    std::shared_ptr<CMLocalDatabaseTable> table_;
    std::shared_ptr<CMDatabaseProtocol> database_;
    // Shared with an Apply still writing its script off the main thread.
    std::shared_ptr<CMAlterTable> alterTable_;
    std::shared_ptr<CMAlterTable> originalAlterTable_;
    bool applying_ = false;
    std::vector<AlterTableGuideItem> guideItems_;
    QPointer<QLabel> titleLabel_;
    QPointer<CMSegmentedView> segmentedView_;
    QWidget* separator_ = nullptr;
    QVBoxLayout* pageLayout_ = nullptr;
    QPointer<ViewController> content_;
    BarButtonItem* applyItem_ = nullptr;
    BarButtonItem* revertItem_ = nullptr;
    BarButtonItem* addItem_ = nullptr;
};

// The designer on a table (one not yet created carries its name and an empty text).
ViewController* makeAlterTableViewController(std::shared_ptr<CMLocalDatabaseTable> table,
                                             SchemaDidChange schemaDidChange);

}  // namespace cobblemere
