/*
 * Keeps a process-wide map from type identifier to the function that opens such a document, and
 * shows document screens over the browser. open looks up the function and runs it;
 * presentFullScreen puts a screen up through CMOpenFileTransitioningDelegate. Closing runs in
 * stages from the Done button: confirmLeaving, then animateClose, then doneToDismissButtonPressed
 * on the presented screen.
 */
#include "browser/ui/CMFileOpener.h"

#include <map>
#include <mutex>

#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/UnsavedWork.h"
#include "platform/ui/ViewController.h"

namespace cobblemere {

namespace {

// Created on first use, so a registration made during static initialisation still finds a
// constructed map.
std::map<std::string, CMFileOpener::Opener>& openers() {
    static std::map<std::string, CMFileOpener::Opener> value;
    return value;
}

}  // namespace

void CMFileOpener::registerOpener(const std::string& typeIdentifier, Opener opener) {
    if (opener) {
        openers()[typeIdentifier] = std::move(opener);
    } else {
        openers().erase(typeIdentifier);
    }
}

bool CMFileOpener::hasOpener(const std::string& typeIdentifier) { return openers().count(typeIdentifier) > 0; }

bool CMFileOpener::open(const std::string& typeIdentifier, ViewController& presenter,
                        const std::filesystem::path& url) {
    auto it = openers().find(typeIdentifier);
    if (it == openers().end()) return false;
    Opener opener = it->second;  // the opener may register others while it runs
    opener(presenter, url);
    return true;
}

void CMFileOpener::presentFullScreen(ViewController* screen, ViewController& presenter, ViewController* firstScreen,
                                     bool animated) {
    if (!screen) return;
    ViewController* host = presenter.tabBarController();
    if (!host) host = &presenter;
    if (firstScreen) {
        // This is the presented screen, which may be a whole navigation controller, not the screen
        // carrying the button. It can be destroyed while a question is open, so each stage checks
        // the pointer again.
        QPointer<ViewController> closing(screen);
        firstScreen->navigationItem().setLeftBarButtonItem(new BarButtonItem(
            BarButtonItem::SystemItem::done,
            [closing] {
                if (!closing) return;
                // Work not yet written is asked about first; keeping it keeps the screen.
                confirmLeaving(*closing, [closing] {
                    if (!closing) return;
                    CMOpenFileTransitioningDelegate::animateClose(*closing, [closing] {
                        if (closing) closing->doneToDismissButtonPressed();
                    });
                });
            },
            firstScreen));
    }
    // Comes after the Done button is set, so the button is in place before the picture for the
    // transition is taken.
    CMOpenFileTransitioningDelegate::presentOpened(*host, screen, animated);
}

void CMFileOpener::presentFullScreen(NavigationController* navigationController, ViewController& presenter,
                                     bool animated) {
    if (!navigationController) return;
    presentFullScreen(navigationController, presenter, navigationController->firstContentViewController(), animated);
}

}  // namespace cobblemere
