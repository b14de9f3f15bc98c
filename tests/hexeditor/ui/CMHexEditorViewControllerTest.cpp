/*
 * Drives the hex editor screen in a shown window with synthetic clicks, keys, menus and drops,
 * then checks the bytes, labels, clipboard and what a screen reader would be told. A test starts
 * with open(), which pushes an editor and points grid at its view; the helpers act on that grid,
 * so they need an open() before them. Edits are read back from the grid's model, while a save
 * arrives through the callback that fills saved. The typing mode is a stored setting that outlives
 * a screen, so SetUp resets it before each test.
 */
#include "hexeditor/ui/CMHexEditorViewController.h"
#include "ShownControls.h"
#include "UiWait.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <gtest/gtest.h>

#include "foundation/ui/EditMenu.h"
#include "hexeditor/ui/CMHexEditorView.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;
using Column = CMHexEditorView::Column;

// The navigation stack starts with root alone, so topViewController() == root is how a test sees
// that an editor has closed itself.
class HexEditorScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        registerAppMenuItems();  // the shared edit-menu items, as at launch
        // Without this, a test that ends in insert mode would make the next one insert bytes where
        // it expects to overwrite them.
        setHexKeyboardInsertMode(false);
        root = new ViewController;
        navigation = new NavigationController(root);
        window.setRootViewController(navigation);
        // The width settles how many bytes share a line. Tests that depend on that number narrow
        // the window or read it from the layout.
        window.resize(640, 480);
        window.show();
    }
    // A QPointer turns null when its object is destroyed, so the top screen may go away while
    // whatever it presents is being dismissed.
    void TearDown() override { dismissPresented(QPointer<ViewController>(navigation->topViewController())); }

    // Data, mode and callback are set before the push, so they are in place when the view loads.
    // The wait comes before hexEditorView() is read, because the grid is wanted with its bytes in
    // it. Running out of time is recorded as a failure but does not stop the test. A second open()
    // moves grid to the new editor, and bytes() follows it.
    CMHexEditorViewController* open(const Bytes& bytes, bool readOnly) {
        auto* editor = new CMHexEditorViewController;
        editor->setPresetData(bytes);
        editor->setReadonlyMode(readOnly);
        // A read-only editor gets no callback here, so nothing from it can reach saved.
        if (!readOnly)
            editor->setSaveButtonPressedCallback([this](std::optional<Bytes> value) { saved.push_back(value); });
        navigation->pushViewController(editor, false);
        EXPECT_TRUE(waitFor([&] { return editor->isViewLoaded() && !editor->isLoading(); }));
        grid = editor->hexEditorView();
        return editor;
    }
    // A cell that is not shown fails the test, yet the caller still gets the point (0, 0) and goes
    // on.
    QPoint centre(Column column, std::int64_t item) {
        auto rect = grid->cellRect({column, item});
        EXPECT_TRUE(rect) << "cell " << item << " is not shown";
        return rect ? rect->center() : QPoint();
    }
    // The cell rectangles are in the viewport's coordinates, so the viewport is also the widget
    // that gets the click.
    void click(Column column, std::int64_t item) { clickWidget(grid->viewport(), 1, centre(column, item)); }
    // The titles of the menu a right click on the cell opens (closed again afterwards).
    QStringList menuAt(Column column, std::int64_t item) {
        rightClick(grid->viewport(), centre(column, item));
        QMenu* menu = shownMenu();
        QStringList titles;
        if (!menu) return titles;
        for (QAction* a : menu->actions()) titles << a->text();
        return titles;
    }
    bool chooseAt(Column column, std::int64_t item, const QString& title) {
        rightClick(grid->viewport(), centre(column, item));
        return clickMenuItem(title);
    }
    // An open popup takes the mouse, so it has to go before the next click is meant for the grid.
    // With no popup open this just lets pending events run.
    void closeMenu() {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        drain();
    }
    // Sends one key press that carries the whole string, so "ff" arrives as a single input of two
    // digits. QTest::keyClicks would send one press for each character, which exercises the
    // half-typed state instead.
    void type(const QString& text) { QTest::sendKeyEvent(QTest::Press, grid, Qt::Key_unknown, text, Qt::NoModifier); }
    // The value as edited so far, whether or not it has been saved.
    Bytes bytes() { return grid->model().editedData(); }

    Window window;
    ViewController* root = nullptr;
    NavigationController* navigation = nullptr;
    CMHexEditorView* grid = nullptr;
    // One entry for each call of the callback, in order. nullopt is the NULL value, which differs
    // from an empty vector, a value of zero bytes.
    std::vector<std::optional<Bytes>> saved;
};

TEST_F(HexEditorScreenTest, EmptyValueTypedAndSaved) {
    auto* editor = open({}, false);
    QWidget* label = waitForShown("Hex (Zero KB)");
    ASSERT_TRUE(label);
    ASSERT_TRUE(waitFor([&] { return grid->editingCell().has_value(); }));
    EXPECT_EQ(*grid->editingCell(), (CMHexEditorView::Cell{Column::hex, 0}));  // the trail cell
    // Four separate presses: 4 and 1 complete 0x41 in the trail cell, the position moves to the
    // new trail cell, and 4 and 2 complete 0x42 there.
    QTest::keyClicks(grid, "4142");
    EXPECT_EQ(bytes(), (Bytes{0x41, 0x42}));
    EXPECT_EQ(editor->descriptionLabel()->text(), "Hex (2 bytes)");
    ASSERT_TRUE(clickShown("Save"));
    ASSERT_TRUE(waitFor([&] { return !saved.empty(); }));
    EXPECT_EQ(saved[0], (Bytes{0x41, 0x42}));
    // Saving also closes the screen, which the navigation stack shows by being back at root.
    EXPECT_TRUE(waitFor([&] { return navigation->topViewController() == root; }));
}

TEST_F(HexEditorScreenTest, SetNullHandsNoBytesAndReadOnlyOffersNoChange) {
    open({1, 2, 3}, false);
    ASSERT_TRUE(clickShown("Set NULL"));
    // There is no wait here, unlike after Save: the callback is expected to have run by the time
    // the click returns.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], std::nullopt);
    EXPECT_TRUE(waitFor([&] { return navigation->topViewController() == root; }));

    open({1, 2, 3}, true);
    // These three would change the value, so a read-only screen shows them disabled. Share merely
    // hands the value out and stays enabled.
    for (const char* name : {"Set NULL", "Select File", "Save"}) {
        QWidget* control = waitForShown(name);
        ASSERT_TRUE(control) << name;
        EXPECT_FALSE(control->isEnabled()) << name;
    }
    EXPECT_TRUE(waitForShown("Share")->isEnabled());
    EXPECT_FALSE(findShown("Insert"));
    click(Column::hex, 1);  // a read-only byte opens the menu instead of taking the keyboard
    EXPECT_FALSE(grid->editingCell());
    closeMenu();
    // Copy is offered on selected cells, so cell 1 has to be inside a selection first. Cut and
    // Delete need a selection too, which leaves read-only mode as the reason for their absence
    // below.
    chooseAt(Column::hex, 0, "Select All");
    const QStringList menu = menuAt(Column::hex, 1);
    EXPECT_TRUE(menu.contains("Copy"));
    EXPECT_FALSE(menu.contains("Paste") || menu.contains("Cut") || menu.contains("Delete"))
        << menu.join(",").toStdString();
    closeMenu();
    // The menu being closed, the key goes straight to the grid, which has to drop it.
    type("41");
    EXPECT_EQ(bytes(), (Bytes{1, 2, 3}));
}

TEST_F(HexEditorScreenTest, OffsetsSelectionCopyAndPasteThroughTheMenu) {
    open({0x48, 0x65, 0x6C, 0x6C, 0x6F}, false);
    window.resize(300, 400);  // four bytes a line at this width
    ASSERT_TRUE(waitFor([&] { return grid->layout().bytesPerLine() == 4; }));
    // Offsets of the lines: 0, 4.
    EXPECT_TRUE(grid->cellRect({Column::hex, 4})->top() > grid->cellRect({Column::hex, 3})->top());

    // Both ends belong to the selection: begin 2 and end 4 take the three bytes 6C 6C 6F.
    ASSERT_TRUE(chooseAt(Column::hex, 2, "Begin of Selection"));
    ASSERT_TRUE(chooseAt(Column::hex, 4, "End of Selection"));
    ASSERT_TRUE(chooseAt(Column::hex, 3, "Copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), "6C 6C 6F");
    // The column of the clicked cell decides the form of the copy: the same three bytes come out
    // as hex pairs above and as characters here.
    ASSERT_TRUE(chooseAt(Column::text, 3, "Copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), "llo");
    EXPECT_FALSE(menuAt(Column::hex, 1).contains("Copy"));  // outside the selection
    closeMenu();

    // Hex paste is offered for hex text only; on a text cell any text pastes as UTF-8.
    QApplication::clipboard()->setText("4142");
    // Digits run together do not count as hex text, so "4142" is not offered in the hex column
    // although the text column takes it.
    EXPECT_FALSE(menuAt(Column::hex, 3).contains("Paste"));
    closeMenu();
    EXPECT_TRUE(menuAt(Column::text, 3).contains("Paste"));
    closeMenu();
    QApplication::clipboard()->setText("41 42 43 44 45 ZZ");
    ASSERT_TRUE(chooseAt(Column::hex, 3, "Paste"));  // replaces the selection
    // The three selected bytes at 2 to 4 give way to the five pairs, and the ZZ at the end is
    // dropped: 5 - 3 + 5 = 7 bytes.
    EXPECT_EQ(bytes(), (Bytes{0x48, 0x65, 0x41, 0x42, 0x43, 0x44, 0x45}));
    // The old range would now cover part of the pasted bytes, so a paste has to clear it.
    EXPECT_FALSE(grid->model().selection());

    // Begin after end selects nothing: no Copy, Cut or Delete; End is offered, Begin is not.
    ASSERT_TRUE(chooseAt(Column::hex, 5, "Begin of Selection"));
    ASSERT_TRUE(chooseAt(Column::hex, 2, "End of Selection"));
    const QStringList menu = menuAt(Column::hex, 3);
    EXPECT_FALSE(menu.contains("Copy") || menu.contains("Cut") || menu.contains("Delete"));
    EXPECT_TRUE(menu.contains("End of Selection"));
    EXPECT_FALSE(menu.contains("Begin of Selection"));
    EXPECT_TRUE(menu.contains("Clear Selection"));
    closeMenu();
    ASSERT_TRUE(chooseAt(Column::hex, 3, "Clear Selection"));
    ASSERT_TRUE(chooseAt(Column::hex, 0, "Select All"));
    // Cut fills the clipboard before the bytes go. Cutting everything must leave an empty value
    // and no selection pointing into it.
    ASSERT_TRUE(chooseAt(Column::hex, 0, "Cut"));
    EXPECT_EQ(QApplication::clipboard()->text(), "48 65 41 42 43 44 45");
    EXPECT_TRUE(bytes().empty());
    EXPECT_FALSE(grid->model().selection());
}

TEST_F(HexEditorScreenTest, TypingOverwritesInsertsAndIgnoresWhatIsNoHexByte) {
    auto* editor = open({0x3C, 0x41, 0x00, 0x10}, false);
    click(Column::hex, 0);
    ASSERT_EQ(grid->editingCell(), (CMHexEditorView::Cell{Column::hex, 0}));
    // The first digit goes into the high half at once and the low half stays, so 0x3C reads 0x5C
    // until the second digit makes it 0x5E. The position moves on after the second digit.
    type("5");
    EXPECT_EQ(bytes()[0], 0x5C);
    EXPECT_TRUE(grid->isHalfTyped());
    type("E");
    EXPECT_EQ(bytes()[0], 0x5E);
    EXPECT_EQ(grid->editingCell()->item, 1);  // moved on
    EXPECT_TRUE(grid->model().isEdited(0));

    type("4");
    type("1");  // the loaded value typed back: no edit
    EXPECT_FALSE(grid->model().isEdited(1));
    // The position is on byte 2. One or two hex digits make an input; a longer string or a sign is
    // refused whole, even where a number parser would accept it, as with "-0" and "+1".
    for (const char* ignored : {"G", "100", "-0", "+1"}) type(ignored);
    EXPECT_EQ(bytes(), (Bytes{0x5E, 0x41, 0x00, 0x10}));
    type("ff");  // two digits at once overwrite the byte
    EXPECT_EQ(bytes(), (Bytes{0x5E, 0x41, 0xFF, 0x10}));

    click(Column::text, 3);
    // QString decodes a char literal as UTF-8, so this is one character of two bytes, which a cell
    // of one byte cannot hold.
    type("\xC3\xA9");  // é is no single byte
    type(QString::fromUtf8("é"));
    EXPECT_EQ(bytes()[3], 0x10);
    type("A");
    EXPECT_EQ(bytes(), (Bytes{0x5E, 0x41, 0xFF, 0x41}));
    EXPECT_EQ(grid->editingCell()->item, 4);  // the trail cell: typing there appends
    type("B");
    EXPECT_EQ(bytes().size(), 5u);

    // Insert mode, chosen with its button, is kept on this computer.
    ASSERT_TRUE(clickShown("Insert"));
    EXPECT_TRUE(hexKeyboardInsertMode());
    // Read from the stored defaults as well as through the function, to show that the choice
    // really reaches the settings.
    EXPECT_EQ(UserDefaults::standard().object("CMHexKeyboardInsertMode")->boolValue(), true);
    click(Column::hex, 1);
    // The new byte holds 7 in its high half and 0 in its low half, so the value is now 5E 70 41 FF
    // 41 42. The position stays on the new byte until its second digit comes.
    type("7");  // a half-typed byte is inserted and edited
    EXPECT_EQ(bytes()[1], 0x70);
    EXPECT_EQ(grid->editingCell()->item, 1);
    type("9");
    EXPECT_EQ(bytes()[1], 0x79);
    EXPECT_EQ(grid->editingCell()->item, 2);  // back on the byte that was being edited
    EXPECT_EQ(bytes()[2], 0x41);
    // The byte 0x41 at 2 is pushed to 3 and the position goes with it: 5E 79 AA 41 FF 41 42.
    type("AA");  // a whole byte: the position stays on that byte
    EXPECT_EQ(bytes()[2], 0xAA);
    EXPECT_EQ(grid->editingCell()->item, 3);
    // Takes out the AA at 2, so the 0x41 slides back from 3 to 2 and the position follows it.
    QTest::keyClick(grid, Qt::Key_Backspace);  // removes the byte before, follows its byte
    EXPECT_EQ(grid->editingCell()->item, 2);
    EXPECT_EQ(bytes(), (Bytes{0x5E, 0x79, 0x41, 0xFF, 0x41, 0x42}));
    // The Insert key flips the same stored mode as the button does.
    QTest::keyClick(grid, Qt::Key_Insert);
    EXPECT_FALSE(hexKeyboardInsertMode());
    EXPECT_TRUE(waitForShown("Overwrite"));
    EXPECT_EQ(editor->descriptionLabel()->text(), "Hex (6 bytes)");
}

// Tabs until the grid has the keyboard, as a person does; false when it never gets it.
bool tabIntoGrid(CMHexEditorView* grid) {
    // The limit of 20 presses ends the search when the Tab chain does not lead into the grid.
    for (int i = 0; i < 20 && QApplication::focusWidget() != grid; ++i) {
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : grid->window();
        QTest::keyClick(from, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == grid;
}

TEST_F(HexEditorScreenTest, TheKeyboardWalksAndEditsTheCurrentByteAReaderAnnounces) {
    Bytes data(40);
    // Byte i holds 0x30 + i, so the expected value follows from the offset alone: offset 5 reads
    // 35.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0x30 + i);
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "editable");
        open(data, readOnly);
        const std::int64_t perLine = grid->layout().bytesPerLine();
        // With more than one byte a line, Right and Down lead to different bytes, and with fewer
        // than 40 there is a second line to go down to.
        ASSERT_GT(perLine, 1);
        ASSERT_LT(perLine, 40);
        grid->clearFocus();  // the keyboard starts outside the grid
        ASSERT_TRUE(tabIntoGrid(grid));

        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(grid);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), "Bytes");
        ASSERT_EQ(a->childCount(), 1);
        // Fetched once and read again after each move, so this one child has to follow the current
        // cell and not stay bound to an offset.
        QAccessibleInterface* byte = a->child(0);
        struct Step {
            Qt::Key key;
            std::int64_t offset;
        };
        // Key_unknown stands for the start, checked before any key. With 16 bytes a line the walk
        // is 0, 1, 17, 16, 0, and then Up and Left at the first byte stay there.
        const std::vector<Step> steps{{Qt::Key_unknown, 0},    {Qt::Key_Right, 1}, {Qt::Key_Down, 1 + perLine},
                                      {Qt::Key_Left, perLine}, {Qt::Key_Up, 0},    {Qt::Key_Up, 0},
                                      {Qt::Key_Left, 0}};
        for (const Step& step : steps) {
            if (step.key != Qt::Key_unknown) QTest::keyClick(grid, step.key);
            // Offsets are announced in uppercase hex like the values: offset 17 reads "Offset 11,
            // 41".
            const QString offset = QString::number(step.offset, 16).toUpper();
            const QString value = QString::number(0x30 + step.offset, 16).toUpper();
            EXPECT_EQ(byte->text(QAccessible::Name), "Offset " + offset + ", " + value) << step.key;
            EXPECT_EQ(byte->text(QAccessible::Value), value) << step.key;
            EXPECT_EQ(a->text(QAccessible::Value), "Offset " + offset + ", " + value);
            EXPECT_TRUE(byte->state().focused);
            EXPECT_EQ(byte->state().readOnly, readOnly);
            EXPECT_EQ(grid->currentCell(), (CMHexEditorView::Cell{Column::hex, step.offset}));
        }
        QTest::keyClick(grid, Qt::Key_Right);
        QTest::keyClicks(grid, "7f");  // typed into the current byte where the grid edits
        // Where the grid edits, 7 and f complete byte 1 and the position moves to 2, which holds
        // 32. A read-only grid keeps both the byte and the position.
        EXPECT_EQ(bytes()[1], readOnly ? 0x31 : 0x7F);
        EXPECT_EQ(byte->text(QAccessible::Name), readOnly ? "Offset 1, 31" : "Offset 2, 32");
        // The first screen has to be gone before the second round, or its widgets could still be
        // in the Tab chain.
        navigation->popViewController(false);
        drain();
    }
}

// Opened from the keyboard (the keyboard outside the editor, as on the grid a blob was opened
// from): the first byte is current, as a click on it would make it, so typing edits it and a
// reader reads it; every toolbar button is in the Tab chain and Space presses Save.
TEST_F(HexEditorScreenTest, OpenedWithTheKeyboardTheFirstByteIsCurrentAndTabReachesTheToolbar) {
    auto* outside = new QLineEdit(root->view());
    outside->show();
    // A widget gets the keyboard focus only in an active window, so without this the wait for
    // hasFocus() could run out.
    QApplication::setActiveWindow(&window);
    outside->setFocus();
    ASSERT_TRUE(waitFor([&] { return outside->hasFocus(); }));
    open({0x00, 0x11, 0x22, 0x33}, false);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == grid; }));
    EXPECT_EQ(grid->editingCell(), (CMHexEditorView::Cell{Column::hex, 0}));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Value), "Offset 0, 00");
    type("ab");
    EXPECT_EQ(bytes(), (Bytes{0xAB, 0x11, 0x22, 0x33}));

    // Collects one round of the Tab chain, starting at the grid and ending when the grid comes up
    // again.
    QStringList reached;
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now == grid) break;
        reached << shownName(now);
    }
    for (const QString name : {"Set NULL", "Select File", "Save", "Share"})
        EXPECT_TRUE(reached.contains(name)) << name.toStdString() << " not in " << reached.join(", ").toStdString();
    while (QApplication::focusWidget() && shownName(QApplication::focusWidget()) != "Save")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return !saved.empty(); }));
    EXPECT_EQ(saved[0], (Bytes{0xAB, 0x11, 0x22, 0x33}));
}

// Hex / Preview and Overwrite / Insert are each one of two: read as radio buttons ("1 of 2"),
// one Tab stop each, the arrows choosing.
TEST_F(HexEditorScreenTest, TheOneOfTwoChoicesReadAsRadioButtons) {
    open({1, 2, 3}, false);
    for (const auto& pair : {std::pair<const char*, const char*>{"Hex", "Preview"}, {"Overwrite", "Insert"}}) {
        auto* first = findShownOf<QAbstractButton>(pair.first);
        auto* second = findShownOf<QAbstractButton>(pair.second);
        ASSERT_NE(first, nullptr) << pair.first;
        ASSERT_NE(second, nullptr) << pair.second;
        int place = 1;
        for (QAbstractButton* b : {first, second}) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->role(), QAccessible::RadioButton) << b->text().toStdString();
            EXPECT_EQ(a->text(QAccessible::Description).toStdString(), std::to_string(place++) + " of 2");
            EXPECT_TRUE(a->state().checkable);
            // Compared with the button itself, so a reader hears the choice that is really on.
            EXPECT_EQ(a->state().checked, b->isChecked());
        }
    }
    auto* overwrite = findShownOf<QAbstractButton>("Overwrite");
    ASSERT_TRUE(overwrite->isChecked());
    overwrite->setFocus(Qt::TabFocusReason);
    // The arrow moves and chooses in one step: the mode changes with no Space or click after it.
    QTest::keyClick(overwrite, Qt::Key_Right);
    EXPECT_TRUE(hexKeyboardInsertMode());
    EXPECT_TRUE(findShownOf<QAbstractButton>("Insert")->isChecked());
}

TEST_F(HexEditorScreenTest, FacesFollowTheFileType) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    auto* editor = open(Bytes(png.begin(), png.end()), true);
    // 1 is the Preview face and 0 the hex face. The type is found from the bytes, as the editor is
    // given no file name.
    EXPECT_EQ(editor->displayType(), 1);
    EXPECT_TRUE(waitForShown("Preview")->isEnabled());
    EXPECT_NE(editor->descriptionLabel()->text().indexOf("Preview"), -1);
    ASSERT_TRUE(clickShown("Hex"));
    EXPECT_EQ(editor->displayType(), 0);
    EXPECT_TRUE(editor->descriptionLabel()->text().startsWith("Hex ("));
    navigation->popViewController(false);

    // Bytes of no previewable type open on the hex face and leave both ways of viewing them
    // disabled.
    editor = open({0x00, 0x13, 0x77}, true);
    EXPECT_EQ(editor->displayType(), 0);
    EXPECT_FALSE(waitForShown("Preview")->isEnabled());
    EXPECT_FALSE(waitForShown("Quick Look")->isEnabled());
}

TEST_F(HexEditorScreenTest, FilesReplaceTheBytesWithinLimits) {
    QTemporaryDir dir;
    const std::filesystem::path file = QDir(dir.path()).filePath("data.bin").toStdString();
    std::ofstream(file, std::ios::binary) << "file bytes";
    auto* editor = open({1, 2}, false);
    click(Column::hex, 0);
    // An edit made before the file is read has to vanish with the old bytes; the save below must
    // hold the file's ten bytes and nothing else.
    type("99");
    editor->readFile(file);  // what Select File does with the picked file
    ASSERT_TRUE(waitFor([&] { return bytes().size() == 10; }));
    ASSERT_TRUE(clickShown("Save"));
    ASSERT_TRUE(waitFor([&] { return !saved.empty(); }));
    EXPECT_EQ(saved[0], (Bytes{'f', 'i', 'l', 'e', ' ', 'b', 'y', 't', 'e', 's'}));

    // A file larger than a value can be is refused before it is read.
    editor = open({1, 2}, false);
    const std::filesystem::path huge = QDir(dir.path()).filePath("huge.bin").toStdString();
    { std::ofstream(huge, std::ios::binary); }
    // Sets the length to one byte past the limit without writing that much data.
    std::filesystem::resize_file(huge, hexEditorMaximumFileSize + 1);
    editor->readFile(huge);
    ASSERT_TRUE(waitForShown("Error"));
    EXPECT_EQ(bytes(), (Bytes{1, 2}));
    // The error is dismissed first, so that the drops below meet the editor and not a screen in
    // front of it.
    dismissPresented(QPointer<ViewController>(editor));

    // Drops: one file from outside is taken, two are refused, and a read-only screen takes none.
    auto dragOnto = [&](QWidget* target, QList<QUrl> urls) {
        // Qt delivers a drop to a widget that accepted the drag entering it, so the result is that
        // acceptance and a refused drag sends no drop. sendEvent returns after the event is
        // handled, so the local mime data lives long enough.
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(target->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(target->rect().center()), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return true;
    };
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    EXPECT_FALSE(dragOnto(editor->view(), {url, url}));
    EXPECT_TRUE(dragOnto(editor->view(), {url}));
    // Reading the dropped file ends some time after the drop event, hence the wait for the size to
    // go from 2 to 10.
    EXPECT_TRUE(waitFor([&] { return bytes().size() == 10; }));
    auto* viewer = open({1}, true);
    EXPECT_FALSE(dragOnto(viewer->view(), {url}));
}

// Pictures for a person to look at, beside the test binary: the hex face of a 300-byte blob with
// a selection and one edited byte, and the Preview face of a PNG blob.
TEST_F(HexEditorScreenTest, Screenshot) {
    QDir dir(QCoreApplication::applicationDirPath());
    dir.mkpath("screenshots");
    Bytes bytes(300);
    // The cast keeps the low eight bits, so the values wrap and cover a wide range: i = 32 gives
    // 256, stored as 0.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 32);
    open(bytes, false);
    click(Column::hex, 3);
    type("00");  // one edited byte, in red
    grid->endEditing();
    ASSERT_TRUE(chooseAt(Column::hex, 17, "Begin of Selection"));
    ASSERT_TRUE(chooseAt(Column::hex, 40, "End of Selection"));
    // Pending repaints have to finish, or the picture could show a state before the selection.
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_TRUE(window.grab().save(dir.filePath("screenshots/hex_editor_hex_face.png")));

    QImage image(96, 64, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto* editor = open(Bytes(png.begin(), png.end()), true);
    ASSERT_EQ(editor->displayType(), 1);
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_TRUE(window.grab().save(dir.filePath("screenshots/hex_editor_preview_face.png")));
}

}  // namespace
}  // namespace cobblemere
