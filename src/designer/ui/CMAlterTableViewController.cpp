/*
 * Hosts the designer's pages around two models loaded from the same table: one that the pages edit
 * and one kept as loaded for comparison. Choosing a segment makes a page, gives it this controller
 * as data source and swaps it in for the old one. Apply first ends any open edit, writes the
 * script from the two models on another thread, then presents it for review. A script run without
 * error, like Revert, leads back to reloadAlterTables, which replaces the pair. Pages must
 * therefore fetch the model anew after a reload rather than keep its pointer.
 */
#include "designer/ui/CMAlterTableViewController.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "database/CMLocalDatabaseTable.h"
#include "designer/CMAlterTable.h"
#include "designer/DeletedColumnWarnings.h"
#include "designer/ui/AlterTablePages.h"
#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UnsavedChangesAlert.h"
#include "query/ui/QueryResultViewController.h"
#include "query/ui/ScriptReview.h"

namespace cobblemere {

namespace {

CMAlterTableViewController::AlterTableGuideItem guideItem(const char* identifier, const char* storyboardID) {
    return {identifier, localizedString(identifier), storyboardID};
}

}  // namespace

// DDL has to stay the last item, because ddlItemIndex() is the list's size less one: 7 with these
// eight.
CMAlterTableViewController::CMAlterTableViewController(QObject* parent)
    : ViewController(parent),
      guideItems_{guideItem("Fields", "Alter Table Fields Table View Controller"),
                  guideItem("Foreign Keys", "Foreign Keys Table View Controller"),
                  guideItem("Indexes", "Indexes Table View Controller"),
                  guideItem("Triggers", "Triggers Table View Controller"),
                  guideItem("Uniques", "Alter Table Uniques Table View Controller"),
                  guideItem("Checks", "Checks Table View Controller"),
                  guideItem("Table Options", "Table Options Table View Controller"),
                  guideItem("DDL", "Alter Table DDL View Controller")} {
    applyItem_ = new BarButtonItem(
        localizedString("Apply"), [this] { applyPressed(); }, this);
    applyItem_->setStyle(BarButtonItem::Style::done);
    revertItem_ = new BarButtonItem(
        localizedString("Revert"), [this] { revertPressed(); }, this);
    addItem_ = new BarButtonItem(
        BarButtonItem::SystemItem::add, [this] { addPressed(); }, this);
}

// The strip holds this controller as data source and delegate and may still exist while the rest
// of the object is torn down, so it is detached first.
CMAlterTableViewController::~CMAlterTableViewController() {
    if (segmentedView_) {
        segmentedView_->setDataSource(nullptr);
        segmentedView_->setDelegate(nullptr);
    }
}

void CMAlterTableViewController::setTable(std::shared_ptr<CMLocalDatabaseTable> table) {
    table_ = std::move(table);
    // The review and the pages' background reads run on the database after the window that
    // opened the designer may have closed it: they hold it, not the table.
    database_.reset();
    // The lock gives null when no shared_ptr owns the database, and database_ then stays empty.
    // The cast is needed because the pointer is kept as non-const.
    if (table_ && table_->database())
        database_ = std::const_pointer_cast<CMDatabaseProtocol>(table_->database()->weak_from_this().lock());
}

std::shared_ptr<CMDatabaseProtocol> CMAlterTableViewController::database() const { return database_; }

AlterTableContentViewControllerProtocol* CMAlterTableViewController::contentPage() const {
    return dynamic_cast<AlterTableContentViewControllerProtocol*>(content_.data());
}

QWidget* CMAlterTableViewController::loadView() {
    auto* view = new QWidget();
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0);
    titleLabel_ = new QLabel(view);
    titleLabel_->setAlignment(Qt::AlignCenter);
    QFont font = titleLabel_->font();
    font.setBold(true);
    titleLabel_->setFont(font);
    layout->addWidget(titleLabel_);
    segmentedView_ = new CMSegmentedView(view);
    segmentedView_->setCenterContent(true);
    // Every page's title shows at once in a detail column beside the sidebar, also on a small
    // screen: the segments narrow their padding before the strip scrolls.
    segmentedView_->setMinimumTitlePadding(12);
    segmentedView_->setDataSource(this);
    segmentedView_->setDelegate(this);
    segmentedView_->setAccessibleName(QString::fromStdString(localizedString("Pages")));
    layout->addWidget(segmentedView_);
    layout->addSpacing(4);
    separator_ = new QFrame(view);
    static_cast<QFrame*>(separator_)->setFrameShape(QFrame::HLine);
    separator_->setFixedHeight(1);
    separator_->setForegroundRole(QPalette::Mid);
    layout->addWidget(separator_);
    pageLayout_ = new QVBoxLayout();
    pageLayout_->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the page all the height that the title and the strip leave over.
    layout->addLayout(pageLayout_, 1);
    return view;
}

void CMAlterTableViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    updateTitle();
    // The models are loaded before a segment is selected, so the first page finds them. A virtual
    // table starts on the DDL page, the only one shouldSelect allows it.
    reloadAlterTables();
    segmentedView_->setSelectedIndex(table_ && table_->isVirtualTable() ? ddlItemIndex() : 0, false);
}

void CMAlterTableViewController::viewWillAppear() {
    ViewController::viewWillAppear();
    updateTitle();
    // The page is drawn again because an editor pushed on top of it may have changed the model
    // meanwhile.
    if (auto* page = contentPage()) page->reloadUI();
}

void CMAlterTableViewController::updateTitle() {
    // A desktop column always has its navigation bar: the table's name goes there (and on the
    // back buttons of pushed pages); the label above the strip names it only without a bar.
    const std::string name = table_ ? table_->name() : std::string();
    setTitle(name);
    if (navigationController()) {
        titleLabel_->clear();
        titleLabel_->setVisible(false);
    } else {
        titleLabel_->setText(QString::fromStdString(name));
        titleLabel_->setVisible(true);
    }
}

// Loads the table twice, so that edits to one model cannot show in the other. Both go into locals
// first and the members change only when both loads succeeded, so a failure at either one leaves
// the earlier pair in place, edits included.
std::optional<SQLiteError> CMAlterTableViewController::makeAlterTables() {
    if (!table_) return SQLiteError{-1, localizedUnknownError()};
    std::optional<SQLiteError> error;
    auto edited = std::make_unique<CMAlterTable>(table_);
    edited->load(error);
    if (error) return error;
    auto original = std::make_unique<CMAlterTable>(table_);
    original->load(error);
    if (error) return error;
    // The old models live on while a running Apply still holds them.
    alterTable_ = std::move(edited);
    originalAlterTable_ = std::move(original);
    return std::nullopt;
}

void CMAlterTableViewController::reloadAlterTables() {
    // An open text field is ended while the old model is still there to take its value; ended
    // later, it would write into the newly loaded one.
    if (auto* page = contentPage()) page->endEditing();
    if (auto error = makeAlterTables()) {
        showAlert(localizedError(), error->errorDescription);
        // After a failed first load there is no model, and this call is what switches Apply, Add
        // and the page off.
        updateEnabledState();
        return;
    }
    updateEnabledState();
    if (auto* page = contentPage()) page->reloadUI();
}

void CMAlterTableViewController::updateEnabledState() {
    // Without a loaded model nothing may edit or script it; the DDL page reads the database.
    const bool loaded = alterTable_ != nullptr;
    applyItem_->setEnabled(loaded);
    // Needs only the table, not a model, so that a failed load can be tried again with Revert.
    revertItem_->setEnabled(table_ != nullptr);
    addItem_->setEnabled(loaded);
    if (content_ && content_->isViewLoaded()) {
        const bool readsDatabase = segmentedView_ && segmentedView_->selectedIndex() == ddlItemIndex();
        content_->view()->setEnabled(loaded || readsDatabase);
    }
}

std::string CMAlterTableViewController::titleForItem(CMSegmentedView&, std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(guideItems_.size())) return {};
    return guideItems_[static_cast<std::size_t>(index)].title;
}

bool CMAlterTableViewController::shouldSelect(CMSegmentedView&, std::int64_t index) {
    if (table_ && table_->isVirtualTable()) return index == ddlItemIndex();
    return true;
}

void CMAlterTableViewController::selectGuideItem(CMSegmentedView& segmentedView) {
    const std::int64_t index = segmentedView.selectedIndex();
    if (index < 0 || index >= static_cast<std::int64_t>(guideItems_.size())) return;
    ViewController* page = makeAlterTablePage(guideItems_[static_cast<std::size_t>(index)].storyboardID);
    // The page classes are known here only as ViewController, so the cast finds the page contract.
    // It also gives null for an unknown identifier's null page, and deleting null does nothing.
    auto* contract = dynamic_cast<AlterTableContentViewControllerProtocol*>(page);
    if (!contract) {
        delete page;
        return;
    }
    // Must come before showGuideItem, which loads the page's view and so may already ask for the
    // model.
    contract->setDataSource(this);
    showGuideItem(page);
}

// Takes over the page as a child and schedules the previous one for deletion.
void CMAlterTableViewController::showGuideItem(ViewController* page) {
    // Asking for the view makes sure loadView has run, since pageLayout_ is null until then.
    view();
    if (content_) {
        // Text still being typed goes into the model before its page is gone.
        if (auto* old = contentPage()) old->endEditing();
        ViewController* old = content_;
        // Cleared before the teardown, so contentPage() gives null instead of a page half removed.
        content_ = nullptr;
        old->setAppeared(false);
        old->view()->hide();
        pageLayout_->removeWidget(old->view());
        old->removeFromParentViewController();
        // Deletion waits for the event loop, in case a call from the old page is still on the
        // stack.
        old->deleteLater();
    }
    content_ = page;
    addChildViewController(page);
    pageLayout_->addWidget(page->view());
    page->view()->show();
    page->didMoveToParentViewController(this);
    // Before the designer itself is on screen the page must not be told that it has appeared.
    if (isAppeared()) page->setAppeared(true);

    QList<BarButtonItem*> items;
    // Pages without something to add, those that do not implement the add protocol, get only
    // Revert and Apply.
    if (dynamic_cast<AlterTableAddProtocol*>(page)) items.append(addItem_);
    items.append(revertItem_);
    items.append(applyItem_);
    navigationItem().setRightBarButtonItems(items);
    updateEnabledState();
}

void CMAlterTableViewController::applyPressed() {
    // Nothing to apply: no script, and no need to read the database for one.
    if (applying_ || !hasOwnUnsavedWork()) return;
    // Writing the script reads the file (its foreign-key faults mean a check of every row of the
    // table and its children): off the main thread, under the overlay that holds the edits still.
    applying_ = true;
    // Shared by the worker, which fills it, and the completion, which reads it afterwards.
    auto rebuild = std::make_shared<CMAlterTable::Rebuild>();
    // The designer can be closed while the script is being written. The worker therefore captures
    // the models and the database, not this object, and the completion tests the guarded pointer
    // first.
    QPointer<CMAlterTableViewController> self(this);
    asyncExec(
        std::nullopt,
        [edited = alterTable_, original = originalAlterTable_, database = database_, rebuild] {
            *rebuild = edited->rebuild(*original);
            if (rebuild->script.empty()) return;
            for (std::string& warning : deletedColumnWarnings(*edited, *original))
                rebuild->warnings.push_back(std::move(warning));
        },
        {},
        [self, rebuild] {
            if (!self) return;
            self->applying_ = false;
            if (rebuild->script.empty()) return;
            presentScriptReview(
                rebuild->script, self->database(), *self,
                [self](QueryResultViewController& review, const std::optional<SQLiteError>& error) {
                    // The run can also outlast the designer. With nobody left to reload, the
                    // review is closed here after a success and stays open after an error.
                    if (self) {
                        self->scriptRunFinished(review, error);
                    } else if (!error) {
                        review.dismiss(true);
                    }
                },
                rebuild->warnings);
        });
}

void CMAlterTableViewController::scriptRunFinished(QueryResultViewController& review,
                                                   const std::optional<SQLiteError>& error) {
    // The query screen has shown the error; the review stays for another try or Cancel.
    if (error) return;
    review.dismiss(true);
    // The table now has the applied form, so both models are read again and the design no longer
    // counts as changed. This comes before the callback, which may refresh other lists.
    reloadAlterTables();
    if (schemaDidChange) schemaDidChange();
}

void CMAlterTableViewController::revertPressed() { reloadAlterTables(); }

// Not a mere query: it ends editing first, so that a value still in a text field counts as a
// change. applyPressed relies on this to have the model complete before the script is written.
// Without both models there is nothing to compare and the answer is false.
bool CMAlterTableViewController::hasOwnUnsavedWork() {
    if (!alterTable_ || !originalAlterTable_) return false;
    if (auto* page = contentPage()) page->endEditing();
    // What makes the script non-empty, without the database reads that writing it takes.
    if (alterTable_->definitionChanged(*originalAlterTable_)) return true;
    // Indexes are compared apart from the table definition, so a design whose only change is one
    // dropped index still counts as unsaved.
    const auto indexes = alterTable_->indexStatements(*originalAlterTable_, false);
    return !indexes.drop.empty() || !indexes.create.empty();
}

void CMAlterTableViewController::confirmLeavingOwnWork(std::function<void(bool mayLeave)> answered) {
    // Applying is a script the person reviews first, so the question offers no Save: Cancel
    // stays with the design, Discard leaves it.
    presentUnsavedChangesAlert(*this, table_ ? table_->name() : std::string(), {{}, {}, std::move(answered), {}});
}

void CMAlterTableViewController::addPressed() {
    if (!alterTable_) return;
    // The button is shared by the pages, so the current one is asked whether it can add. The
    // reload afterwards shows the new item in its list.
    auto* adder = dynamic_cast<AlterTableAddProtocol*>(content_.data());
    if (!adder) return;
    adder->addItem();
    if (auto* page = contentPage()) page->reloadUI();
}

// The table is set before anything can load the view, as viewDidLoad reads it at once. The screen
// is returned without a parent, so the caller has to take it over.
ViewController* makeAlterTableViewController(std::shared_ptr<CMLocalDatabaseTable> table,
                                             SchemaDidChange schemaDidChange) {
    auto* screen = new CMAlterTableViewController;
    screen->setTable(std::move(table));
    screen->schemaDidChange = std::move(schemaDidChange);
    return screen;
}

}  // namespace cobblemere
