/*
 * Keeps a database's sidebar and the screen opened from it in two columns, and decides when that
 * screen may be swapped. A request enters through showDetailViewController, waits in
 * pendingDetail_ while the current screens are asked about unsaved work, then reaches
 * replaceDetail or is dropped if the person stays. When the sidebar's lists change and no longer
 * hold the shown table or view, the swap happens without asking. The URL travels both ways: down
 * to the sidebar before its view loads, and back up when the sidebar reports a change.
 */
#include "workspace/ui/DatabaseSplitViewController.h"

#include <QSplitter>
#include <algorithm>

#include "data/ui/TableDataViewController.h"
#include "data/ui/ViewDataViewController.h"
#include "query/ui/QueryResultViewController.h"
#include "platform/ui/NavigationController.h"
#include "workspace/DatabaseDisplayName.h"
#include "workspace/ui/DatabasePrimaryViewController.h"
#include "workspace/ui/DatabaseTitleViewController.h"
#include "platform/ui/UnsavedWork.h"

namespace cobblemere {

DatabaseSplitViewController::DatabaseSplitViewController(QObject* parent) : SplitViewController(parent) {
    primary_ = new DatabasePrimaryViewController;
    setViewController(new NavigationController(primary_), Column::primary);
    setViewController(new NavigationController(databaseTitleViewController()), Column::secondary);
    connect(primary_, &DatabasePrimaryViewController::urlDidChange, this, [this] { followSidebarURL(); });
    connect(primary_, &DatabasePrimaryViewController::listsDidChange, this,
            [this] { closeDetailWhoseObjectWentAway(); });
    // Collapsed to one column: the sidebar while nothing is open, else the opened screen.
    topColumnForCollapsing = [](SplitViewController& split, Column proposed) {
        auto& self = static_cast<DatabaseSplitViewController&>(split);
        return dynamic_cast<DatabaseTitleViewController*>(self.detailViewController()) ? Column::primary : proposed;
    };
}

// Once the sidebar's view has loaded, this only stores the URL and updates the title. That lets
// followSidebarURL pass the sidebar's own URL through here without sending it back.
void DatabaseSplitViewController::setUrl(const std::filesystem::path& url) {
    url_ = url;
    setTitle(databaseDisplayName(url));
    // The sidebar's view loads inside this one's, before viewDidLoad here: it needs the URL now.
    if (primary_ && !primary_->isViewLoaded()) primary_->setUrl(url);
}

void DatabaseSplitViewController::followSidebarURL() {
    if (!primary_) return;
    setUrl(primary_->url());
    // The placeholder reads the sidebar's URL only when told to, so its label has to be refreshed
    // here.
    if (title_) title_->updateDatabaseName();
}

DatabasePrimaryViewController* DatabaseSplitViewController::primaryViewController() const { return primary_; }

DatabaseTitleViewController* DatabaseSplitViewController::databaseTitleViewController() {
    // title_ is a QPointer: it turns null when the placeholder is deleted, and the next call then
    // makes a new one.
    if (!title_) title_ = new DatabaseTitleViewController(this);
    return title_;
}

ViewController* DatabaseSplitViewController::detailViewController() const {
    ViewController* detail = viewController(Column::secondary);
    // A screen that is not wrapped is returned as it is, and an empty column gives null; callers
    // rely on dynamic_cast coping with both.
    if (auto* navigation = dynamic_cast<NavigationController*>(detail)) return navigation->firstContentViewController();
    return detail;
}

void DatabaseSplitViewController::viewDidLoad() {
    SplitViewController::viewDidLoad();
    // Catches up on a URL that was set after the sidebar's view had loaded, which setUrl does not
    // pass on.
    if (primary_) primary_->setUrl(url_);
    if (title_) title_->updateDatabaseName();
}

void DatabaseSplitViewController::viewWillAppear() {
    SplitViewController::viewWillAppear();
    showColumn(Column::primary);
}

void DatabaseSplitViewController::viewDidAppear() {
    SplitViewController::viewDidAppear();
    // A sidebar-width primary column; the detail takes the rest, also when the window grows.
    if (!columnsSized_ && splitter() && splitter()->count() == 2) {
        // Stays true from here on, so a width the person dragged is not reset when the window
        // appears again. While the splitter lacks its two widgets the flag stays false and the
        // next appearance tries again.
        columnsSized_ = true;
        // The floor of 900 keeps the detail's share positive before the splitter has its real
        // width: at 500 wide the sizes are 280 and 620, at 1200 they are 280 and 920. QSplitter
        // scales them to the space it has.
        const int total = std::max(splitter()->width(), 900);
        splitter()->setSizes({280, total - 280});
    }
}

void DatabaseSplitViewController::confirmLeavingDetail(std::function<void()> proceed, std::function<void()> stay) {
    // Every screen of the detail column is asked: the one shown and those it was pushed over.
    if (ViewController* column = viewController(Column::secondary)) {
        confirmLeaving(*column, std::move(proceed), std::move(stay));
    } else if (proceed) {
        // With no detail column there is nobody to ask, so the caller goes on directly; stay is
        // not called.
        proceed();
    }
}

void DatabaseSplitViewController::showDetailViewController(ViewController* controller) {
    if (!controller) return;
    // Only the latest request waits for the answer; an earlier one that never showed goes.
    if (pendingDetail_ && pendingDetail_ != controller) pendingDetail_->deleteLater();
    // Each callback below compares this with its own controller, so an answer to an older request
    // finds a mismatch and does nothing. Asking twice for the same controller shows it once,
    // because the first answer clears the field.
    pendingDetail_ = controller;
    // While it waits, the screen is in no column; this parent owns it until replaceDetail hands it
    // on.
    controller->setParent(this);
    QPointer<DatabaseSplitViewController> self(this);
    QPointer<ViewController> next(controller);
    confirmLeavingDetail(
        [self, next] {
            if (!self || !next || self->pendingDetail_ != next) return;
            // Cleared before the swap, so the screen about to be shown no longer counts as waiting
            // and a later request cannot delete it.
            self->pendingDetail_ = nullptr;
            self->replaceDetail(next);
        },
        [self, next] {
            // The person stays: the request goes, and the sidebar highlights what is shown.
            if (!self || self->pendingDetail_ != next) return;
            self->pendingDetail_ = nullptr;
            if (next) next->deleteLater();
            self->highlightShownDetail();
        });
}

void DatabaseSplitViewController::highlightShownDetail() {
    if (!primary_ || !primary_->isViewLoaded()) return;
    // Clearing first means that a placeholder or a query result in the detail column leaves no row
    // highlighted from the refused request.
    primary_->tableView()->deselectAll();
    ViewController* detail = detailViewController();
    std::string name;
    CellSection section = CellSection::table;
    if (auto* table = dynamic_cast<TableDataViewController*>(detail); table && table->table()) {
        name = table->table()->name();
    } else if (auto* view = dynamic_cast<ViewDataViewController*>(detail); view && view->table()) {
        name = view->table()->name();
        section = CellSection::view;
    }
    for (const auto& item : primary_->shownItems(section)) {
        // Titles are compared exactly, within one section only: a view's name is looked up among
        // the views, not the tables.
        if (item.title != name) continue;
        if (auto path = primary_->indexPathOf(item)) primary_->tableView()->selectRow(*path, false);
        return;
    }
}

// Runs on each change of the sidebar's lists and acts only if the detail is a table or view screen
// whose name is gone. The name is copied early because replaceDetail takes away the screen it came
// from.
void DatabaseSplitViewController::closeDetailWhoseObjectWentAway() {
    if (!primary_) return;
    ViewController* detail = detailViewController();
    std::string name;
    const SharedList<CMDatabaseTableKindProtocol>* listed = nullptr;
    if (auto* table = dynamic_cast<TableDataViewController*>(detail); table && table->table()) {
        name = table->table()->name();
        listed = &primary_->model().tables();
    } else if (auto* view = dynamic_cast<ViewDataViewController*>(detail); view && view->table()) {
        name = view->table()->name();
        listed = &primary_->model().views();
    }
    // Placeholders, query results and data screens without a table have no list to be missing
    // from, so they stay.
    if (!listed) return;
    for (const auto& object : *listed) {
        if (object && object->name() == name) return;
    }
    // A screen waiting for the old one's answer about pending edits takes its place at once.
    ViewController* next = pendingDetail_;
    // The question put to the old screen may still be open; with the field empty, its late answer
    // no longer matches and changes nothing.
    pendingDetail_ = nullptr;
    if (!next) {
        title_ = nullptr;  // the earlier placeholder went with its column
        next = databaseTitleViewController();
    }
    replaceDetail(next);
    // Has to follow replaceDetail, which brings the detail column to the front when collapsed.
    if (isCollapsed()) showColumn(Column::primary);
    // A table renamed from the sidebar shows again under its new name.
    if (next != title_) return;
    // Reached only when the placeholder was put in, so a screen that had been waiting is not
    // replaced by the renamed table.
    if (auto renamed = primary_->takeRenamedName(name)) {
        for (const auto& item : primary_->shownItems(CellSection::table)) {
            if (item.title != *renamed) continue;
            primary_->selectItem(item);
            break;
        }
    }
}

// Must get the bare screen: a navigation controller matches neither cast and would leave the
// sidebar without updates. The callbacks hold the sidebar weakly, as it can be deleted before the
// screen is.
void DatabaseSplitViewController::followChangesOf(ViewController* controller) {
    QPointer<DatabasePrimaryViewController> sidebar = primary_;
    if (auto* table = dynamic_cast<TableDataViewController*>(controller)) {
        table->rowsDidChange = [sidebar] {
            if (sidebar) sidebar->reloadRecordCounts();
        };
    } else if (auto* query = dynamic_cast<QueryResultViewController*>(controller)) {
        // Using this as the context object ends the connection when the split controller is
        // destroyed.
        connect(query, &QueryResultViewController::runDidFinish, this, [sidebar](bool mayHaveChangedDatabase) {
            if (sidebar && mayHaveChangedDatabase) sidebar->reloadAfterChange();
        });
    }
}

// Does the swap without asking anyone; callers settle pending edits first or know that they are
// void. The controller must not be null.
void DatabaseSplitViewController::replaceDetail(ViewController* controller) {
    followChangesOf(controller);
    // Undoes the temporary parent from showDetailViewController before the navigation controller
    // takes the screen in.
    controller->setParent(nullptr);
    auto* navigation = dynamic_cast<NavigationController*>(controller);
    if (!navigation) navigation = new NavigationController(controller);
    // Replacing a column's widget makes the splitter share the width anew: keep the sidebar's.
    QList<int> sizes = splitter() ? splitter()->sizes() : QList<int>();
    setViewController(nullptr, Column::secondary);
    setViewController(navigation, Column::secondary);
    // Widths are put back only if there were two columns both before and after the swap; otherwise
    // the saved list would not fit the splitter.
    if (sizes.size() == 2 && splitter() && splitter()->count() == 2) splitter()->setSizes(sizes);
    if (isCollapsed()) showColumn(Column::secondary);
}

}  // namespace cobblemere
