/*
 * Runs the same checks over the picker sheet for each goal in pickerCases().
 * BrowsePickerSheet::present() puts the sheet over a host screen with a PickRecorder as its
 * delegate; the tests then open a subfolder and cancel or pick from there. The recorder notes what
 * came back and whether the host was still presenting at that moment, so the order, close first
 * and report second, is checked along with the result. The last test covers the browse goal, which
 * has no picker.
 */
#include <QLabel>
#include <gtest/gtest.h>

#include "BrowseShellTestSupport.h"
#include "browser/ui/BrowseFileListTabBarControllerDelegate.h"
#include "browser/CMFileItem.h"
#include "browser/ui/BrowseFileListTabBarController.h"
#include "browser/ui/BrowsePickerSheet.h"
#include "browser/ui/BrowseSplitViewController.h"
#include "browser/ui/CMFileListBrowser.h"
#include "browser/ui/RecentsTableViewController.h"
#include "browser/ui/RootFileListTableViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using C = CobblemereConstants;

// Records what the picker hands back and whether the sheet was still up at that moment.
class PickRecorder : public QObject, public BrowseFileListTabBarControllerDelegate {
public:
    // The host is borrowed and must outlive the recorder's last callback, which asks it for the
    // presented screen.
    explicit PickRecorder(ViewController* host) : host_(host) {}
    void didPickURLs(BrowseFileListTabBarController& browser, const std::vector<fs::path>& urls) override {
        picks.push_back(urls);
        sheetUpAtCall = host_->presentedViewController() != nullptr;
        // The sheet is closed by now, but the browser object must still be alive, because its
        // userInfo is read here. The any_cast throws if the value was stored as anything but
        // std::string.
        if (auto it = browser.userInfo.find("FileName"); it != browser.userInfo.end()) {
            fileName = std::any_cast<std::string>(it->second);
        }
    }
    void didCancel(BrowseFileListTabBarController&) override {
        ++cancels;
        sheetUpAtCall = host_->presentedViewController() != nullptr;
    }
    std::vector<std::vector<fs::path>> picks;
    int cancels = 0;
    // Starts as true, so a test that expects false also fails when no callback came at all.
    bool sheetUpAtCall = true;
    std::string fileName;

private:
    ViewController* host_;
};

// The goal is the input; the types, prompt, title and creation flag are what the sheet must set up
// for it. The name becomes the test name suffix and has to be unique.
struct PickerCase {
    const char* name;
    BrowseGoal goal;
    std::vector<std::string> allowed;
    const char* prompt;
    bool allowCreateNewFile;
    const char* title;
    const char* pickedFile;  // inside the documents folder; nothing = the folder itself (Done)
};

std::vector<PickerCase> pickerCases() {
    const std::string folder = C::folderTypeIdentifier();
    return {
        {"query",
         BrowseGoal::pickQuery,
         {C::sqlScriptTypeIdentifier(), folder},
         "Please select or create a SQL file",
         true,
         "",
         "sub/q.sql"},
        {"csv",
         BrowseGoal::pickCSV,
         {C::commaSeparatedTextTypeIdentifier(), folder},
         "Please select a CSV file",
         false,
         "",
         "sub/t.csv"},
        {"database", BrowseGoal::pickDatabase, C::databaseAndFolderTypeIdentifiers(),
         "Please select a database to diff", false, "", "sub/d.db"},
        {"filter",
         BrowseGoal::pickFilter,
         {C::filterTypeIdentifier(), folder},
         "Please select or create a filter file",
         true,
         "",
         "sub/f.cmfilter"},
        {"folder", BrowseGoal::pickFolder, {folder}, "Please select a directory to save.", true, "Save", nullptr},
    };
}

class PickerSheetTest : public testing::BrowseShellTest, public ::testing::WithParamInterface<PickerCase> {
protected:
    // The base goes first, as docs and show() come from it. There is one file for each file goal,
    // so a case finds both a file it accepts and one it must refuse.
    void SetUp() override {
        testing::BrowseShellTest::SetUp();
        host = new ViewController();
        show(host);
        recorder = std::make_unique<PickRecorder>(host);
        fs::create_directories(docs / "sub");
        for (const char* file : {"sub/q.sql", "sub/t.csv", "sub/d.db", "sub/f.cmfilter"})
            testing::writeFile(docs / file);
    }
    // The recorder is released last, so a sheet that is still up while the base tears down keeps a
    // valid delegate.
    void TearDown() override {
        testing::BrowseShellTest::TearDown();
        recorder.reset();
    }
    BrowseFileListTabBarController* present() {
        // The sheet gets a raw pointer; the fixture keeps ownership of the recorder.
        BrowseFileListTabBarController* sheet = BrowsePickerSheet::present(*host, GetParam().goal, recorder.get());
        // Wrapped in std::string on purpose: a bare literal would be stored as const char* and
        // make the recorder's any_cast throw.
        sheet->userInfo["FileName"] = std::string("filter 1");
        return sheet;
    }
    // The documents list of the sheet's Browse tab, with the subfolder opened on it.
    CMFileListBrowser* openSubfolder(BrowseFileListTabBarController* sheet) {
        auto* root = dynamic_cast<CMFileListBrowser*>(sheet->browseSplitViewController()->currentFileListBrowser());
        // ASSERT macros need a function that returns void, so the failure is noted here and null
        // is returned for the caller to check.
        EXPECT_NE(root, nullptr);
        if (!root) return nullptr;
        // Opening the folder pushes a new list on the same navigation controller, so right
        // afterwards the top screen is the subfolder's list.
        root->openFileItem(CMFileItem::make(docs / "sub"), false);
        return dynamic_cast<CMFileListBrowser*>(root->navigationController()->topViewController());
    }

    ViewController* host = nullptr;
    std::unique_ptr<PickRecorder> recorder;
};

TEST_P(PickerSheetTest, SheetIsSetUpForItsGoal) {
    const PickerCase& c = GetParam();
    BrowseFileListTabBarController* sheet = present();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(host->presentedViewController(), sheet);
    EXPECT_EQ(sheet->title(), c.title);
    EXPECT_EQ(sheet->allowedUTIs, c.allowed);
    EXPECT_TRUE(sheet->isFilePickerMode);

    BrowseSplitViewController* split = sheet->browseSplitViewController();
    EXPECT_EQ(split->locationsViewController()->settingsBarButtonItem(), nullptr) << "no Settings in a picker";
    auto* root = dynamic_cast<CMFileListBrowser*>(split->currentFileListBrowser());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(dynamic_cast<RootFileListTableViewController*>(root), nullptr) << "pickers get a plain folder list";
    EXPECT_EQ(root->fileListCommon().allowedUTIs(), c.allowed);
    EXPECT_EQ(root->allowCreateNewFile, c.allowCreateNewFile);
    // The add button must be there exactly when the goal lets the user create files: for csv and
    // database it is missing.
    EXPECT_EQ(root->addBarButtonItem != nullptr, c.allowCreateNewFile);
    EXPECT_EQ(root->allowCreateFilterFile, c.goal == BrowseGoal::pickFilter);
    EXPECT_EQ(sheet->recentsViewController()->fileListCommon().allowedUTIs(), c.allowed);

    // The prompt stands above every list of the sheet, pushed folders included.
    CMFileListBrowser* sub = openSubfolder(sheet);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->directory(), docs / "sub");
    EXPECT_TRUE(sub->isFilePickerMode);
    ASSERT_NE(sheet->promptLabel(), nullptr);
    EXPECT_EQ(sheet->promptLabel()->text().toStdString(), c.prompt);
    // isVisibleTo() asks whether the label would show if the sheet's view were shown, so the
    // answer does not depend on the window itself being on screen.
    EXPECT_TRUE(sheet->promptLabel()->isVisibleTo(sheet->view()));
    EXPECT_TRUE(sheet->view()->isAncestorOf(sub->view()));
    // Both positions are mapped into the sheet's view to make them comparable. mapTo() needs that
    // view to be an ancestor, which the check above covers for the list.
    EXPECT_LT(sheet->promptLabel()->mapTo(sheet->view(), QPoint(0, 0)).y(),
              sub->view()->mapTo(sheet->view(), QPoint(0, 0)).y());
    host->dismiss(false);
    // Carries out pending deleteLater() calls now, so that a dismissed sheet does not linger into
    // the teardown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_P(PickerSheetTest, CancelReportsACancelAfterTheSheetCloses) {
    BrowseFileListTabBarController* sheet = present();
    CMFileListBrowser* sub = openSubfolder(sheet);
    ASSERT_NE(sub, nullptr);
    // Cancel is taken from the pushed subfolder, so the button must exist there and not just on
    // the root list.
    ASSERT_TRUE(sub->cancelBarButtonItem);
    sub->cancelBarButtonItem->trigger();
    EXPECT_EQ(recorder->cancels, 1);
    EXPECT_TRUE(recorder->picks.empty());
    EXPECT_FALSE(recorder->sheetUpAtCall);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_P(PickerSheetTest, APickReturnsOneURLAfterTheSheetCloses) {
    const PickerCase& c = GetParam();
    BrowseFileListTabBarController* sheet = present();
    CMFileListBrowser* sub = openSubfolder(sheet);
    ASSERT_NE(sub, nullptr);
    fs::path expected;
    // Goals with a file first try a wrong one: q.sql for the CSV goal, where t.csv would be right,
    // and t.csv for the others. The refused file must leave the sheet usable, as the right file is
    // opened through the same list.
    if (c.pickedFile) {
        expected = docs / c.pickedFile;
        // A file of another type is not picked.
        sub->openFileItem(CMFileItem::make(docs / (c.goal == BrowseGoal::pickCSV ? "sub/q.sql" : "sub/t.csv")), false);
        EXPECT_TRUE(recorder->picks.empty());
        sub->openFileItem(CMFileItem::make(expected), false);
    } else {
        // With no file to pick, the result is the folder now open, confirmed with Done.
        expected = docs / "sub";
        QList<BarButtonItem*> right = sub->navigationItem().rightBarButtonItems();
        // Looks for Done by its system item and not by its position or title. The isSystemItem()
        // test comes first, so buttons of other kinds are passed over.
        auto done = std::find_if(right.begin(), right.end(), [](BarButtonItem* item) {
            return item->isSystemItem() && item->systemItem() == BarButtonItem::SystemItem::done;
        });
        ASSERT_NE(done, right.end());
        (*done)->trigger();
    }
    // Has to be an ASSERT, since the next line reads element 0.
    ASSERT_EQ(recorder->picks.size(), 1u);
    EXPECT_EQ(recorder->picks[0], std::vector<fs::path>{expected});
    EXPECT_FALSE(recorder->sheetUpAtCall);
    // Shows that what the presenter put into userInfo reaches the delegate unchanged along with
    // the pick.
    EXPECT_EQ(recorder->fileName, "filter 1");
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Goals, PickerSheetTest, ::testing::ValuesIn(pickerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The browse goal has no picker settings, and make() answers it with null instead of a sheet, so a
// caller that passes a goal through must be ready for null.
TEST(PickerSheet, BrowseIsNotAPicker) {
    EXPECT_FALSE(BrowsePickerSheet::settings(BrowseGoal::browse));
    EXPECT_EQ(BrowsePickerSheet::make(BrowseGoal::browse, nullptr), nullptr);
}

}  // namespace
}  // namespace cobblemere
