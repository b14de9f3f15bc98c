/*
 * Checks the add guide from two sides: the rows it computes from the allowed types and flags, and
 * what happens when a row of the presented sheet is chosen. The parameterized test fills the
 * guide's fields, calls makeGuideItems() and compares three item lists and three section headers,
 * without a window. The selection tests present the guide over a host screen and pick rows by
 * index path. The handlers append to a shared log, and their entries also say whether the sheet
 * was still up, so one comparison covers both which handler ran and when.
 */
#include <gtest/gtest.h>

#include "BrowserScreenTestSupport.h"
#include "browser/ui/BrowseAddGuideTableViewController.h"

namespace cobblemere {
namespace {

using C = CobblemereConstants;
using Guide = BrowseAddGuideTableViewController;

// Inputs first, then the expected row texts of the three sections in display order. The cases fill
// the fields by position, so the four bools must keep this order or the cases silently change
// meaning.
struct GuideCase {
    // Becomes the suffix of the generated test name, so it must be unique and hold letters, digits
    // or underscores, nothing else.
    const char* name;
    std::vector<std::string> allowed;
    bool createNew, importFiles, openInPlace, filterFiles;
    std::vector<std::string> newRows, importRows, openRows;
};

// Turns items into text so that a whole section can be compared at once. A subtitle goes in
// brackets: name "A" with subtitle "B" reads "A (B)", and an empty subtitle adds nothing.
std::vector<std::string> names(const std::vector<Guide::GuideItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item.subTitle.empty() ? item.name : item.name + " (" + item.subTitle + ")");
    return result;
}

class AddGuideRowsTest : public ::testing::TestWithParam<GuideCase> {};

TEST_P(AddGuideRowsTest, RowsFollowTheAllowedTypesAndFlags) {
    const GuideCase& c = GetParam();
    Guide guide;
    guide.allowedUTIs = c.allowed;
    guide.allowCreateNewFile = c.createNew;
    guide.allowImportFiles = c.importFiles;
    guide.allowOpenInPlace = c.openInPlace;
    guide.allowCreateFilterFile = c.filterFiles;
    // Builds the rows from the fields set above, so it has to come after them.
    guide.makeGuideItems();
    EXPECT_EQ(names(guide.createNewItems), c.newRows);
    EXPECT_EQ(names(guide.importItems), c.importRows);
    EXPECT_EQ(names(guide.openInPlaceItems), c.openRows);
    TableView table;
    // Sections are numbered 0 for new, 1 for import and 2 for open in place, and the index paths
    // in the selection tests use the same numbers. A section whose flag is off has an empty
    // header.
    EXPECT_EQ(guide.titleForHeader(table, 0), c.createNew ? "New" : "");
    EXPECT_EQ(guide.titleForHeader(table, 1), c.importFiles ? "Import" : "");
    EXPECT_EQ(guide.titleForHeader(table, 2), c.openInPlace ? "Open External Folder/File" : "");
}

// The order counts, since the selection test picks rows by position. Without the filter row, "New
// Folder" moves from index 6 to index 5.
const std::vector<std::string> allNewRows = {"New Database (Journal Mode: WAL)",
                                             "New Database (Journal Mode: DELETE)",
                                             "New Sample Database",
                                             "New SQL File",
                                             "New CSV File",
                                             "New Filter File",
                                             "New Folder"};

// A filter row needs both its flag and its type: sqlOnly sets the flag without the type and
// folderWithoutFilterFiles has the flag off, and neither expects the row. "New Folder" depends on
// no allowed type, as nothingAllowed shows with an empty list.
INSTANTIATE_TEST_SUITE_P(
    Presenters, AddGuideRowsTest,
    ::testing::Values(
        GuideCase{"folderEveryKind", testing::everyType(), true, true, false, true, allNewRows, {"Import Files"}, {}},
        GuideCase{"folderWithoutFilterFiles",
                  testing::everyType(),
                  true,
                  true,
                  false,
                  false,
                  {"New Database (Journal Mode: WAL)", "New Database (Journal Mode: DELETE)", "New Sample Database",
                   "New SQL File", "New CSV File", "New Folder"},
                  {"Import Files"},
                  {}},
        GuideCase{"folderOutsideDocuments", testing::everyType(), true, false, false, true, allNewRows, {}, {}},
        GuideCase{"sqlOnly",
                  {C::sqlScriptTypeIdentifier()},
                  true,
                  true,
                  false,
                  true,
                  {"New SQL File", "New Folder"},
                  {"Import Files"},
                  {}},
        GuideCase{"nothingAllowed", {}, true, false, false, false, {"New Folder"}, {}, {}},
        GuideCase{"externalEveryKind",
                  testing::everyType(),
                  false,
                  false,
                  true,
                  false,
                  {},
                  {},
                  {"Open an External Folder", "Open an External CSV, SQL or Filter File"}},
        GuideCase{"externalSQLAndCSV",
                  {C::sqlScriptTypeIdentifier(), C::commaSeparatedTextTypeIdentifier()},
                  false,
                  false,
                  true,
                  false,
                  {},
                  {},
                  {"Open an External Folder", "Open an External SQL File"}},
        GuideCase{"externalFoldersOnly",
                  {C::folderTypeIdentifier()},
                  false,
                  false,
                  true,
                  false,
                  {},
                  {},
                  {"Open an External Folder"}}),
    [](const auto& info) { return std::string(info.param.name); });

class AddGuideSelectionTest : public testing::BrowserScreenTest {
protected:
    // Makes a new host on each call, so a test can present several guides in turn without an
    // earlier sheet getting in the way. Just three handlers are set; rows that belong to others
    // have nothing to run.
    Guide* presentGuide() {
        host = new ViewController();
        window->setRootViewController(host);
        window->show();
        auto* guide = new Guide();
        guide->allowedUTIs = testing::everyType();
        guide->allowOpenInPlace = true;
        guide->newDatabasePressed = [this](CMLocalDatabase::JournalMode mode) {
            log.push_back(std::string("database ") + CMLocalDatabase::rawValue(mode) + closed());
        };
        guide->newFolderPressed = [this] { log.push_back("folder" + closed()); };
        guide->openExternalFolderPressed = [this] { log.push_back("external folder" + closed()); };
        host->present(new NavigationController(guide), false);
        return guide;
    }
    // Called inside the handlers, so it sees the state at that moment. It adds text when the sheet
    // is still open: a folder handler run too early logs "folder while open", which no longer
    // equals "folder".
    std::string closed() const { return host->presentedViewController() ? " while open" : ""; }
    ViewController* host = nullptr;
    std::vector<std::string> log;
};

TEST_F(AddGuideSelectionTest, AChosenRowClosesTheSheetThenRunsItsHandler) {
    struct Pick {
        IndexPath path;
        const char* expected;
    };
    // The last two picks, {1, 0} and {0, 3}, have no handler installed: the sheet must still close
    // and the log stay empty.
    for (const Pick& pick : {Pick{{0, 0}, "database WAL"}, Pick{{0, 1}, "database DELETE"}, Pick{{0, 5}, "folder"},
                             Pick{{2, 0}, "external folder"}, Pick{{1, 0}, ""}, Pick{{0, 3}, ""}}) {
        log.clear();
        Guide* guide = presentGuide();
        guide->view();
        guide->didSelectRow(*guide->tableView(), pick.path);
        EXPECT_EQ(host->presentedViewController(), nullptr);
        // An empty expected text stands for no entry, so it becomes an empty list and not a list
        // holding one empty string.
        const std::vector<std::string> expected =
            *pick.expected ? std::vector<std::string>{pick.expected} : std::vector<std::string>{};
        EXPECT_EQ(log, expected) << pick.path.section << "/" << pick.path.row;
    }
}

TEST_F(AddGuideSelectionTest, CancelClosesWithoutAnyHandler) {
    Guide* guide = presentGuide();
    guide->view();
    EXPECT_EQ(guide->title(), "Choose an Action");
    guide->cancelPressed();
    EXPECT_EQ(host->presentedViewController(), nullptr);
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace cobblemere
