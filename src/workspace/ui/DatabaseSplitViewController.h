#pragma once

#include <QPointer>
#include <filesystem>
#include <functional>

#include "platform/ui/SplitViewController.h"

namespace cobblemere {

class DatabasePrimaryViewController;
class DatabaseTitleViewController;

// The database window's two columns: the sidebar, and the screen it opened (at first the
// placeholder with the database's name). Each column has its own navigation bar.
class DatabaseSplitViewController : public SplitViewController {
    Q_OBJECT
public:
    explicit DatabaseSplitViewController(QObject* parent = nullptr);

    const std::filesystem::path& url() const { return url_; }
    // Also sets the title to the display name; the sidebar gets it when the view loads.
    void setUrl(const std::filesystem::path& url);

    DatabasePrimaryViewController* primaryViewController() const;
    // Made on first use; it stays the placeholder for the window's life.
    DatabaseTitleViewController* databaseTitleViewController();
    // The screen in the detail column, unwrapped from its navigation controller.
    ViewController* detailViewController() const;

    // Replaces the detail column's screen, after a table data screen there agreed to go (its
    // pending edits); a screen the user chose to stay on keeps the column.
    void showDetailViewController(ViewController* controller) override;
    // Runs proceed once the detail screen may go (at once when it holds nothing pending).
    void confirmLeavingDetail(std::function<void()> proceed, std::function<void()> stay = {});
    // Shows the placeholder again when the detail's data screen shows a table or view the
    // sidebar no longer lists (dropped or renamed); what it held pending cannot be written.
    void closeDetailWhoseObjectWentAway();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;

private:
    void replaceDetail(ViewController* controller);
    // After the person chose to stay: the sidebar's highlight follows the screen still shown.
    void highlightShownDetail();
    // Lets the sidebar follow what the new detail screen changes in the file.
    void followChangesOf(ViewController* controller);
    void followSidebarURL();

    std::filesystem::path url_;
    QPointer<DatabasePrimaryViewController> primary_;
    QPointer<DatabaseTitleViewController> title_;
    QPointer<ViewController> pendingDetail_;
    bool columnsSized_ = false;
};

}  // namespace cobblemere
