#pragma once

#include <QPointer>
#include <QTextBrowser>
#include <string>
#include <vector>

#include "foundation/ApplicationInfo.h"
#include "foundation/ui/AboutInfoCell.h"
#include "platform/ui/TableViewController.h"

namespace cobblemere {

// How "Contact Us" reaches the makers: the issue tracker; in Simplified Chinese a choice of mail
// and the tracker, or mail alone when the build names no tracker. `none` hides the row.
enum class ContactRoute { none, issueTracker, mail, mailOrIssueTracker };
ContactRoute contactRoute(bool simplifiedChinese, const AppAddresses& addresses);

// "About": the application's icon, name and version, its web page, a way to contact the makers
// and the acknowledgments. Rows whose address the build does not set are left out.
class AboutTableViewController : public TableViewController {
    Q_OBJECT
public:
    explicit AboutTableViewController(QObject* parent = nullptr);

    AboutInfoCell* infoCell() const { return infoCell_; }

    int numberOfSections(TableView&) override { return 3; }
    int numberOfRows(TableView&, int section) override;
    TableViewCell cellForRow(TableView&, IndexPath indexPath) override;
    std::string titleForFooter(TableView&, int section) override;
    void didSelectRow(TableView& tableView, IndexPath indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    enum class LinkRow { website, contact };
    // The rows of the links section, in order.
    std::vector<LinkRow> linkRows() const;
    void contact(TableView& tableView, IndexPath indexPath);

    QPointer<AboutInfoCell> infoCell_;
};

// The footer under the acknowledgments: the current year and the maker.
std::string aboutFooterText();
// The subject of the mail to the makers: "<name>(Linux) <version>".
std::string contactMailSubject();
// The mailto: link "Contact Us" opens.
std::string contactMailURL();

// "Acknowledgments": the libraries this build uses, scrolled to the top, in the palette's text
// colour.
class CreditsViewController : public ViewController {
    Q_OBJECT
public:
    explicit CreditsViewController(QObject* parent = nullptr);
    QTextBrowser* textView() const { return textView_; }

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    QPointer<QTextBrowser> textView_;
};

}  // namespace cobblemere
