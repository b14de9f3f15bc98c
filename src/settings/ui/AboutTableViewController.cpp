/*
 * Builds the About table and the acknowledgments page it opens. The links section depends on the
 * addresses set in the build: linkRows() is asked afresh for the row count, the cell text and the
 * click, so the three agree on which index means which link. A click on the contact row asks
 * contactRoute() again to pick between opening the tracker, opening a mail link and offering both
 * in a sheet. The info cell is a widget laid over an otherwise blank row, so it can go in only
 * once the base class has built the rows.
 */
#include "settings/ui/AboutTableViewController.h"

#include <QDate>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>

#include "foundation/ApplicationInfo.h"
#include "foundation/LocalizedTexts.h"
#include "foundation/ui/AboutInfoCell.h"
#include "foundation/ui/OpenExternalURL.h"
#include "platform/CollationLocale.h"
#include "platform/LocalizedString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"

namespace cobblemere {

// The year is read from the system date at each call, so it is not fixed when the program is
// built.
std::string aboutFooterText() {
    return "\u00A9 " + std::to_string(QDate::currentDate().year()) + " " + appMakerName() + ". " +
           localizedString("Made for everyone who keeps their data in SQLite files.");
}

std::string contactMailSubject() { return appBundleName() + "(Linux) " + appShortVersion(); }

// The subject holds blanks and parentheses, so it is percent-encoded: "Name(Linux) 1.2" becomes
// "Name%28Linux%29%201.2". The mailbox goes in as it stands.
std::string contactMailURL() {
    return "mailto:" + appSupportMailbox() +
           "?subject=" + QString(QUrl::toPercentEncoding(QString::fromStdString(contactMailSubject()))).toStdString();
}

// A mailbox counts only in Simplified Chinese. With a mailbox but no tracker, other languages get
// `none` and so no contact row; with both set they get the tracker alone.
ContactRoute contactRoute(bool simplifiedChinese, const AppAddresses& addresses) {
    const bool tracker = !addresses.issueTracker.empty(), mail = !addresses.supportMailbox.empty();
    if (simplifiedChinese && mail) return tracker ? ContactRoute::mailOrIssueTracker : ContactRoute::mail;
    return tracker ? ContactRoute::issueTracker : ContactRoute::none;
}

AboutTableViewController::AboutTableViewController(QObject* parent) : TableViewController(parent) {}

// The position in the result is the row number in section 1. Without a website the contact row
// moves up to row 0, so callers look up the kind of link and don't assume an index.
std::vector<AboutTableViewController::LinkRow> AboutTableViewController::linkRows() const {
    std::vector<LinkRow> rows;
    if (!appWebsiteURL().empty()) rows.push_back(LinkRow::website);
    if (contactRoute(isSimplifiedChineseCollation(), appAddresses()) != ContactRoute::none)
        rows.push_back(LinkRow::contact);
    return rows;
}

void AboutTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    setTitle(localizedString("About"));
}

// The table rebuilds its rows as it appears; the info cell goes in afterwards.
void AboutTableViewController::viewWillAppear() {
    TableViewController::viewWillAppear();
    TableView* table = tableView();
    if (QTreeWidgetItem* item = table->item({0, 0}); item && !table->treeWidget()->itemWidget(item, 0)) {
        auto* cell = new AboutInfoCell();
        cell->titleLabel()->setText(QString::fromStdString(appBundleName()));
        cell->versionLabel()->setText(QString::fromStdString(localizedFormat("Version %@", {appShortVersion()})));
        item->setFirstColumnSpanned(true);
        // The tree owns the cell from here and deletes it with its item. infoCell_ is a QPointer,
        // so it turns null then, and the itemWidget() test above lets a rebuilt row get a new cell
        // while a kept row keeps its own.
        table->treeWidget()->setItemWidget(item, 0, cell);
        infoCell_ = cell;
    }
}

int AboutTableViewController::numberOfRows(TableView&, int section) {
    return section == 1 ? static_cast<int>(linkRows().size()) : 1;
}

TableViewCell AboutTableViewController::cellForRow(TableView&, IndexPath indexPath) {
    TableViewCell cell;
    if (indexPath.section == 0) {
        cell.selectable = false;  // the info cell shows itself
    } else if (indexPath.section == 1) {
        const std::vector<LinkRow> rows = linkRows();
        if (static_cast<std::size_t>(indexPath.row) < rows.size())
            cell.text = localizedString(
                rows[static_cast<std::size_t>(indexPath.row)] == LinkRow::website ? "Website" : "Contact Us");
    } else {
        cell.text = localizedString("Acknowledgments");
        cell.accessory = TableViewCell::Accessory::disclosureIndicator;
    }
    return cell;
}

std::string AboutTableViewController::titleForFooter(TableView&, int section) {
    return section == 2 ? aboutFooterText() : std::string();
}

// The cast makes a negative row a huge index, so the one comparison turns away both ends of the
// range.
void AboutTableViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    table.deselectRow(indexPath);
    const std::vector<LinkRow> rows = linkRows();
    if (indexPath.section == 1 && static_cast<std::size_t>(indexPath.row) < rows.size()) {
        if (rows[static_cast<std::size_t>(indexPath.row)] == LinkRow::website) {
            openExternalURL(appWebsiteURL());
        } else {
            contact(table, indexPath);
        }
    } else if (indexPath.section == 2) {
        // Without a navigation controller no page is created and the click does nothing more.
        if (auto* navigation = navigationController()) navigation->pushViewController(new CreditsViewController, true);
    }
}

// The routes with a single target open it and return; only mailOrIssueTracker leaves the switch
// and goes on to the sheet.
void AboutTableViewController::contact(TableView& table, IndexPath indexPath) {
    switch (contactRoute(isSimplifiedChineseCollation(), appAddresses())) {
    case ContactRoute::none:
        return;
    case ContactRoute::issueTracker:
        openExternalURL(appIssueTrackerURL());
        return;
    case ContactRoute::mail:
        openExternalURL(contactMailURL());
        return;
    case ContactRoute::mailOrIssueTracker:
        break;
    }
    auto* sheet = new AlertController(localizedString("Via"), std::nullopt, AlertController::Style::actionSheet);
    sheet->addAction(
        {localizedString("E-mail"), AlertAction::Style::defaultStyle, [] { openExternalURL(contactMailURL()); }});
    sheet->addAction(
        {localizedString("Web Page"), AlertAction::Style::defaultStyle, [] { openExternalURL(appIssueTrackerURL()); }});
    sheet->addAction({localizedCancel(), AlertAction::Style::cancel, {}});
    sheet->setModalPresentationStyle(ModalPresentationStyle::popover);
    // Anchored at the tapped row.
    if (QTreeWidgetItem* item = table.item(indexPath)) {
        // visualItemRect() answers in the viewport's coordinates, so the viewport has to be the
        // source view; the tree itself would shift the anchor by its header and frame.
        sheet->popoverPresentation().sourceView = table.treeWidget()->viewport();
        sheet->popoverPresentation().sourceRect = table.treeWidget()->visualItemRect(item);
    }
    present(sheet, true);
}

CreditsViewController::CreditsViewController(QObject* parent) : ViewController(parent) {}

QWidget* CreditsViewController::loadView() {
    auto* view = new QTextBrowser();
    view->setOpenLinks(false);  // links in the credits are read, not followed inside the window
    view->setFrameShape(QFrame::NoFrame);
    view->setAccessibleName(QString::fromStdString(localizedString("Acknowledgments")));
    textView_ = view;
    return view;
}

void CreditsViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    setTitle(localizedString("Acknowledgments"));
    // If the resource can't be opened the page stays blank, and the palette and scroll steps still
    // run.
    QFile credits(":/settings/Credits.html");
    if (credits.open(QIODevice::ReadOnly)) textView_->setHtml(QString::fromUtf8(credits.readAll()));
    // The text takes the palette's colour, so it reads in light and dark alike.
    QPalette palette = textView_->palette();
    palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    textView_->setPalette(palette);
    textView_->verticalScrollBar()->setValue(0);
}

}  // namespace cobblemere
