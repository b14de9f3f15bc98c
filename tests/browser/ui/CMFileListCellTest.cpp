/*
 * Builds real files on disk and checks how a list cell presents them and passes its edit actions
 * on. The parameterised test takes a case through one path: make the file or folder, build an item
 * from it, read its display facts, configure the cell, then compare each getter with the case. The
 * configured cell is also applied to a tree row, so that the state reported to accessibility is
 * tested along with the cell's own values. The menu test records delegate calls in a log, whose
 * order is what it checks.
 */
#include <QAccessible>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "BrowserScreenTestSupport.h"
#include "TestEnvironment.h"
#include "browser/ui/CMFileListCell.h"
#include "platform/DispatchQueue.h"
#include "platform/ui/TableViewAccessible.h"
#include "foundation/ByteCountText.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using C = CobblemereConstants;

// One row of the table below: the first four fields are the input, the rest the expected output.
// The name becomes the test's suffix, so it must be unique and hold only letters, digits or
// underscores.
struct CellCase {
    const char* name;
    const char* file;  // a trailing "/" makes a folder
    bool outsideDocuments;
    std::vector<std::string> allowed;
    const char* icon;
    const char* iconText;
    bool disabled;
    bool infoHasSize;
    const char* linkIndicator;
};

class FileListCellTest : public testing::BrowserScreenTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(FileListCellTest, ConfiguresEveryPartFromTheItem) {
    const CellCase& c = GetParam();
    const fs::path base = c.outsideDocuments ? cobblemere::testing::makeTempDir("outside") : docs;
    std::string file = c.file;
    // Read before the slash is removed. "Projects/" gives folder = true and then "Projects", the
    // name used both for the path and for the expected cell name. An empty name would make back()
    // undefined.
    const bool folder = file.back() == '/';
    if (folder) file.pop_back();
    const fs::path url = base / file;
    if (folder) {
        fs::create_directories(url);
    } else {
        // A fixed length of 2048 bytes lets the size text be worked out again below.
        testing::writeFile(url, std::string(2048, 'x'));
    }

    CMFileListCell cell;
    cell.allowedUTIs = c.allowed;
    cell.fileItem = CMFileItem::make(url);
    // The facts come from the disk, so the file has to exist by now, and configure() comes last
    // because it works from the item and the allowed types set before it.
    cell.fileItem->setDisplayFacts(FileDisplayFacts::read(url));
    cell.configure();

    EXPECT_EQ(cell.name(), file);
    EXPECT_EQ(cell.iconName(), c.icon);
    EXPECT_EQ(cell.iconText(), c.iconText);
    EXPECT_EQ(cell.disable(), c.disabled);
    EXPECT_DOUBLE_EQ(cell.contentAlpha(), c.disabled ? 0.55 : 1.0);
    // Comparing two booleans tests both directions: a disabled row must have exactly this grey,
    // and an enabled row must not have it.
    EXPECT_EQ(cell.nameColor() == QColor(131, 131, 136), c.disabled);
    EXPECT_EQ(cell.linkIndicatorName(), c.linkIndicator);
    // A screen reader reads a greyed row as unavailable.
    QTreeWidget list;
    TableViewAccessible::adopt(&list);
    list.setColumnCount(2);
    auto* row = new QTreeWidgetItem(&list, {QString::fromStdString(file)});
    // The row starts enabled, so a disabled state cannot come from these flags.
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    cell.applyAppearance(row);
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(&list)->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->cellAt(0, 0)->state().disabled, c.disabled);
    const std::string date =
        shortDateText(std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(fs::last_write_time(url))));
    // A file shows its date, " - " and the size text for 2048 bytes; a folder shows the date
    // alone. The date is taken from the file's own write time, not from the current clock.
    EXPECT_EQ(cell.info(), c.infoHasSize ? date + " - " + byteCountText(2048, ByteCountStyle::file) : date);
    EXPECT_TRUE(cell.downloadStatus().empty());
}

// The first two cases differ only in the allowed types, which alone turns the same database row
// grey. The -wal and .txt cases are grey although their list is everyType().
INSTANTIATE_TEST_SUITE_P(
    Items, FileListCellTest,
    ::testing::Values(
        CellCase{"database", "report.db", false, testing::everyType(), "Database_19x26", "", false, true, ""},
        CellCase{"databaseInSQLOnlyList",
                 "report.db",
                 false,
                 {C::sqlScriptTypeIdentifier()},
                 "Database_19x26",
                 "",
                 true,
                 true,
                 ""},
        CellCase{"walCompanion", "report.db-wal", false, testing::everyType(), "Database_19x26", "wal", true, true, ""},
        CellCase{"folder", "Projects/", false, testing::everyType(), "Folder_27x23", "", false, false, ""},
        CellCase{"outsideDocuments", "linked.sql", true, testing::everyType(), "Query_24x21", "", false, true,
                 "FileLinkIndicator"},
        CellCase{"unknownType", "notes.txt", false, testing::everyType(), "Document", "", true, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

class RecordingCellDelegate : public QObject, public CMFileListCellDelegate {
public:
    void fileListCellDidRequestDuplicate(CMFileListCell& cell) override { log.push_back("duplicate " + cell.name()); }
    void fileListCellDidRequestRename(CMFileListCell& cell) override { log.push_back("rename " + cell.name()); }
    std::vector<std::string> log;
};

class FileListCellMenuTest : public testing::BrowserScreenTest {};

TEST_F(FileListCellMenuTest, DuplicateArrivesLaterAndRenameAtOnce) {
    EXPECT_TRUE(CMFileListCell::canPerformAction("duplicateFile"));
    EXPECT_TRUE(CMFileListCell::canPerformAction("renameFile"));
    EXPECT_FALSE(CMFileListCell::canPerformAction("createNewFolder"));

    testing::writeFile(docs / "a.db");
    RecordingCellDelegate delegate;
    CMFileListCell cell;
    cell.fileItem = CMFileItem::make(docs / "a.db");
    cell.configure();
    cell.setDelegate(&delegate);
    cell.duplicateFile();
    cell.renameFile();
    // Duplicate was requested first, yet only the rename is logged here. The duplicate arrives
    // while waitUntil runs, so the cell and the delegate must both live until then.
    EXPECT_EQ(delegate.log, std::vector<std::string>{"rename a.db"});
    ASSERT_TRUE(testing::waitUntil([&] { return delegate.log.size() == 2; }));
    EXPECT_EQ(delegate.log[1], "duplicate a.db");
}

}  // namespace
}  // namespace cobblemere
