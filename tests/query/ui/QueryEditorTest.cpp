#include <QFontDatabase>
#include <QListView>
#include <QMenu>
#include <QTest>

#include "FontMeasures.h"
#include "QueryScreenTestSupport.h"
#include "ShownControls.h"
#include "editor/ui/AutoCompletionPopView.h"
#include "database/CMMemoryDatabase.h"
#include "editor/CMTextDocument.h"
#include "foundation/preferences/CMTextAppearance.h"
#include "foundation/preferences/PreferencesFontAndColor.h"
#include "foundation/preferences/Preferences.h"
#include "foundation/preferences/PreferencesFormatQuery.h"
#include "foundation/preferences/PreferencesGeneral.h"
#include "foundation/preferences/PreferencesTextEditing.h"
#include "foundation/ui/EditMenu.h"

namespace cobblemere {
namespace {

using testing::QueryScreenTest;
using FK = CMDatabaseConstants::ForeignKeyConstraintsState;

class QueryEditorTest : public QueryScreenTest {
protected:
    void TearDown() override {
        Preferences::general().setForeignKeyConstraintsState(FK::default_);
        QueryScreenTest::TearDown();
    }
    // The results of the last run, recorded through the editor's own callback.
    void record() {
        auto inner = editor()->runQueryFinished;
        editor()->runQueryFinished = [this, inner](std::vector<std::shared_ptr<SQLiteResult>> results,
                                                   std::optional<SQLiteError> error) {
            lastRun = results;
            ++runs;
            if (inner) inner(std::move(results), std::move(error));
        };
    }
    std::vector<std::shared_ptr<SQLiteResult>> lastRun;
    int runs = 0;
};

TEST_F(QueryEditorTest, ForeignKeyPragmaGoesInFrontOfTheScript) {
    struct Case {
        FK state;
        const char* script;
        const char* enforced;  // what the run itself reads back
    };
    const Case cases[] = {{FK::default_, "SELECT 1", "0"},
                          {FK::on, "PRAGMA foreign_keys = on;\nSELECT 1", "1"},
                          {FK::off, "PRAGMA foreign_keys = off;\nSELECT 1", "0"}};
    show(std::make_shared<CMMemoryDatabase>(), "PRAGMA foreign_keys");
    record();
    for (const auto& c : cases) {
        Preferences::general().setForeignKeyConstraintsState(c.state);
        EXPECT_EQ(CMQueryEditorViewController::scriptForRun("SELECT 1"), c.script);
        runAndWait([&] { screen->runQuery(); });
        ASSERT_FALSE(lastRun.empty());
        const auto& last = lastRun.back();
        ASSERT_TRUE(last->typedData && last->typedData->size() == 1) << last->description();
        EXPECT_EQ((*last->typedData)[0][0].textValue(), c.enforced);
        EXPECT_EQ(lastRun.size(), c.state == FK::default_ ? 1u : 2u);
    }
}

TEST_F(QueryEditorTest, RunOnEmptyTextDeliversNoStatements) {
    show(std::make_shared<CMMemoryDatabase>(), "");
    record();
    runAndWait([&] { screen->runQuery(); });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(lastRun.empty());
    EXPECT_EQ(segmentTitles(), std::vector<std::string>{"Message"});
    EXPECT_EQ(pane()->numberOfRows(*pane()->spreadsheetView()), 0);
}

TEST_F(QueryEditorTest, RunSelectedQueryRunsExactlyTheSelection) {
    registerAppMenuItems();
    show(std::make_shared<CMMemoryDatabase>(), "SELECT 1 AS one;\nSELECT 2 AS two;");
    record();
    // Offered both as a shared command and in the text view's context menu.
    const auto offered = [&] {
        bool inMenu = false;
        std::unique_ptr<QMenu> menu(editor()->makeContextMenu());
        for (QAction* action : menu->actions()) inMenu = inMenu || action->text() == "Run Selected Query";
        bool shared = false;
        for (const auto& item : EditMenu::availableItems(textView()))
            shared = shared || item.action == EditMenuAction::runSelectedQuery;
        EXPECT_EQ(inMenu, shared);
        return shared;
    };
    EXPECT_FALSE(editor()->canRunSelectedQuery());
    EXPECT_FALSE(offered());

    // "SELECT 2" without the alias and the semicolon: only those characters run.
    QTextCursor cursor = textView()->textCursor();
    const int start = textView()->toPlainText().indexOf("SELECT 2");
    cursor.setPosition(start);
    cursor.setPosition(start + 8, QTextCursor::KeepAnchor);
    textView()->setTextCursor(cursor);
    EXPECT_TRUE(editor()->canRunSelectedQuery());
    ASSERT_TRUE(offered());
    runAndWait([&] {
        EditMenu::responderFor(textView(), EditMenuAction::runSelectedQuery)
            ->performEditAction(EditMenuAction::runSelectedQuery);
    });
    ASSERT_EQ(lastRun.size(), 1u);
    EXPECT_EQ(lastRun[0]->sql, "SELECT 2");
    EXPECT_EQ(lastRun[0]->columns, std::vector<std::string>{"2"});

    // Without a database the command is not offered even with a selection.
    editor()->setDatabase(nullptr);
    EXPECT_FALSE(editor()->canRunSelectedQuery());
    EXPECT_FALSE(offered());
}

TEST_F(QueryEditorTest, TabAndReturnRules) {
    const auto& editing = Preferences::textEditing();
    const auto& format = Preferences::formatQuery();
    show(std::make_shared<CMMemoryDatabase>(), "");
    struct Case {
        PreferencesTextEditingTabKeyBehavior tab;
        int tabWidth;
        bool indent;
        PreferencesFormatQueryPreferIndentStyle style;
        const char* before;
        Qt::Key key;
        const char* after;
    };
    const Case cases[] = {
        {PreferencesTextEditingTabKeyBehavior::insertsSpaces, 4, true, PreferencesFormatQueryPreferIndentStyle::spaces,
         "a", Qt::Key_Tab, "a    "},
        {PreferencesTextEditingTabKeyBehavior::insertsTabCharacter, 4, true,
         PreferencesFormatQueryPreferIndentStyle::spaces, "a", Qt::Key_Tab, "a\t"},
        {PreferencesTextEditingTabKeyBehavior::insertsSpaces, 4, false, PreferencesFormatQueryPreferIndentStyle::spaces,
         "SELECT f(a,", Qt::Key_Return, "SELECT f(a,\n"},
        // Lined up under the column after "round(": six columns, as a tab and two blanks.
        {PreferencesTextEditingTabKeyBehavior::insertsSpaces, 4, true, PreferencesFormatQueryPreferIndentStyle::tabs,
         "round(a,", Qt::Key_Return, "round(a,\n\t  "},
        {PreferencesTextEditingTabKeyBehavior::insertsSpaces, 4, true, PreferencesFormatQueryPreferIndentStyle::spaces,
         "round(a,", Qt::Key_Return, "round(a,\n      "},
    };
    for (const auto& c : cases) {
        editing.setTabKeyBehavior(c.tab);
        editing.setTabWidth(c.tabWidth);
        editing.setIndentWhenTypingReturn(c.indent);
        format.setPreferIndentStyle(c.style);
        textView()->setPlainText(std::string(c.before));
        textView()->moveCursor(QTextCursor::End);
        textView()->setFocus();
        QTest::keyClick(textView(), c.key);
        EXPECT_EQ(textView()->plainText(), c.after) << c.before;
        // Either rule's text is one ordinary edit: one undo takes it away.
        textView()->undo();
        EXPECT_EQ(textView()->plainText(), c.before);
    }
}

TEST_F(QueryEditorTest, FormatReplacesTheTextInOneUndoStepAndMarksTheDocumentChanged) {
    const auto path = dir / "script.sql";
    testing::writeFile(path, "select a,b from t where a=1");
    auto document = CMTextDocument::make(path);
    show(std::make_shared<CMMemoryDatabase>(), "", document);
    ASSERT_EQ(textView()->plainText(), "select a,b from t where a=1");
    // Opening, colouring and showing the text is no edit.
    ASSERT_TRUE(testing::drain());
    EXPECT_FALSE(document->hasUnsavedChanges());

    textView()->setFocus();
    QTest::keyClick(textView(), Qt::Key_I, Qt::ControlModifier);
    const std::string formatted = textView()->plainText();
    EXPECT_NE(formatted, "select a,b from t where a=1");
    EXPECT_NE(formatted.find("SELECT"), std::string::npos) << formatted;
    EXPECT_EQ(document->text(), formatted);
    EXPECT_TRUE(document->hasUnsavedChanges());
    textView()->undo();
    EXPECT_EQ(textView()->plainText(), "select a,b from t where a=1");
}

TEST_F(QueryEditorTest, FocusComesOnceForANewEmptyFileOnly) {
    const auto empty = dir / "new.sql";
    const auto full = dir / "full.sql";
    testing::writeFile(empty, "");
    testing::writeFile(full, "SELECT 1;");
    show(std::make_shared<CMMemoryDatabase>(), "", CMTextDocument::make(empty));
    ASSERT_TRUE(testing::waitUntil([&] { return editor()->hasBeenAutoFocused(); }));
    window.reset();
    ASSERT_TRUE(testing::drain());

    show(std::make_shared<CMMemoryDatabase>(), "", CMTextDocument::make(full));
    ASSERT_TRUE(testing::waitUntilQuiet());
    EXPECT_TRUE(editor()->isDataLoaded());
    EXPECT_FALSE(editor()->hasBeenAutoFocused());
    window.reset();
    ASSERT_TRUE(testing::drain());

    // A preset text without a document is not a new file either.
    show(std::make_shared<CMMemoryDatabase>(), "");
    ASSERT_TRUE(testing::waitUntilQuiet());
    EXPECT_FALSE(editor()->hasBeenAutoFocused());
}

TEST_F(QueryEditorTest, SchemaReloadFeedsCompletionAndReportsErrors) {
    auto database = testing::makeDatabaseFile(dir / "shop.db", "CREATE TABLE customers(id, nickname);");
    show(database, "SELECT ");
    ASSERT_TRUE(textView()->autoCompletionWords());
    EXPECT_TRUE(editor()->isDataLoaded());
    EXPECT_EQ(textView()->plainText(), "SELECT ");
    window.reset();
    ASSERT_TRUE(testing::drain());

    // A file that is no database: the alert, the text stays, no automatic focus.
    testing::writeFile(dir / "junk.db", std::string(4096, 'j'));
    const auto junk = dir / "junk.sql";
    testing::writeFile(junk, "");
    show(std::make_shared<CMLocalDatabase>(dir / "junk.db"), "", CMTextDocument::make(junk));
    ASSERT_TRUE(testing::waitUntil([&] { return editor()->presentedViewController() != nullptr; }));
    auto* error = dynamic_cast<AlertController*>(editor()->presentedViewController());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->title(), "Error");
    EXPECT_FALSE(editor()->isDataLoaded());
    EXPECT_FALSE(editor()->hasBeenAutoFocused());
    error->choose(0);
}

TEST_F(QueryEditorTest, AShortEditorShowsTheWholeCompletionListInsideTheScreen) {
    std::string script;
    for (const char* name : {"tab_a", "tab_b", "tab_c", "tab_d", "tab_e", "tab_f", "tab_g"})
        script += std::string("CREATE TABLE ") + name + "(x);";
    show(testing::makeDatabaseFile(dir / "many.db", script), "");
    ASSERT_TRUE(testing::waitUntil([&] { return editor()->isDataLoaded(); }));
    // The results take most of the window: the editor is shorter than a five-row list.
    window->resize(900, 330);
    ASSERT_TRUE(testing::waitUntilQuiet());
    const QRect area(textView()->viewport()->mapToGlobal(QPoint(0, 0)), textView()->viewport()->size());
    ASSERT_LT(area.height(), 5 * AutoCompletionPopupViewCell::rowHeight + 40);

    testing::clickWidget(textView()->viewport());
    QTest::keyClicks(textView(), "SELECT *");
    QTest::keyClick(textView(), Qt::Key_Return);
    QTest::keyClicks(textView(), "FROM tab");
    AutoCompletionPopView* list = textView()->autoCompletionPopupView();
    // The seven tables (and the keywords that match "tab" as well): more than five rows.
    const auto tablesListed = [&] {
        int tables = 0;
        for (const auto& word : list->words()) tables += word.wordElement->text().rfind("tab_", 0) == 0;
        return tables == 7;
    };
    ASSERT_TRUE(testing::waitUntil([&] { return list->isVisible() && tablesListed(); }));
    const QRect shown(list->mapToGlobal(QPoint(0, 0)), list->size());
    EXPECT_EQ(shown.height(), 5 * AutoCompletionPopupViewCell::rowHeight);
    EXPECT_FALSE(area.contains(shown)) << "the list is taller than the room under the word";
    // Nothing of it is cut off: it is a window of its own, wholly on the screen.
    EXPECT_TRUE(list->isWindow());
    QWidget* rowsArea = list->tableView()->viewport();
    EXPECT_TRUE((QRegion(rowsArea->rect()) - rowsArea->visibleRegion()).isEmpty());
    EXPECT_TRUE(textView()->screen()->availableGeometry().contains(shown));

    // Two clicks on a row put its word into the script; the editor keeps the keys meanwhile.
    QListView* rows = list->tableView();
    const QRect third = rows->visualRect(rows->model()->index(2, 0));
    ASSERT_TRUE(rows->viewport()->rect().contains(third));
    const std::string picked = list->words()[2].wordElement->text();
    testing::clickWidget(rows->viewport(), 1, third.center());
    testing::clickWidget(rows->viewport(), 1, third.center());
    EXPECT_EQ(textView()->plainText(), "SELECT *\nFROM " + picked);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), textView());
}

TEST_F(QueryEditorTest, AStoredFaceThisSystemLacksDrawsInItsFixedFontAndStaysStored) {
    // A theme of the user's, stored with the default face, which Linux does not have.
    CMTextAppearance mine = CMTextAppearance::lightAppearance();
    mine.textAppearanceName = "Mine";
    mine.textFont = {"Menlo-Regular", 15};
    mine.saveToThemes();
    Preferences::fontAndColor().setLightModeThemeName("Mine");
    ASSERT_FALSE(QFontDatabase::hasFamily("Menlo-Regular"));
    show(std::make_shared<CMMemoryDatabase>(), "SELECT 1;");
    QTest::keyClicks(textView(), " -- typed");
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    ASSERT_TRUE(testing::waitFor([&] { return textView()->font().pointSizeF() == 15; }));
    EXPECT_EQ(textView()->font().family(), fixed.family());
    // Drawn with even advances, whatever the face's own fixed-pitch flag says.
    EXPECT_TRUE(testing::drawsEvenAdvances(textView()->font())) << textView()->font().family().toStdString();
    // The stored theme keeps its face: a system that has it draws with it.
    EXPECT_EQ(Preferences::fontAndColor().textAppearances().at("Mine").textFont.name, "Menlo-Regular");
    Preferences::fontAndColor().setLightModeThemeName(CMTextAppearance::defaultLightTextAppearanceName);
}

TEST_F(QueryEditorTest, ScreenClosedDuringReloadOrRunDropsTheResult) {
    auto database = testing::makeDatabaseFile(dir / "slow.db", "CREATE TABLE t(a);");
    show(database,
         "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000) SELECT max(x) FROM c;");
    screen->runQuery();
    window.reset();  // the screen and its editor go while the statement runs
    ASSERT_FALSE(screen);
    // The run lets go of the database when its statement ends, then hands its dropped result
    // to the main queue.
    ASSERT_TRUE(testing::waitFor([&] { return database.use_count() == 1; }, testing::slowMachineBound));
    ASSERT_TRUE(testing::drain());

    // A reload under way when the screen goes: the result is dropped and the file keeps its text.
    const auto path = dir / "kept.sql";
    testing::writeFile(path, "SELECT 42;");
    auto* orphan = new QueryResultViewController();
    orphan->queryEditor()->setDatabase(database);
    orphan->queryEditor()->setTextDocument(CMTextDocument::make(path));
    orphan->loadQueryEditor();
    orphan->queryEditor()->editorView()->setFocus();
    orphan->queryEditor()->editorView()->clearFocus();
    delete orphan;
    ASSERT_TRUE(testing::waitUntil([&] { return database.use_count() == 1; }));  // the reload has ended
    ASSERT_TRUE(testing::drain());
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "SELECT 42;");
}

}  // namespace
}  // namespace cobblemere
