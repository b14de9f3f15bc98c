/*
 * Checks where popups land: first the plain geometry of placePopup() over a grid of screens,
 * anchors and sizes, then real popovers and menus opened from a window pushed into a corner of the
 * primary screen. The geometry tests need no window. The others share a fixture that shows a
 * window and compare the popup's rectangle with the screen's available area. They wait for layout
 * before taking an anchor, and where several popups open from one source, each is closed and its
 * deletion flushed before the next.
 */
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "ShownControls.h"
#include "UiTestSupport.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/PopupPlacement.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"

namespace cobblemere {
namespace {

// A rectangle of the anchor's size flush with an edge or corner of the screen (dx, dy: -1 = left
// or top, 0 = middle, 1 = right or bottom).
QRect anchorAt(const QRect& screen, QSize size, int dx, int dy) {
    // QRect::right() is left + width - 1, so the + 1 makes the anchor end on the screen's last
    // column: on the 2560-wide screen at 1920, right() is 4479 and a 60-wide anchor starts at
    // 4420. In the middle case the anchor starts at the centre and is not centred on it.
    const int x = dx < 0 ? screen.left() : dx > 0 ? screen.right() + 1 - size.width() : screen.center().x();
    const int y = dy < 0 ? screen.top() : dy > 0 ? screen.bottom() + 1 - size.height() : screen.center().y();
    return {QPoint(x, y), size};
}

std::string describe(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

TEST(PopupPlacement, EveryPopupLiesInsideTheScreenBesideItsAnchorAtEveryEdgeAndCorner) {
    const QRect screens[] = {
        {0, 0, 480, 320},       // small
        {1920, 0, 2560, 1440},  // large, right of another screen
        {0, 28, 1280, 772},     // a panel above the available area
    };
    // The sizes go from one that fits each screen to one larger than any of them. 300x400 is too
    // tall for the 320-high screen, and 600x900 fits only the 1440-high one.
    const QSize popups[] = {{180, 90}, {300, 400}, {600, 900}, {5000, 3000}};
    const QSize anchors[] = {{1, 1}, {60, 24}, {300, 40}};
    for (const QRect& screen : screens) {
        for (const QSize& anchorSize : anchors) {
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    const QRect anchor = anchorAt(screen, anchorSize, dx, dy);
                    for (const QSize& size : popups) {
                        const QRect placed = placePopup(size, anchor, screen);
                        const std::string where = "screen " + describe(screen) + ", anchor " + describe(anchor) +
                                                  ", popup " + describe(placed);
                        EXPECT_TRUE(screen.contains(placed)) << where;
                        // A popup is cut to the screen only in the dimension that is too large: on
                        // the 480x320 screen 300x400 becomes 300x320.
                        EXPECT_EQ(placed.size(), size.boundedTo(screen.size())) << where;
                        // Where one side has room, the popup touches the anchor instead of covering it.
                        const int below = screen.bottom() - anchor.bottom();
                        const int above = anchor.top() - screen.top();
                        // When neither side has room the popup may cover the anchor, so contact is
                        // not checked. With a 1x1 anchor in the middle of the 1440-high screen,
                        // 720 rows are free below and 719 above, too few for a 900-high popup.
                        if (size.height() <= std::max(below, above)) {
                            EXPECT_TRUE(placed.top() == anchor.bottom() + 1 || placed.bottom() + 1 == anchor.top())
                                << where;
                            // Below is preferred.
                            if (size.height() <= below) {
                                EXPECT_EQ(placed.top(), anchor.bottom() + 1) << where;
                            }
                        }
                        if (size.width() <= screen.width()) {
                            EXPECT_TRUE(placed.left() <= anchor.right() && placed.right() >= anchor.left()) << where;
                        }
                    }
                }
            }
        }
    }
}

TEST(PopupPlacement, AlignsWithTheAnchorsLeftEdgeElseItsRightEdge) {
    const QRect screen(0, 0, 1000, 800);
    EXPECT_EQ(placePopup({200, 100}, {100, 50, 80, 20}, screen), QRect(100, 70, 200, 100));
    // Starting at 900, a 200-wide popup would end at 1100, past the 1000-wide screen. It ends with
    // the anchor at 980 instead, and so starts at 780.
    EXPECT_EQ(placePopup({200, 100}, {900, 50, 80, 20}, screen), QRect(780, 70, 200, 100));
    // Only 30 rows are left under the anchor, which ends at 770, so the popup goes above it: 750 -
    // 100 = 650.
    EXPECT_EQ(placePopup({200, 100}, {900, 750, 80, 20}, screen), QRect(780, 650, 200, 100));
}

// A list of long items shown as a popover anchored at a point.
class LongRows : public TableViewController {
public:
    int numberOfRows(TableView&, int) override { return 3; }
    TableViewCell cellForRow(TableView&, IndexPath p) override {
        static const char* texts[] = {"Open an External Folder", "Open an External CSV, SQL or Filter File",
                                      "New Database"};
        return {texts[p.row], "", {}};
    }
};

class PresentedPopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        window.setRootViewController(new ViewController());
        window.setWindowTitle("Popups");
        screen = QGuiApplication::primaryScreen()->availableGeometry();
        window.show();
    }
    void TearDown() override {
        // A popup that is still open is dismissed while the main executor is still installed.
        testing::dismissPresented(QPointer<ViewController>(window.rootViewController()));
        removeQtMainExecutor();
    }
    // The window filling the screen's corner at (dx, dy), with a button-sized source at its far corner.
    QWidget* sourceInCorner(int dx, int dy) {
        const QSize size(std::min(500, screen.width()), std::min(360, screen.height()));
        window.setGeometry(anchorAt(screen, size, dx, dy));
        // The view's rectangle is read below only after the window has settled into its new
        // geometry.
        EXPECT_TRUE(testing::waitUntilQuiet());
        auto* source = new QWidget(window.rootViewController()->view());
        source->resize(70, 26);
        const QRect inside = window.rootViewController()->view()->rect();
        source->move(dx < 0 ? 0 : inside.width() - 70, dy < 0 ? 0 : inside.height() - 26);
        source->show();
        return source;
    }
    static QString outputFile(const char* name) {
        QDir dir(QCoreApplication::applicationDirPath());
        dir.mkpath("screenshots");
        return dir.filePath(QString("screenshots/") + name);
    }

    Window window;
    QRect screen;
};

TEST_F(PresentedPopupTest, PopoversAndMenusAtTheWindowsCornersStayOnScreenAndShowWholeItems) {
    for (auto [dx, dy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}) {
        QWidget* source = sourceInCorner(dx, dy);
        auto* sheet = new AlertController("Limit Rows", std::nullopt, AlertController::Style::actionSheet);
        for (const char* title : {"LIMIT 1000", "NO LIMIT", "Cancel"}) sheet->addAction({title, {}, {}});
        sheet->setModalPresentationStyle(ModalPresentationStyle::popover);
        sheet->popoverPresentation().sourceView = source;
        window.rootViewController()->present(sheet, false);
        ASSERT_TRUE(testing::waitFor([&] { return sheet->presentationContainer()->isVisible(); }));
        EXPECT_TRUE(screen.contains(sheet->presentationContainer()->frameGeometry()))
            << dx << "," << dy << ": " << describe(sheet->presentationContainer()->frameGeometry());
        window.rootViewController()->dismiss(false);
        // Runs the deferred deletions, so the old popover is gone before the next one opens from
        // the same source. sheet must not be used after this.
        testing::flushDeletes();

        auto* list = new LongRows();
        list->setModalPresentationStyle(ModalPresentationStyle::popover);
        list->popoverPresentation().sourceView = source;
        window.rootViewController()->present(list, false);
        QTreeWidget* tree = list->tableView()->treeWidget();
        ASSERT_TRUE(testing::waitFor([&] { return tree->isVisible(); }));
        EXPECT_TRUE(screen.contains(list->presentationContainer()->frameGeometry()));
        // Measured in the tree's own font, so the check holds for whatever font the platform uses.
        // The 8 pixels are room beyond the bare text.
        const int longest = QFontMetrics(tree->font()).horizontalAdvance("Open an External CSV, SQL or Filter File");
        EXPECT_GE(tree->columnWidth(0), longest + 8) << "an item's text is cut";
        window.rootViewController()->dismiss(false);
        testing::flushDeletes();

        auto* menu = new QMenu(source);
        // close() below also deletes the menu, so its geometry is read before that.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const char* title : {"Copy", "Save As...", "Open an External CSV, SQL or Filter File"})
            menu->addAction(title);
        popUpMenu(menu, globalAnchor(source));
        ASSERT_TRUE(testing::waitFor([&] { return menu->isVisible(); }));
        EXPECT_TRUE(screen.contains(menu->geometry())) << dx << "," << dy << ": " << describe(menu->geometry());
        menu->close();
        testing::flushDeletes();
        // Goes last, since the popups of this round were anchored to it and the menu is its child.
        delete source;
    }
}

TEST_F(PresentedPopupTest, AToolbarButtonsPopoverPointsAtTheButtonNotTheToolbar) {
    window.setGeometry(anchorAt(screen, QSize(std::min(600, screen.width()), std::min(400, screen.height())), 1, 1));
    QWidget* root = window.rootViewController()->view();
    auto* bar = new QToolBar(root);
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The expanding spacer pushes the button to the toolbar's right end, far from the left edge
    // that a popup anchored to the whole toolbar would line up with.
    bar->addWidget(spacer);
    auto* limit = new BarButtonItem("LIMIT 1000", {}, bar);
    bar->addAction(limit);
    bar->setGeometry(0, root->height() - 32, root->width(), 32);
    bar->show();
    ASSERT_TRUE(testing::waitUntilQuiet());
    QWidget* button = bar->widgetForAction(limit);
    ASSERT_NE(button, nullptr);

    auto* sheet = new AlertController("Limit Rows", std::nullopt, AlertController::Style::actionSheet);
    for (const char* title : {"LIMIT 1000", "NO LIMIT", "Cancel"}) sheet->addAction({title, {}, {}});
    sheet->setModalPresentationStyle(ModalPresentationStyle::popover);
    sheet->popoverPresentation().barButtonItem = limit;
    window.rootViewController()->present(sheet, false);
    // Read straight after present(), with no wait, so the popover must have its final place when
    // present() returns.
    const QRect placed = sheet->presentationContainer()->geometry();
    const QRect anchor = globalAnchor(button);
    EXPECT_TRUE(screen.contains(placed)) << describe(placed);
    // The toolbar lies at the bottom of a window in the screen's bottom corner, so the popover has
    // to open upwards and end on the row just above the button.
    EXPECT_EQ(placed.bottom() + 1, anchor.top()) << describe(placed) << " over " << describe(anchor);
    EXPECT_TRUE(placed.left() <= anchor.right() && placed.right() >= anchor.left()) << describe(placed);
}

TEST_F(PresentedPopupTest, ScreenshotOfAPopoverNearTheBottomEdge) {
    QWidget* corner = sourceInCorner(1, 1);
    auto* source = new QPushButton("LIMIT 1000", corner->parentWidget());
    // The button has the same parent as the plain source from sourceInCorner(), so the geometry
    // can be copied as it is.
    source->setGeometry(corner->geometry());
    source->show();
    ASSERT_TRUE(testing::waitUntilQuiet());
    QPointer<AlertController> sheet =
        new AlertController("Limit Rows", std::nullopt, AlertController::Style::actionSheet);
    for (const char* title : {"LIMIT 1000", "NO LIMIT", "Cancel"}) sheet->addAction({title, {}, {}});
    sheet->setModalPresentationStyle(ModalPresentationStyle::popover);
    sheet->popoverPresentation().sourceView = source;
    window.rootViewController()->present(sheet, false);
    ASSERT_TRUE(testing::waitFor([&] { return sheet && sheet->presentationContainer()->isVisible(); }));
    // The screen as a person sees it: the window in the bottom-right corner, the popover above
    // its button (each window drawn where it is, over a dark desktop).
    QPixmap shot(QGuiApplication::primaryScreen()->geometry().size());
    shot.fill(QColor(40, 44, 52));
    {
        // The enclosing block ends the painter before the pixmap is saved.
        QPainter painter(&shot);
        painter.drawPixmap(window.geometry().topLeft(), window.grab());
        QDialog* popover = sheet->presentationContainer();
        painter.drawPixmap(popover->geometry().topLeft(), popover->grab());
        painter.setPen(Qt::red);
        // drawRect() with a one-pixel pen covers one pixel more than the rectangle's width and
        // height, so the rectangle is shrunk by one to keep the red line on the popover's own edge
        // pixels.
        painter.drawRect(popover->geometry().adjusted(0, 0, -1, -1));
    }
    // save() returns false when the file can't be written, which fails the test. The popover's
    // position is not checked here.
    EXPECT_TRUE(shot.save(outputFile("popover_near_bottom_edge.png")));
}

}  // namespace
}  // namespace cobblemere
