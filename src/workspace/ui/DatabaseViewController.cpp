/*
 * Wraps the two-column split in a window of its own, and registers how the file browser opens a
 * database in it. The opener sets the URL, presents the window, and then puts a Done button on the
 * sidebar. Loading the view creates the split and passes the URL down; afterwards the sidebar's
 * URL changes flow back up to the window. Done asks about unsaved work, plays the closing
 * animation and only then dismisses.
 */
#include "workspace/ui/DatabaseViewController.h"

#include <QVBoxLayout>

#include "browser/ui/CMFileOpener.h"
#include "browser/ui/CMOpenFileTransitioningDelegate.h"
#include "foundation/CobblemereConstants.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "workspace/DatabaseDisplayName.h"
#include "workspace/ui/DatabasePrimaryViewController.h"
#include "workspace/ui/DatabaseSplitViewController.h"
#include "platform/ui/UnsavedWork.h"

namespace cobblemere {

DatabaseViewController::DatabaseViewController(QObject* parent) : ViewController(parent) {}

void DatabaseViewController::setUrl(const std::filesystem::path& url) {
    url_ = url;
    setTitle(databaseDisplayName(url));
}

// Null until viewDidLoad has created the split, as split_ is empty before that.
ViewController* DatabaseViewController::firstContentViewController() const { return primaryViewController(); }

DatabasePrimaryViewController* DatabaseViewController::primaryViewController() const {
    return split_ ? split_->primaryViewController() : nullptr;
}

void DatabaseViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto* split = new DatabaseSplitViewController;
    // The URL has to be in place before the split's view is requested below, because the sidebar
    // takes it while loading.
    split->setUrl(url_);
    split_ = split;
    embedChildViewController(split);
    auto* layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split->view());
    if (DatabasePrimaryViewController* sidebar = split->primaryViewController()) {
        // Keeps the window's URL and title in step when the sidebar moves to another one. The
        // sidebar is looked up again inside the callback rather than captured.
        connect(sidebar, &DatabasePrimaryViewController::urlDidChange, this, [this] {
            if (auto* s = primaryViewController()) setUrl(s->url());
        });
    }
}

void DatabaseViewController::donePressed() {
    QPointer<DatabaseViewController> self(this);
    // Both the answer and the animation can finish after the window is gone, so each stage checks
    // the weak pointer again. If the person decides to stay, this is not run and the window
    // remains as it was.
    auto close = [self] {
        if (!self) return;
        CMOpenFileTransitioningDelegate::animateClose(*self, [self] {
            if (self) self->doneToDismissButtonPressed();
        });
    };
    confirmLeaving(*this, close);
}

void registerDatabaseOpener() {
    // Journals and WAL files are companions of a database, not databases to open.
    {
        CMFileOpener::registerOpener(CobblemereConstants::databaseTypeIdentifier(),
                                     [](ViewController& presenter, const std::filesystem::path& url) {
                                         auto* screen = new DatabaseViewController;
                                         // Comes before presenting, since viewDidLoad copies the
                                         // URL into the split only once.
                                         screen->setUrl(url);
                                         screen->setModalPresentationStyle(ModalPresentationStyle::fullScreen);
                                         CMFileOpener::presentFullScreen(screen, presenter, nullptr);
                                         // The sidebar exists only after the window's view has
                                         // loaded, so the button is added after presenting; asked
                                         // earlier, this would be null.
                                         if (ViewController* sidebar = screen->firstContentViewController()) {
                                             // The button belongs to the sidebar, so its action
                                             // refers to the window weakly instead of assuming
                                             // that it still exists.
                                             QPointer<DatabaseViewController> window(screen);
                                             sidebar->navigationItem().setLeftBarButtonItem(new BarButtonItem(
                                                 BarButtonItem::SystemItem::done,
                                                 [window] {
                                                     if (window) window->donePressed();
                                                 },
                                                 sidebar));
                                         }
                                     });
    }
}

}  // namespace cobblemere
