#pragma once

#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "browser/ui/CMFileListBrowser.h"

namespace cobblemere {

class AlertController;

// The window's documents list: a folder list with a more button leading to the remote-access
// "Connect" screen and a placeholder telling how to create the first file. Folders opened from
// it are shown by this screen too.
class RootFileListTableViewController : public CMFileListBrowser {
    Q_OBJECT
public:
    static constexpr const char* identifier = "Root File List Table View Controller";

    explicit RootFileListTableViewController(QObject* parent = nullptr);

    QPointer<BarButtonItem> moreBarButtonItem;

    // The types the window's browser shows, in this order: database, its journal, WAL and SHM
    // companions, folder, SQL script, comma-separated text, filter.
    static const std::vector<std::string>& defaultAllowedUTIs();

    std::string storyboardIdentifier() const override { return identifier; }
    void setEditingMode(bool editing) override;

    // Presents the "Additional Tool" sheet; returns it for tests.
    AlertController* moreBarButtonPressed();

    // "Connect" opens the application's connect route; without one it is disabled.

protected:
    void viewDidLoad() override;
};

// Registers the screen kind so that folders opened from the documents list use it (idempotent).
void registerRootFileListScreen();

}  // namespace cobblemere
