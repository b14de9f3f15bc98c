#pragma once

#include <QPointer>
#include <any>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser/ui/BrowseFileListTabBarControllerDelegate.h"
#include "browser/BrowseGoal.h"
#include "browser/BrowseLastLocation.h"
#include "browser/CMFileListBrowserCommonPickerDelegate.h"
#include "browser/ui/BrowseSplitViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"

class QLabel;

namespace cobblemere {

class RecentsTableViewController;

// The document browser's shell: tab 0 the recent documents, tab 1 "Browse" (locations beside
// the chosen location's list). The window shows one; other screens present one as a sheet to
// let the user pick a file or folder. When it loads it hands its settings to both tabs and
// reopens the last location of its goal. Settings made after that have no effect on the lists.
class BrowseFileListTabBarController : public TabBarController, public CMFileListBrowserCommonPickerDelegate {
    Q_OBJECT
public:
    static constexpr const char* identifier = "Browse Tab Bar Controller";

    explicit BrowseFileListTabBarController(QObject* parent = nullptr);

    BrowseGoal goal = BrowseGoal::browse;
    std::vector<std::string> allowedUTIs;
    bool allowCreateNewFile = true;
    bool isFilePickerMode = false;
    // Whatever the presenting screen wants back with the pick.
    std::map<std::string, std::any> userInfo;
    // Shown above every list of the sheet, pushed folders included; empty = none.
    std::string prompt;

    // The screen receiving the pick, held weakly.
    void setFilePickerDelegate(std::weak_ptr<BrowseFileListTabBarControllerDelegate> delegate);
    // The same for a screen object that adopts BrowseFileListTabBarControllerDelegate.
    void setFilePickerDelegate(QObject* delegate);

    RecentsTableViewController* recentsViewController() const;
    NavigationController* recentsNavigationController() const;
    BrowseSplitViewController* browseSplitViewController() const;
    QLabel* promptLabel() const { return promptLabel_; }

    // True while this browser or any screen inside it presents another screen (an opened
    // document, a sheet).
    bool isPresentingAnything() const;

    // CMFileListBrowserCommonPickerDelegate: called once the sheet is gone.
    void didPickURLs(const std::vector<std::filesystem::path>& urls) override;
    void didCancel() override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    std::weak_ptr<BrowseFileListTabBarControllerDelegate> delegate_;
    QPointer<QObject> delegateObject_;
    QLabel* promptLabel_ = nullptr;
    QPointer<NavigationController> recentsNavigation_;
    QPointer<BrowseSplitViewController> split_;
};

}  // namespace cobblemere
