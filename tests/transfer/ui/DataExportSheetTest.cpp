/*
 * Drives the export sheet against a fake source whose text spells out the request it received, so
 * a check of the clipboard or file shows which format, range and options the page sent. The source
 * answers on a worker queue, and the fixture waits on the main thread until the page has finished.
 * Files go to a recording share presenter that keeps the completion callback; a test runs it to
 * close the share and have the file removed. Options live in global preferences that SetUp resets,
 * while the range belongs to the page being shown. The last tests cover accessibility and the
 * order in which Tab moves through the sheet.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QTest>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "ShownControls.h"
#include "TestEnvironment.h"
#include "UiWait.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/preferences/ExportPreferences.h"
#include "foundation/ui/CMSegmentedControl.h"
#include "platform/DispatchQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "transfer/ExportDataProtocol.h"
#include "transfer/ui/DataExportCommonTableViewController.h"
#include "transfer/ui/DataExportViewController.h"
#include "transfer/ui/ExportFileShare.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using testing::clickShown;
using testing::findShown;
using testing::waitUntil;

// An export source whose text tells which export was asked for; it answers on a worker
// thread, as the data screens do, and can be held back or made to fail.
class FakeSource : public ExportDataProtocol {
public:
    // Tests set these fields before showing the sheet or starting an export. The four range and
    // statement flags decide which ranges are listed and whether INSERT and UPDATE are offered.
    std::string name = "items";
    bool appendsDate = false;
    bool selected = true, displaying = true, whole = true, statements = true;
    // Takes precedence over the fixed text, which in turn replaces the generated description.
    std::optional<SQLiteError> failure;
    std::optional<std::string> fixedText;
    // Has to be set before the export starts, because the request takes its own copy.
    bool holdBack = false;

    std::string exportName() const override { return name; }
    bool appendsDateToFileName() const override { return appendsDate; }
    bool supportsSelectedFieldsRange() const override { return selected; }
    bool supportsDisplayingRowsRange() const override { return displaying; }
    bool supportsWholeTableRange() const override { return whole; }
    bool canExportStatements() const override { return statements; }

    void exportText(const ExportDataProtocolExportType& type, ExportTextCompletion completion) override {
        // The request is recorded and its answer prepared on the caller's thread; the worker only
        // waits, if told to, and delivers. A test can therefore look at the list right after a
        // click.
        asked.push_back(type);
        ExportTextResult result =
            failure ? ExportTextResult(*failure) : ExportTextResult(fixedText ? *fixedText : describe(type));
        // Copied here so that an ordinary export does not touch the mutex on the worker.
        const bool wait = holdBack;
        queue.async([this, wait, result = std::move(result), completion = std::move(completion)]() mutable {
            if (wait) {
                std::unique_lock lock(mutex);
                // The predicate is tested before sleeping, so a release that comes first is not
                // missed.
                released.wait(lock, [this] { return !holdBack; });
            }
            // Runs on the worker thread, after the lock has been given up at the end of the block
            // above.
            completion(std::move(result));
        });
    }
    void release() {
        {
            // Changing the flag under the mutex keeps it from slipping in between the worker's
            // test of the predicate and its sleep, where the wake-up would be lost. Calling this
            // with nothing held back does no harm, and later exports run freely.
            std::lock_guard lock(mutex);
            holdBack = false;
        }
        released.notify_all();
    }

    // Builds the text the tests compare. With the preferences from SetUp a CSV export of the first
    // range gives "csv Selected Fields header=1 delimiter=[,]"; flags print as 1 or 0, and the
    // brackets keep a tab delimiter visible. JSON and Markdown match none of the option types and
    // end after the range.
    static std::string describe(const ExportDataProtocolExportType& type) {
        std::ostringstream out;
        out << type.fileExtension() << " " << type.rangeType().title();
        if (auto* csv = std::get_if<ExportDataProtocolExportType::CSVOptions>(&type.options()))
            out << " header=" << csv->includeHeader << " delimiter=[" << csv->delimiter << "]";
        if (auto* insert = std::get_if<ExportDataProtocolExportType::InsertStatementOptions>(&type.options()))
            out << " create=" << insert->includeCreateTable << " transaction=" << insert->includeTransaction;
        if (auto* update = std::get_if<ExportDataProtocolExportType::UpdateStatementOptions>(&type.options()))
            out << " transaction=" << update->includeTransaction;
        return out.str();
    }

    std::vector<ExportDataProtocolExportType> asked;
    std::mutex mutex;
    std::condition_variable released;
    // Declared after the mutex and the condition, so it is destroyed before them; the blocks it
    // runs use both.
    DispatchQueue queue{"Generating Export Text"};
};

// One call of the share presenter, with the path where the exported file is expected and whether
// it was there at that moment.
struct Share {
    ShareItem item;
    fs::path file;
    bool fileExisted = false;
    std::function<void(std::optional<std::string>)> completion;
};

class DataExportSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        // These values are the baseline for the expected texts below: header on, comma, no CREATE
        // TABLE, and a transaction for both statement formats.
        ExportPreferences::csvIncludeHeader.setWrappedValue(true);
        ExportPreferences::csvDelimiter.setWrappedValue(CSVDelimiter::comma);
        ExportPreferences::insertStatementIncludeCreateTable.setWrappedValue(false);
        ExportPreferences::insertStatementIncludeTransaction.setWrappedValue(true);
        ExportPreferences::updateStatementIncludeTransaction.setWrappedValue(true);
        setExportSharePresenter([this](QWidget*, ShareItem item, std::function<void(std::optional<std::string>)> done) {
            // Built before the item is moved away in the next statement, as the path needs its
            // file name.
            const fs::path file = CobblemereConstants::temporaryDirectoryURL() / item.suggestedFileName;
            shares.push_back({std::move(item), file, fs::exists(file), std::move(done)});
        });
    }
    void TearDown() override {
        // Comes first so that a test that stopped early while holding an export back does not
        // leave the worker blocked during the rest of the teardown.
        source.release();
        testing::dismissPresented(host);
        window.reset();
        setExportSharePresenter({});
        removeQtMainExecutor();
    }

    // Puts a plain host controller in a new window and presents the sheet from it. It may be
    // called repeatedly in one test: the previous window is replaced, and the sheet reads the
    // source afresh.
    void show() {
        host = new ViewController;
        window = std::make_unique<Window>();
        window->setRootViewController(new NavigationController(host));
        window->resize(900, 700);
        window->show();
        QCoreApplication::processEvents();
        DataExportViewController::presentExport(*host, source);
        // The action row being visible is taken as the sign that the sheet is up.
        ASSERT_TRUE(waitUntil([&] { return findShown("Copy to Clipboard") != nullptr; }));
    }
    // The sheet sits inside a navigation controller of its own. Null when nothing is presented,
    // which page() and alert() pass on.
    DataExportViewController* sheet() const {
        auto* navigation = qobject_cast<NavigationController*>(host->presentedViewController());
        return navigation ? qobject_cast<DataExportViewController*>(navigation->topViewController()) : nullptr;
    }
    // Choosing another format changes the result, so look the page up again after a switch instead
    // of keeping the pointer.
    DataExportCommonTableViewController* page() const {
        return sheet() ? sheet()->currentContentViewController() : nullptr;
    }
    static std::vector<std::string> formats() {
        auto* control = testing::findShownOf<CMSegmentedControl>("Format");
        std::vector<std::string> out;
        // Without a visible format control the loop does not run and the list stays empty, which
        // then fails the comparison in the test.
        for (int i = 0; control && i < control->numberOfSegments(); ++i) out.push_back(control->titleForSegment(i));
        return out;
    }
    static QComboBox* rangePicker() { return testing::findShownOf<QComboBox>("Range"); }
    static std::vector<std::string> ranges() {
        std::vector<std::string> out;
        if (QComboBox* picker = rangePicker())
            for (int i = 0; i < picker->count(); ++i) out.push_back(picker->itemText(i).toStdString());
        return out;
    }
    // Finds only what is shown, so a null result is how a test sees that the current format lacks
    // an option.
    static QCheckBox* option(const char* title) { return testing::findShownOf<QCheckBox>(title); }
    // Clicks an action row and waits until the page has finished with it.
    void runAction(const char* title) {
        // One click must reach the source exactly once, and do so before the click returns; the
        // count is compared without waiting.
        const std::size_t before = source.asked.size();
        ASSERT_TRUE(clickShown(title));
        ASSERT_EQ(source.asked.size(), before + 1);
        // Needs a source that is not held back, otherwise the wait runs out.
        ASSERT_TRUE(waitUntil([&] { return page() && !page()->isExporting(); }));
        // Lets events still queued on the main thread run before the test looks at the outcome.
        QCoreApplication::processEvents();
    }
    // Export errors are presented by the format page, so the alert is looked for there and not on
    // the host.
    AlertController* alert() const {
        return page() ? qobject_cast<AlertController*>(page()->presentedViewController()) : nullptr;
    }

    // Declared before the window and so destroyed after it, as the sheet is handed this object by
    // reference.
    FakeSource source;
    std::unique_ptr<Window> window;
    QPointer<ViewController> host;
    std::vector<Share> shares;
};

TEST_F(DataExportSheetTest, FormatsAndRangesFollowWhatTheSourceOffers) {
    // The source's four flags and the format and range titles they should lead to.
    struct Case {
        bool selected, displaying, whole, statements;
        std::vector<std::string> formats, ranges;
    };
    const std::vector<std::string> three{"CSV", "JSON", "Markdown"};
    const std::vector<std::string> five{"CSV", "JSON", "Markdown", "INSERT", "UPDATE"};
    const std::vector<Case> cases = {
        {true, true, false, false, three, {"Selected Fields", "Displaying Rows"}},              // a result
        {true, true, true, true, five, {"Selected Fields", "Displaying Rows", "Whole Table"}},  // a table
        {false, true, true, false, three, {"Displaying Rows", "Whole Table"}},
    };
    for (const Case& c : cases) {
        source.selected = c.selected;
        source.displaying = c.displaying;
        source.whole = c.whole;
        source.statements = c.statements;
        show();
        EXPECT_EQ(sheet()->title(), "Export");
        EXPECT_EQ(formats(), c.formats);
        // Whole Table drops out of the first case and Selected Fields out of the third; the rest
        // keep their order.
        EXPECT_EQ(ranges(), c.ranges);
        // The first offered range is chosen, and an export covers it.
        EXPECT_EQ(rangePicker()->currentText().toStdString(), c.ranges.front());
        // A screen reader reads the picker as the range, its choice as the value.
        QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(rangePicker());
        EXPECT_EQ(picker->role(), QAccessible::ComboBox);
        EXPECT_EQ(picker->text(QAccessible::Name), "Range");
        EXPECT_EQ(picker->text(QAccessible::Value).toStdString(), c.ranges.front());
        runAction("Copy to Clipboard");
        // Ties the picker's text to the request: the range shown is the one the source was asked
        // for.
        EXPECT_EQ(source.asked.back().rangeType().title(), c.ranges.front());
        // Closes the sheet so that the next case is presented from a clean start with its own
        // flags.
        testing::dismissPresented(host);
    }
}

TEST_F(DataExportSheetTest, OptionsAreStoredAcrossFormatsWhileTheRangeStartsOver) {
    show();
    ASSERT_TRUE(clickShown("INSERT"));
    QCheckBox* create = option("Include Create Table");
    ASSERT_NE(create, nullptr);
    EXPECT_FALSE(create->isChecked());
    EXPECT_TRUE(option("Include Transaction")->isChecked());
    testing::clickWidget(create);
    // The flip is stored at once, without an export.
    EXPECT_TRUE(ExportPreferences::insertStatementIncludeCreateTable.wrappedValue());
    // Picking a range with the keyboard, as a person can.
    QTest::keyClick(rangePicker(), Qt::Key_Down);
    // One press moves from the first range to the second of the three.
    EXPECT_EQ(rangePicker()->currentText(), "Displaying Rows");
    runAction("Copy to Clipboard");
    // Both changes show in the text: the second range and create=1, with the transaction flag
    // still at its preset.
    EXPECT_EQ(*Clipboard::string(), "sql Displaying Rows create=1 transaction=1");

    ASSERT_TRUE(clickShown("CSV"));
    // The option belongs to the INSERT page alone, so leaving that page takes it away.
    EXPECT_EQ(option("Include Create Table"), nullptr);
    ASSERT_TRUE(clickShown("INSERT"));
    ASSERT_NE(option("Include Create Table"), nullptr);
    // The page reads its switch from the preference on return, whereas the range falls back to the
    // first choice.
    EXPECT_TRUE(option("Include Create Table")->isChecked());
    EXPECT_EQ(rangePicker()->currentText(), "Selected Fields");

    // The UPDATE page has its own transaction switch.
    ASSERT_TRUE(clickShown("UPDATE"));
    // The title is the same as on the INSERT page, but the lookup finds the one now shown. The two
    // checks below prove that the switches store separately.
    testing::clickWidget(option("Include Transaction"));
    EXPECT_FALSE(ExportPreferences::updateStatementIncludeTransaction.wrappedValue());
    EXPECT_TRUE(ExportPreferences::insertStatementIncludeTransaction.wrappedValue());
    runAction("Copy to Clipboard");
    EXPECT_EQ(*Clipboard::string(), "sql Selected Fields transaction=0");

    // JSON and Markdown have no options.
    ASSERT_TRUE(clickShown("Markdown"));
    // Zero rows in the second section is how a page without options looks.
    EXPECT_EQ(page()->tableView()->numberOfRows(1), 0);
    runAction("Copy to Clipboard");
    EXPECT_EQ(*Clipboard::string(), "md Selected Fields");
}

TEST_F(DataExportSheetTest, TheCSVPageStoresItsHeaderAndDelimiter) {
    // Stored before the sheet is shown and different from the preset comma, so the first export
    // proves that the page starts from the preference.
    ExportPreferences::csvDelimiter.setWrappedValue(CSVDelimiter::semicolon);
    show();
    runAction("Copy to Clipboard");
    EXPECT_EQ(*Clipboard::string(), "csv Selected Fields header=1 delimiter=[;]");

    // Semicolon comes last on purpose of the checks that follow: it is the delimiter stored when
    // the loop ends and the one the header test still expects.
    const std::vector<std::pair<const char*, std::string>> delimiters = {
        {"Tab", "\t"}, {"Comma", ","}, {"Semicolon", ";"}};
    for (const auto& [segment, character] : delimiters) {
        ASSERT_TRUE(clickShown(segment));
        runAction("Copy to Clipboard");
        EXPECT_EQ(*Clipboard::string(), "csv Selected Fields header=1 delimiter=[" + character + "]") << segment;
    }
    EXPECT_EQ(ExportPreferences::csvDelimiter.wrappedValue(), CSVDelimiter::semicolon);
    testing::clickWidget(option("Include Header"));
    EXPECT_FALSE(ExportPreferences::csvIncludeHeader.wrappedValue());
    // Turning the header off leaves the delimiter as it was.
    runAction("Copy to Clipboard");
    EXPECT_EQ(*Clipboard::string(), "csv Selected Fields header=0 delimiter=[;]");
}

TEST_F(DataExportSheetTest, TheFileSharedHoldsTheCopiedTextAndGoesWhenTheSheetCloses) {
    // Makes the file name carry a date and time.
    source.appendsDate = true;
    // Line breaks and doubled quotes would reveal a change made to the text on its way to the
    // clipboard or the file.
    source.fixedText = "id,name\n1,pear\n2,\"pl\"\"um\"\n";
    show();
    runAction("Copy to Clipboard");
    EXPECT_EQ(Clipboard::string(), source.fixedText);
    runAction("Export to File");
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(alert(), nullptr);
    // Valid until the second export adds to the vector, so later checks index the list again.
    Share& share = shares[0];
    EXPECT_TRUE(share.fileExisted);
    EXPECT_EQ(share.item.data.toStdString(), *source.fixedText);
    // Binary mode keeps line ends as stored. The file is read before the completion runs, since
    // that removes it.
    std::ifstream in(share.file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), *source.fixedText);
    // "items_yyMMdd_HHmmss.csv" in the private temporary folder.
    const std::string name = share.file.filename().string();
    EXPECT_EQ(name.rfind("items_", 0), 0u) << name;
    // The digits depend on the clock, so the length is compared instead: 6 for "items_", 6 for the
    // date, 1 for the underscore, 6 for the time and 4 for ".csv" make 23.
    EXPECT_EQ(name.size(), std::string("items_yyMMdd_HHmmss.csv").size()) << name;
    EXPECT_EQ(share.file.extension(), ".csv");
    share.completion(std::nullopt);
    EXPECT_FALSE(fs::exists(share.file));

    // A failed save is shown; the file goes all the same.
    ASSERT_TRUE(clickShown("JSON"));
    runAction("Export to File");
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(shares[1].file.extension(), ".json");
    // A text instead of an empty optional reports that saving failed. The file is gone when the
    // call returns, while the alert is waited for.
    shares[1].completion(std::string("Cannot write /nowhere"));
    EXPECT_FALSE(fs::exists(shares[1].file));
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->message(), "Cannot write /nowhere");
}

TEST_F(DataExportSheetTest, AnEmptyTextEmptiesTheClipboardAndAFailureCopiesNothing) {
    source.fixedText = "";
    // A known text to start from, so that an export that did not touch the clipboard would be
    // noticed.
    Clipboard::setString("before");
    show();
    runAction("Copy to Clipboard");
    // The fallback tells an empty text on the clipboard from no text at all.
    EXPECT_EQ(Clipboard::string().value_or("absent"), "");

    Clipboard::setString("kept");
    // The fixed empty text is still set, but the source lets the failure win.
    source.failure = SQLiteError{1, "no such table: items"};
    for (const char* action : {"Copy to Clipboard", "Export to File"}) {
        runAction(action);
        ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; })) << action;
        EXPECT_EQ(alert()->title(), "Error");
        EXPECT_EQ(alert()->message(), "no such table: items");
        // Dismisses the alert so that the next action has to bring up its own.
        alert()->choose(0);
        ASSERT_TRUE(waitUntil([&] { return alert() == nullptr; }));
    }
    EXPECT_EQ(Clipboard::string(), "kept");
    EXPECT_TRUE(shares.empty());
    // A failed export must not leave a file behind, not even an empty one. This also relies on the
    // other tests having had theirs removed.
    for (const auto& entry : fs::directory_iterator(CobblemereConstants::temporaryDirectoryURL()))
        EXPECT_EQ(entry.path().filename().string().rfind("items", 0), std::string::npos) << entry.path();
}

TEST_F(DataExportSheetTest, WhileTheTextIsMadeTheSheetStaysAndStartsNothingElse) {
    // Set before the click, as the request copies the flag when it starts.
    source.holdBack = true;
    show();
    ASSERT_TRUE(clickShown("Export to File"));
    // No wait is needed: the worker is stopped before its completion, so the page cannot have
    // finished.
    ASSERT_TRUE(page()->isExporting());
    EXPECT_FALSE(findShown("Export to File")->isEnabled());
    EXPECT_FALSE(findShown("Copy to Clipboard")->isEnabled());
    EXPECT_NE(ProgressHUD::of(sheet()->navigationController()->view()), nullptr);
    // Neither Escape nor the window's close button closes the sheet meanwhile.
    QDialog* dialog = sheet()->navigationController()->presentationContainer();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->close();
    QCoreApplication::processEvents();
    // Both attempts to close have been handled by now, and the dialog is still up.
    EXPECT_TRUE(dialog->isVisible());
    // Calls the page directly, past the disabled row, so the page itself has to refuse a second
    // export. The source's count stays at 1.
    page()->copyToClipboard();
    EXPECT_EQ(source.asked.size(), 1u);

    source.release();
    // The completion starts on the worker and the page finishes on the main thread, so the event
    // loop has to run for the share to appear.
    ASSERT_TRUE(waitUntil([&] { return shares.size() == 1; }));
    EXPECT_FALSE(page()->isExporting());
    EXPECT_TRUE(findShown("Export to File")->isEnabled());
    EXPECT_EQ(ProgressHUD::of(sheet()->navigationController()->view()), nullptr);
    shares[0].completion(std::nullopt);
    // Afterwards the sheet closes as usual.
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Shows that the block on closing lasted only as long as the export.
    EXPECT_TRUE(waitUntil([&] { return host->presentedViewController() == nullptr; }));
}

TEST_F(DataExportSheetTest, ANameIsNeverAPath) {
    // Each slash becomes an underscore and the dots stay, which gives ".._.._escape_x.csv".
    // Without separators the dots are part of one plain name. No date is appended here, so the
    // name can be compared exactly.
    source.name = "../../escape/x";
    source.fixedText = "1\n";
    show();
    runAction("Export to File");
    ASSERT_EQ(shares.size(), 1u);
    // The recorded path is the temporary folder joined with the suggested name, so a slash left in
    // the name would give a different parent.
    EXPECT_EQ(shares[0].file.parent_path(), CobblemereConstants::temporaryDirectoryURL());
    EXPECT_EQ(shares[0].file.filename(), ".._.._escape_x.csv");
    shares[0].completion(std::nullopt);
}

TEST_F(DataExportSheetTest, FormatAndDelimiterReadAsRadioButtonsAndTabStopsAtTheChosenOne) {
    show();
    // Each choice reads as a radio button, with its place among the others.
    struct Choice {
        QString name, place;
        bool checked;
    };
    // Places are counted within a group: five formats and three delimiters. The checked ones are
    // the page shown first and the preset comma.
    const std::vector<Choice> choices{{"CSV", "1 of 5", true},    {"JSON", "2 of 5", false},
                                      {"Markdown", "3 of 5", false}, {"INSERT", "4 of 5", false},
                                      {"UPDATE", "5 of 5", false}, {"Tab", "1 of 3", false},
                                      {"Comma", "2 of 3", true},     {"Semicolon", "3 of 3", false}};
    // Lets the Tab walk below recognise segments among the other controls it passes.
    std::map<QWidget*, QString> segments;
    for (const Choice& c : choices) {
        QWidget* shown = findShown(c.name);
        ASSERT_NE(shown, nullptr) << c.name.toStdString();
        segments[shown] = c.name;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(shown);
        EXPECT_EQ(a->role(), QAccessible::RadioButton) << c.name.toStdString();
        EXPECT_EQ(a->text(QAccessible::Name), c.name);
        EXPECT_EQ(a->text(QAccessible::Description), c.place) << c.name.toStdString();
        EXPECT_TRUE(a->state().checkable) << c.name.toStdString();
        EXPECT_EQ(a->state().checked, c.checked) << c.name.toStdString();
    }
    // Tab round the whole sheet stops only at the chosen segment of each group.
    QWidget* csv = findShown("CSV");
    // Key presses go to the application's focus widget, which needs an active window.
    QApplication::setActiveWindow(csv->window());
    csv->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return csv->hasFocus(); }));
    const auto tabStops = [&] {
        std::set<QString> reached;
        // The CSV page has 8 stops counting the list and Cancel, so 40 presses go round five times
        // and would reach a segment that wrongly takes Tab. The set drops the repeats.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Stops that are no segments, such as the range picker, are passed over.
            if (auto it = segments.find(QApplication::focusWidget()); it != segments.end()) reached.insert(it->second);
        }
        return reached;
    };
    EXPECT_EQ(tabStops(), (std::set<QString>{"CSV", "Comma"}));
    // An arrow chooses the next delimiter, which becomes the group's Tab stop.
    QWidget* comma = findShown("Comma");
    comma->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return comma->hasFocus(); }));
    QTest::keyClick(comma, Qt::Key_Right);
    EXPECT_TRUE(findShown("Semicolon")->hasFocus());
    // Moving with the arrow chooses the segment as a click does, so the preference changes too.
    EXPECT_EQ(ExportPreferences::csvDelimiter.wrappedValue(), CSVDelimiter::semicolon);
    // The walk starts from Semicolon this time, and Comma has dropped out of the Tab order.
    EXPECT_EQ(tabStops(), (std::set<QString>{"CSV", "Semicolon"}));
}

// What Tab (or Shift+Tab) reaches from the focused control, one press at a time: the shown name
// of each control, the page's list as "<list>".
std::vector<std::string> focusTrail(QWidget* list, int presses, bool back) {
    // The starting control is not recorded, so the trail begins with the first control reached,
    // and a full round ends with the one it started from.
    std::vector<std::string> trail;
    for (int i = 0; i < presses; ++i) {
        // Shift+Tab arrives in Qt as its own key, Backtab, with the Shift modifier set.
        QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* focused = QApplication::focusWidget();
        trail.push_back(!focused ? "<none>" : focused == list ? "<list>" : testing::shownName(focused).toStdString());
    }
    return trail;
}

// Each link of the window's Tab chain is the same both ways, and the chain comes back round.
bool focusChainIsWhole(QWidget* window) {
    int links = 0;
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        // For a chain of window, A, B and back, this checks that B points back to A and the window
        // back to B. The limit ends the walk if the links run into a ring that does not contain
        // the window.
        if (!w || w->nextInFocusChain()->previousInFocusChain() != w || ++links > 10000) return false;
    }
    return true;
}

TEST_F(DataExportSheetTest, TabFollowsTheSheetFromTopToBottomOnEveryFormatPage) {
    show();
    // Each format page's controls as laid out: the chosen format, the page's list, its range and
    // options, the two actions, then round to the bar's Cancel.
    struct Page {
        // The segment to click and the Tab stops between the page's list and the two action rows.
        // A segmented control appears as its chosen segment, hence "Comma".
        const char* format;
        std::vector<std::string> controls;
    };
    // CSV comes again at the end, so the order is also checked on a page returned to after others
    // were shown.
    const std::vector<Page> pages{
        {"CSV", {"Range", "Include Header", "Comma"}},
        {"INSERT", {"Range", "Include Create Table", "Include Transaction"}},
        {"JSON", {"Range"}},
        {"UPDATE", {"Range", "Include Transaction"}},
        {"CSV", {"Range", "Include Header", "Comma"}},
    };
    for (const Page& p : pages) {
        // The first page is the one shown; every other is chosen after the sheet is shown.
        ASSERT_TRUE(clickShown(p.format)) << p.format;
        QCoreApplication::processEvents();
        QWidget* chosen = findShown(p.format);
        // The trail starts from the focused control, so focus has to be on the clicked segment
        // first.
        ASSERT_TRUE(waitUntil([&] { return chosen->hasFocus(); })) << p.format;
        // For JSON this gives list, Range, Copy to Clipboard, Export to File, Cancel, JSON: six
        // presses that end where they began.
        std::vector<std::string> cycle{"<list>"};
        cycle.insert(cycle.end(), p.controls.begin(), p.controls.end());
        cycle.insert(cycle.end(), {"Copy to Clipboard", "Export to File", "Cancel", p.format});
        // Fetched for each format, since the page and its list change with it.
        QWidget* list = page()->tableView()->treeWidget();
        EXPECT_EQ(focusTrail(list, static_cast<int>(cycle.size()), false), cycle) << p.format;
        ASSERT_TRUE(chosen->hasFocus()) << p.format;
        // Leaves out the last entry, which is the start itself, reverses the rest and puts the
        // start at the end. For JSON: Cancel, Export to File, Copy to Clipboard, Range, list,
        // JSON.
        std::vector<std::string> backwards(cycle.rbegin() + 1, cycle.rend());
        backwards.push_back(p.format);
        EXPECT_EQ(focusTrail(list, static_cast<int>(backwards.size()), true), backwards) << p.format;
        EXPECT_TRUE(focusChainIsWhole(chosen->window())) << p.format;
    }
    // A format chosen with the arrow keys, as a keyboard user does: the keyboard stays on it and
    // Tab goes on into its page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    // The loop ended on CSV, the first segment, so one step to the right lands on JSON.
    ASSERT_TRUE(waitUntil([&] { return findShown("JSON") && findShown("JSON")->hasFocus(); }));
    // Lets pending events from the page change run before Tab is followed through the new page.
    QCoreApplication::processEvents();
    const std::vector<std::string> json{"<list>", "Range", "Copy to Clipboard", "Export to File", "Cancel", "JSON"};
    EXPECT_EQ(focusTrail(page()->tableView()->treeWidget(), static_cast<int>(json.size()), false), json);
}

}  // namespace
}  // namespace cobblemere
