#include "settings/ui/AboutTableViewController.h"

#include <QDate>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>

#include "foundation/ApplicationInfo.h"
#include "foundation/ui/AboutInfoCell.h"
#include "foundation/ui/OpenExternalURL.h"
#include "platform/LocalizedString.h"
#include "platform/ui/NavigationController.h"

namespace cobblemere {

std::string aboutFooterText() {
    return "\u00A9 " + std::to_string(QDate::currentDate().year()) + " " + appMakerName() + ". " +
           localizedString("Made for everyone who keeps their data in SQLite files.");
}

std::string contactMailSubject() { return appBundleName() + "(Linux) " + appShortVersion(); }

std::string contactMailURL() {
    return "mailto:" + appSupportMailbox() +
           "?subject=" + QString(QUrl::toPercentEncoding(QString::fromStdString(contactMailSubject()))).toStdString();
}

AboutTableViewController::AboutTableViewController(QObject* parent) : TableViewController(parent) {}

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
        table->treeWidget()->setItemWidget(item, 0, cell);
        infoCell_ = cell;
    }
}

int AboutTableViewController::numberOfRows(TableView&, int section) { return section == 1 ? 2 : 1; }

TableViewCell AboutTableViewController::cellForRow(TableView&, IndexPath indexPath) {
    TableViewCell cell;
    if (indexPath.section == 0) {
        cell.selectable = false;  // the info cell shows itself
    } else if (indexPath.section == 1) {
        cell.text = localizedString(indexPath.row == 0 ? "Website" : "Contact Us");
    } else {
        cell.text = localizedString("Acknowledgments");
        cell.accessory = TableViewCell::Accessory::disclosureIndicator;
    }
    return cell;
}

std::string AboutTableViewController::titleForFooter(TableView&, int section) {
    return section == 2 ? aboutFooterText() : std::string();
}

void AboutTableViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    table.deselectRow(indexPath);
    if (indexPath.section == 1 && indexPath.row == 0) {
        openExternalURL(appWebsiteURL());
    } else if (indexPath.section == 1 && indexPath.row == 1) {
        openExternalURL(contactMailURL());
    } else if (indexPath.section == 2) {
        if (auto* navigation = navigationController()) navigation->pushViewController(new CreditsViewController, true);
    }
}

void AboutTableViewController::didActivateRow(TableView& table, IndexPath indexPath) { didSelectRow(table, indexPath); }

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
    QFile credits(":/settings/Credits.html");
    if (credits.open(QIODevice::ReadOnly)) textView_->setHtml(QString::fromUtf8(credits.readAll()));
    // The text takes the palette's colour, so it reads in light and dark alike.
    QPalette palette = textView_->palette();
    palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    textView_->setPalette(palette);
    textView_->verticalScrollBar()->setValue(0);
}

}  // namespace cobblemere
