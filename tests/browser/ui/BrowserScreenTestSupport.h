#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ShownControls.h"
#include "TestFiles.h"
#include "UiWait.h"
#include "browser/CMFileItem.h"
#include "browser/CMFileListBrowserCommonPickerDelegate.h"
#include "browser/ui/CMFileListCell.h"
#include "browser/ui/CMFileOpener.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "foundation/CobblemereConstants.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace cobblemere::testing {

// A store outlives its test: the managers' queues may still be saving after the screens close.
inline UserDefaults& lastingStore(const std::filesystem::path& file) {
    static std::vector<std::unique_ptr<UserDefaults>> stores;
    stores.push_back(std::make_unique<UserDefaults>(file));
    return *stores.back();
}

inline std::vector<std::string> everyType() {
    using C = CobblemereConstants;
    return {C::databaseTypeIdentifier(), C::sqlScriptTypeIdentifier(), C::commaSeparatedTextTypeIdentifier(),
            C::filterTypeIdentifier(),   C::folderTypeIdentifier(),    C::journalTypeIdentifier(),
            C::walTypeIdentifier(),      C::shmTypeIdentifier()};
}

// Collects what a picker delivers; `whilePresented` records whether the browser was still up.
class RecordingPickerDelegate : public QObject, public CMFileListBrowserCommonPickerDelegate {
public:
    void didPickURLs(const std::vector<std::filesystem::path>& urls) override {
        picks.push_back(urls);
        if (onEvent) onEvent();
    }
    void didCancel() override {
        ++cancels;
        if (onEvent) onEvent();
    }
    std::vector<std::vector<std::filesystem::path>> picks;
    int cancels = 0;
    std::function<void()> onEvent;
};

// A shown window, an empty documents folder, stub openers that record what they were asked to
// open, and no animations.
class BrowserScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        CMOpenFileTransitioningDelegate::setAnimationsEnabled(false);
        docs = CobblemereConstants::documentsDirectoryURL();
        testing::emptyFolder(docs);
        window = new Window();
        window->resize(480, 640);
    }
    void TearDown() override {
        for (const std::string& type : registered) CMFileOpener::registerOpener(type, {});
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        removeQtMainExecutor();
    }

    // Every document type opens in a stub that records "type|path".
    void registerStubOpeners() {
        using C = CobblemereConstants;
        for (const std::string& type : {C::databaseTypeIdentifier(), C::sqlScriptTypeIdentifier(),
                                        C::commaSeparatedTextTypeIdentifier(), C::filterTypeIdentifier()}) {
            registered.push_back(type);
            CMFileOpener::registerOpener(type, [this, type](ViewController&, const std::filesystem::path& url) {
                opened.push_back(type + "|" + url.string());
            });
        }
    }

    // Shows the screen as the root of a navigation stack in the window.
    NavigationController* show(ViewController* screen) {
        auto* navi = new NavigationController(screen);
        window->setRootViewController(navi);
        window->show();
        return navi;
    }

    std::filesystem::path docs;
    Window* window = nullptr;
    std::vector<std::string> opened;
    std::vector<std::string> registered;
};

// Shown inside its window and enabled: a person can use it.
inline bool usable(QWidget* widget) { return widget && isShownInsideWindow(widget) && widget->isEnabled(); }

// A shown list row whose first line is `text` (file rows show "name\ninfo"), and whose second
// column is `detail` when one is given.
struct ShownListRow {
    QTreeWidget* list = nullptr;
    QTreeWidgetItem* item = nullptr;
    explicit operator bool() const { return item != nullptr; }
    QPoint center() const { return list->visualItemRect(item).center(); }
};

inline ShownListRow findListRow(const QString& text, const QString& detail = {}) {
    for (QWidget* window : shownWindows()) {
        for (QTreeWidget* list : window->findChildren<QTreeWidget*>()) {
            if (!list->isVisible()) continue;
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = list->topLevelItem(i);
                if (item->isHidden() || item->text(0).section('\n', 0, 0) != text) continue;
                if (!detail.isEmpty() && item->text(1) != detail) continue;
                return {list, item};
            }
        }
    }
    return {};
}

// The file's row shows it as it is now: its size and date read afresh, as a list that has
// refreshed shows them.
inline bool listShowsFileAsItIs(const std::filesystem::path& file) {
    CMFileListCell cell;
    cell.fileItem = CMFileItem::make(file);
    cell.fileItem->setDisplayFacts(FileDisplayFacts::read(file));
    cell.configure();
    const ShownListRow row = findListRow(QString::fromStdString(cell.name()));
    return row && row.item->text(0).toStdString() == cell.tableViewCell().text;
}

// Clicks the row with the mouse (with the modifiers, to add it to a selection).
inline ::testing::AssertionResult clickListRow(const QString& text, const QString& detail = {},
                                               Qt::KeyboardModifiers modifiers = {}) {
    ShownListRow row;
    waitFor([&] { return bool(row = findListRow(text, detail)); });
    if (!row) return ::testing::AssertionFailure() << "no row \"" << text.toStdString() << "\"";
    row.list->scrollToItem(row.item);
    if (!isShownInsideWindow(row.list) || !row.list->viewport()->rect().contains(row.center()))
        return ::testing::AssertionFailure() << "row \"" << text.toStdString() << "\" is not shown";
    QTest::mouseClick(row.list->viewport(), Qt::LeftButton, modifiers, row.center());
    QCoreApplication::processEvents();
    return ::testing::AssertionSuccess();
}

// Right-clicks the row and clicks the item of its context menu; the menu must lie inside the
// window of the list.
inline ::testing::AssertionResult chooseRowMenuItem(const QString& row, const QString& item) {
    ShownListRow shown = findListRow(row);
    if (!shown) return ::testing::AssertionFailure() << "no row \"" << row.toStdString() << "\"";
    bool clicked = false;
    bool inside = false;
    QWidget* window = shown.list->window();
    rightClick(shown.list->viewport(), shown.center(), [&] {
        if (QMenu* menu = shownMenu()) inside = window->frameGeometry().contains(menu->geometry());
        clicked = clickMenuItem(item);
        if (QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) menu->close();
    });
    QCoreApplication::processEvents();
    if (!clicked) return ::testing::AssertionFailure() << "no \"" << item.toStdString() << "\" in the menu";
    if (!inside) return ::testing::AssertionFailure() << "the menu leaves the window";
    return ::testing::AssertionSuccess();
}

}  // namespace cobblemere::testing
