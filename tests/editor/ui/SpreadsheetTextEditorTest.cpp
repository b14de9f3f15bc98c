/*
 * Checks the editor for one cell's text: what its buttons hand back, how a read-only one refuses
 * changes, and which values showTextEditor and showHexEditor accept. The fixture pushes editors
 * onto a real navigation stack and gathers each answer in results. Saving pops the editor as well,
 * so the tests look both at the answers and at the controller left on top.
 */
#include "editor/ui/SpreadsheetTextEditor.h"
#include "ScopedRoutes.h"

#include <QTest>
#include <gtest/gtest.h>

#include "database/SQLiteValue.h"
#include "editor/ui/CMTextView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

using testing::ScopedRoutes;

class ValueEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        root = new ViewController;
        navigation = new NavigationController(root);
        window.setRootViewController(navigation);
        window.show();
    }
    // Text, mode and callback are set before the push, so the editor appears complete. The
    // navigation controller takes it over; the returned pointer is good only until the editor is
    // popped.
    SpreadsheetTextEditor* push(const std::string& text, bool readOnly) {
        auto* editor = new SpreadsheetTextEditor;
        editor->setPresetText(text);
        editor->setReadOnly(readOnly);
        editor->setSavePressedCallback([this](std::optional<std::string> value) { results.push_back(value); });
        navigation->pushViewController(editor, false);
        return editor;
    }
    Window window;
    ViewController* root = nullptr;
    NavigationController* navigation = nullptr;
    // One entry for each answer: a text from Save, nullopt from Set NULL. Leaving without an
    // answer adds nothing, which is why tests check the size too.
    std::vector<std::optional<std::string>> results;
};

TEST_F(ValueEditorTest, ReadOnlyViewerShowsTheTextAndRefusesChanges) {
    auto* editor = push("line 1\nline 2", true);
    EXPECT_EQ(editor->title(), "Text Editor");
    EXPECT_EQ(editor->editorView()->plainText(), "line 1\nline 2");
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    EXPECT_FALSE(editor->setNullButton()->isEnabled());
    EXPECT_EQ(editor->navigationItem().rightBarButtonItems(),
              (QList<BarButtonItem*>{editor->saveButton(), editor->setNullButton()}));
    editor->editorView()->setFocus();
    QTest::keyClicks(editor->editorView(), "typed");
    EXPECT_EQ(editor->editorView()->plainText(), "line 1\nline 2");
    // Called directly, past the disabled buttons, so the handlers themselves must refuse.
    editor->savePressed();
    editor->setNullPressed();
    EXPECT_TRUE(results.empty());
}

TEST_F(ValueEditorTest, SaveReturnsTheTextSetNullReturnsNoneBackReturnsNothing) {
    auto* editor = push("old", false);
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    // The test sets no focus here: an editable editor has to take it by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->editorView()->hasFocus(); }));
    // With the cursor at the end, " new" is appended and "old" becomes "old new".
    editor->editorView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->editorView(), " new");
    editor->savePressed();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::optional<std::string>("old new"));
    EXPECT_EQ(navigation->topViewController(), root);

    // The preset "value" is dropped: NULL is answered as nullopt, not as an empty text.
    push("value", false)->setNullPressed();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], std::nullopt);

    push("value", false);
    navigation->popViewController(false);
    // Still two: going back is not an answer, so the callback stays silent.
    EXPECT_EQ(results.size(), 2u);
}

TEST_F(ValueEditorTest, ShowTextEditorOpensViewersForTextAndNullOnly) {
    auto* text = showTextEditor(navigation, SQLiteValue::text("hello"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->readOnly());
    EXPECT_EQ(navigation->topViewController(), text);
    EXPECT_EQ(text->editorView()->plainText(), "hello");
    navigation->popViewController(false);

    auto* null = showTextEditor(navigation, SQLiteValue::null());
    ASSERT_NE(null, nullptr);
    // NULL opens a viewer with empty text, whereas a blob below gets no viewer and leaves the
    // stack as it was.
    EXPECT_EQ(null->editorView()->plainText(), "");
    navigation->popViewController(false);

    EXPECT_EQ(showTextEditor(navigation, SQLiteValue::blob({1, 2, 3})), nullptr);
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_EQ(showTextEditor(nullptr, SQLiteValue::text("x")), nullptr);

    std::vector<std::vector<std::uint8_t>> shown;
    // The route is replaced by a recorder, so no hex screen opens. The list it writes to is
    // declared before it and so is destroyed after it.
    ScopedRoutes routes;
    routes->cellHexEditor = [&](ViewController&, CellHexEditorRequest request) {
        EXPECT_TRUE(request.readOnly);
        shown.push_back(request.presetData);
    };
    EXPECT_FALSE(showHexEditor(navigation, SQLiteValue::text("x")));
    EXPECT_TRUE(showHexEditor(navigation, SQLiteValue::blob({7})));
    EXPECT_TRUE(showHexEditor(navigation, SQLiteValue::null()));
    // The text value was refused and left no entry; the blob passed its one byte, and NULL passed
    // no bytes.
    EXPECT_EQ(shown, (std::vector<std::vector<std::uint8_t>>{{7}, {}}));
}

TEST_F(ValueEditorTest, PreviewSizeGrowsWithTheText) {
    SpreadsheetTextEditor one, many;
    one.setPresetText("short");
    std::string lines;
    // Twenty line breaks make 21 lines with the empty last one, enough to be over ten times the
    // height of one line.
    for (int i = 0; i < 20; ++i) lines += "line " + std::to_string(i) + "\n";
    many.setPresetText(lines);
    EXPECT_EQ(one.preferredContentSize().width(), 300);
    EXPECT_EQ(many.preferredContentSize().width(), 300);
    EXPECT_GT(many.preferredContentSize().height(), one.preferredContentSize().height() * 10);
}

}  // namespace
}  // namespace cobblemere
