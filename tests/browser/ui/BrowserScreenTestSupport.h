#pragma once

#include <QCoreApplication>
#include <QObject>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "UiWait.h"
#include "browser/CMFileListBrowserCommonPickerDelegate.h"
#include "browser/ui/CMFileOpener.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "foundation/CobblemereConstants.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace cobblemere::testing {

inline std::vector<std::string> everyType() {
    using C = CobblemereConstants;
    return {C::databaseTypeIdentifier(), C::sqlScriptTypeIdentifier(), C::commaSeparatedTextTypeIdentifier(),
            C::filterTypeIdentifier(), C::folderTypeIdentifier(), C::journalTypeIdentifier(),
            C::walTypeIdentifier(), C::shmTypeIdentifier()};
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

}  // namespace cobblemere::testing
