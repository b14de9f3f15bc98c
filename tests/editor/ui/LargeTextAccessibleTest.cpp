// What a screen reader reads of a text too large to edit: the whole file as one read-only text,
// read a few lines at a time, with the caret on the first line in sight.
#include <QAccessible>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "ShownControls.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "UiWait.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "editor/LargeTextFile.h"
#include "editor/ui/LargeTextView.h"
#include "editor/ui/LargeTextViewAccessible.h"
#include "editor/ui/LargeTextViewController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

QString fromUtf8(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

QAccessibleTextInterface* textOf(QWidget* view) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
    return accessible ? accessible->textInterface() : nullptr;
}

struct Item {
    QString text;
    int start = -1, end = -1;
    bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Item& item) {
    return out << '"' << item.text.toStdString() << "\" [" << item.start << ", " << item.end << ")";
}

enum class Side { before, at, after };

Item itemAt(QAccessibleTextInterface* text, int offset, QAccessible::TextBoundaryType type, Side side = Side::at) {
    Item item;
    if (side == Side::before)
        item.text = text->textBeforeOffset(offset, type, &item.start, &item.end);
    else if (side == Side::after)
        item.text = text->textAfterOffset(offset, type, &item.start, &item.end);
    else
        item.text = text->textAtOffset(offset, type, &item.start, &item.end);
    return item;
}

class LargeTextAccessibleTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        CMOpenFileTransitioningDelegate::setAnimationsEnabled(false);
        dir = testing::makeTempDir("largereader");
        window = std::make_unique<Window>();
        window->resize(900, 700);
        presenter = new ViewController();
        window->setRootViewController(new NavigationController(presenter));
        window->show();
    }
    void TearDown() override {
        testing::dismissPresented(QPointer<ViewController>(presenter));
        window.reset();
        testing::drain();
        removeQtMainExecutor();
    }
    // Opens `file` read-only as the query screen opens a script too large to edit, and waits
    // until every line of it is found.
    LargeTextView* openScript(const fs::path& file) {
        LargeTextViewController::present(*presenter, file);
        LargeTextViewController* screen = nullptr;
        EXPECT_TRUE(testing::waitFor([&] {
            auto* navigation = dynamic_cast<NavigationController*>(presenter->presentedViewController());
            screen =
                navigation ? dynamic_cast<LargeTextViewController*>(navigation->firstContentViewController()) : nullptr;
            return screen && screen->isViewLoaded() && screen->showsFile() && screen->file()->isIndexed();
        }));
        if (!screen) return nullptr;
        LargeTextView* view = nullptr;
        const QString name = QString::fromStdString(file.filename().string());
        EXPECT_TRUE(testing::waitFor([&] { return (view = testing::findShownOf<LargeTextView>(name)) != nullptr; }));
        return view;
    }

    fs::path dir;
    std::unique_ptr<Window> window;
    ViewController* presenter = nullptr;
};

// A script of a few megabytes (several slices of lines, characters of one to four bytes, tabs)
// reads as its own text: its length, any range of it, the line at, before and after an offset,
// the character and word there; the caret is the first line in sight and follows the keys.
TEST_F(LargeTextAccessibleTest, AScriptTooLargeToEditReadsAsItsTextLineByLine) {
    const fs::path file = dir / "big.sql";
    std::string content;
    std::vector<std::string> lines;
    while (content.size() < 3 * LargeTextViewController::bytesPerSlice) {
        const auto n = std::to_string(lines.size());
        lines.push_back(lines.size() % 7 == 3 ? "" : "INSERT INTO t VALUES (" + n + ",\t'Zürich 😀 " + n + "');");
        content += lines.back() + "\n";
    }
    lines.emplace_back();  // after the last line break
    testing::writeFile(file, content);
    const QString whole = fromUtf8(content);
    content.clear();

    LargeTextView* view = openScript(file);
    ASSERT_TRUE(view);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("big.sql"));
    EXPECT_TRUE(accessible->state().readOnly);
    EXPECT_TRUE(accessible->state().multiLine);
    EXPECT_TRUE(accessible->state().focusable);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_TRUE(text);

    // The offset of the start of each line, as Qt counts (UTF-16 units).
    std::vector<int> starts{0};
    for (const std::string& line : lines) starts.push_back(starts.back() + static_cast<int>(fromUtf8(line).size()) + 1);

    // The caret is at the top before the whole length is asked for.
    EXPECT_EQ(text->cursorPosition(), 0);
    EXPECT_EQ(itemAt(text, -2, QAccessible::LineBoundary), (Item{fromUtf8(lines[0]) + "\n", 0, starts[1]}));
    EXPECT_EQ(text->characterCount(), whole.size());
    const int middle = static_cast<int>(whole.size() / 2);
    EXPECT_EQ(text->text(middle, middle + 5000), whole.mid(middle, 5000));
    EXPECT_EQ(text->text(0, 10), whole.left(10));
    EXPECT_EQ(text->text(static_cast<int>(whole.size()) - 10, static_cast<int>(whole.size())), whole.right(10));
    // A range larger than a question gets is cut to its first part.
    EXPECT_EQ(text->text(0, static_cast<int>(whole.size())), whole.left(LargeTextViewAccessible::maximumTextLength));
    EXPECT_EQ(text->text(middle, -1).size(), LargeTextViewAccessible::maximumTextLength);

    // Lines: the one holding the offset, from its start to the next line's.
    const auto line =
        static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), middle) - starts.begin()) - 1;
    ASSERT_FALSE(lines[line].empty());
    const Item lineAtMiddle{fromUtf8(lines[line]) + "\n", starts[line], starts[line + 1]};
    EXPECT_EQ(itemAt(text, middle, QAccessible::LineBoundary), lineAtMiddle);
    EXPECT_EQ(itemAt(text, starts[line], QAccessible::LineBoundary), lineAtMiddle);
    EXPECT_EQ(itemAt(text, starts[line + 1] - 1, QAccessible::LineBoundary), lineAtMiddle);
    EXPECT_EQ(itemAt(text, middle, QAccessible::ParagraphBoundary), lineAtMiddle);
    EXPECT_EQ(itemAt(text, middle, QAccessible::LineBoundary, Side::before),
              (Item{fromUtf8(lines[line - 1]) + "\n", starts[line - 1], starts[line]}));
    EXPECT_EQ(itemAt(text, middle, QAccessible::LineBoundary, Side::after),
              (Item{fromUtf8(lines[line + 1]) + "\n", starts[line + 1], starts[line + 2]}));
    // The first and last lines: nothing before the first, the last empty one after the last break.
    const int count = static_cast<int>(whole.size());
    EXPECT_EQ(itemAt(text, 3, QAccessible::LineBoundary, Side::before), (Item{"", 0, 0}));
    EXPECT_EQ(itemAt(text, count - 1, QAccessible::LineBoundary),
              (Item{fromUtf8(lines[lines.size() - 2]) + "\n", starts[lines.size() - 2], count}));
    EXPECT_EQ(itemAt(text, count, QAccessible::LineBoundary), (Item{"", count, count}));
    EXPECT_EQ(itemAt(text, count + 1, QAccessible::LineBoundary), (Item{"", -1, -1}));

    // Characters and words within the line: the emoji is one character of two units.
    const int emoji = starts[line] + static_cast<int>(fromUtf8(lines[line]).indexOf(QStringLiteral("😀")));
    EXPECT_EQ(itemAt(text, emoji, QAccessible::CharBoundary), (Item{QStringLiteral("😀"), emoji, emoji + 2}));
    EXPECT_EQ(itemAt(text, emoji, QAccessible::CharBoundary, Side::before), (Item{" ", emoji - 1, emoji}));
    EXPECT_EQ(itemAt(text, emoji + 2, QAccessible::CharBoundary, Side::before), (Item{"😀", emoji, emoji + 2}));
    const int zurich = emoji - 7;
    EXPECT_EQ(itemAt(text, zurich + 2, QAccessible::WordBoundary).text, QStringLiteral("Zürich"));
    // The line break ending a line is the character before the next line's first.
    EXPECT_EQ(itemAt(text, starts[line + 1], QAccessible::CharBoundary, Side::before),
              (Item{"\n", starts[line + 1] - 1, starts[line + 1]}));
    EXPECT_EQ(itemAt(text, starts[line + 1] - 1, QAccessible::CharBoundary, Side::after).start, starts[line + 1]);

    // The keyboard scrolls, and the caret, the first line in sight, follows.
    testing::clickWidget(view->viewport());
    QTest::keyClick(view, Qt::Key_PageDown);
    const int first = view->firstVisibleLine();
    ASSERT_GT(first, 0);
    EXPECT_EQ(text->cursorPosition(), starts[static_cast<std::size_t>(first)]);
    EXPECT_EQ(itemAt(text, -2, QAccessible::LineBoundary).text,
              fromUtf8(lines[static_cast<std::size_t>(first)]) + "\n");
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(text->cursorPosition(), starts[static_cast<std::size_t>(first) + 1]);
    // A reader moving the caret scrolls there.
    text->setCursorPosition(middle);
    EXPECT_EQ(view->firstVisibleLine(), static_cast<int>(line));
    EXPECT_EQ(text->cursorPosition(), starts[line]);
    EXPECT_EQ(text->selectionCount(), 0);

    // The characters in sight are where they are painted; a point on one is its offset.
    const QRect rect = text->characterRect(emoji);
    ASSERT_TRUE(rect.isValid());
    EXPECT_TRUE(view->viewport()->rect().contains(view->viewport()->mapFromGlobal(rect.center())));
    EXPECT_EQ(text->offsetAtPoint(rect.center()), emoji);
    EXPECT_FALSE(text->characterRect(0).isValid());
}

// The text is the file as shown, whatever its line ends and encoding; a line longer than the
// view shows is cut where it is cut on the screen.
TEST_F(LargeTextAccessibleTest, TheTextIsTheFileAsShown) {
    const std::string longLine(LargeTextView::maxBytesPerLine + 100, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        QString text;
    };
    const std::vector<Case> cases{
        {"ends with a line break", "a\nbé\n", QStringLiteral("a\nbé\n")},
        {"ends without one", "a\nbé", QStringLiteral("a\nbé")},
        {"CR LF line ends", "a\r\nb\r\n", QStringLiteral("a\nb\n")},
        {"empty", "", QString()},
        {"one line break", "\n", QStringLiteral("\n")},
        {"a Latin-1 line", "caf\xE9 cr\xE8me br\xFBl\xE9\nok\n", QStringLiteral("café crème brûlé\nok\n")},
        {"a line longer than shown", longLine + "\ny", QString(LargeTextView::maxBytesPerLine, 'x') + "\ny"},
        {"a line longer than shown among many", repeated("s\n", 100) + longLine + "\n" + repeated("t\n", 100),
         QString::fromStdString(repeated("s\n", 100)) + QString(LargeTextView::maxBytesPerLine, 'x') + "\n" +
             QString::fromStdString(repeated("t\n", 100))},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / ("case" + std::to_string(number++) + ".sql");
        testing::writeFile(file, c.bytes);
        LargeTextView* view = openScript(file);
        ASSERT_TRUE(view);
        QAccessibleTextInterface* text = textOf(view);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->characterCount(), c.text.size());
        EXPECT_EQ(text->text(0, static_cast<int>(c.text.size())), c.text);
        const QString firstLine = c.text.left(c.text.indexOf('\n') + 1);
        const QString shownFirst = firstLine.isEmpty() ? c.text : firstLine;
        EXPECT_EQ(itemAt(text, 0, QAccessible::LineBoundary),
                  (Item{shownFirst, 0, static_cast<int>(shownFirst.size())}));
        testing::dismissPresented(QPointer<ViewController>(presenter));
        testing::drain();
    }
}

// While the file's lines are still being found, the text is the lines found so far, and grows
// with them; another file shown is read afresh.
TEST_F(LargeTextAccessibleTest, TheTextGrowsAsTheLinesAreFoundAndFollowsTheFileShown) {
    std::string content;
    for (int i = 0; content.size() < (1 << 20); ++i) content += "line " + std::to_string(i) + " ü\n";
    content += "end";
    const fs::path file = dir / "growing.sql";
    testing::writeFile(file, content);
    std::string error;
    std::unique_ptr<LargeTextFile> large = LargeTextFile::open(file, error);
    ASSERT_TRUE(large) << error;

    LargeTextView view;
    view.resize(400, 300);
    view.setFile(large.get());
    QAccessibleTextInterface* text = textOf(&view);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->characterCount(), 0);
    large->indexSome(100 << 10);
    view.fileDidGrow();
    // Every line ended by a line break found so far, each with its break.
    const std::size_t found = content.rfind('\n', large->indexedBytes() - 1) + 1;
    const QString soFar = fromUtf8(content.substr(0, found));
    ASSERT_GT(soFar.size(), 1000);
    EXPECT_EQ(text->characterCount(), soFar.size());
    EXPECT_EQ(text->text(soFar.size() - 30, soFar.size()), soFar.right(30));
    while (!large->indexSome(100 << 10)) {
    }
    view.fileDidGrow();
    const QString whole = fromUtf8(content);
    EXPECT_EQ(text->characterCount(), whole.size());
    EXPECT_EQ(text->text(whole.size() - 30, whole.size()), whole.right(30));
    EXPECT_EQ(itemAt(text, static_cast<int>(whole.size()) - 1, QAccessible::LineBoundary).text, QStringLiteral("end"));

    const fs::path other = dir / "other.sql";
    testing::writeFile(other, "SELECT 1;\nSELECT 2;\n");
    std::unique_ptr<LargeTextFile> small = LargeTextFile::open(other, error);
    ASSERT_TRUE(small) << error;
    small->indexSome(1 << 20);
    view.setFile(small.get());
    EXPECT_EQ(text->characterCount(), 20);
    EXPECT_EQ(text->text(0, 20), QStringLiteral("SELECT 1;\nSELECT 2;\n"));
    view.setFile(nullptr);
    EXPECT_EQ(text->characterCount(), 0);
    EXPECT_EQ(text->text(0, 10), QString());
}

}  // namespace
}  // namespace cobblemere
