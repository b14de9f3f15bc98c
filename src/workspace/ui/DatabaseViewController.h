#pragma once

#include <QPointer>
#include <filesystem>

#include "platform/ui/ViewController.h"
#include "workspace/ui/DatabaseSplitViewController.h"

namespace cobblemere {

class DatabasePrimaryViewController;

// The database window: a thin container around the split of sidebar and detail column.
class DatabaseViewController : public ViewController, public HasFirstContentViewController {
    Q_OBJECT
public:
    explicit DatabaseViewController(QObject* parent = nullptr);

    const std::filesystem::path& url() const { return url_; }
    // Set before the view loads; the title follows (the display name).
    void setUrl(const std::filesystem::path& url);

    DatabaseSplitViewController* databaseSplitViewController() const { return split_; }
    // The sidebar, which carries the window's Done button.
    ViewController* firstContentViewController() const override;
    DatabasePrimaryViewController* primaryViewController() const;

    // Done: the detail screen is asked first (its pending edits), then the window closes.
    void donePressed();

protected:
    void viewDidLoad() override;

private:
    std::filesystem::path url_;
    QPointer<DatabaseSplitViewController> split_;
};

// Registers the browser's opener for database files: the database window, full screen over the
// browser, with Done on the sidebar.
void registerDatabaseOpener();

}  // namespace cobblemere
