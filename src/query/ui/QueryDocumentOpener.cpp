/*
 * Turns the URL of a SQL script into a screen and shows it. openQueryDocument chooses between a
 * read-only and an editable screen, adds the URL to the recents, places the screen and only then
 * loads the editor. The file picker's entry and the opener registered for the script type both end
 * there; they differ in the database they pass and in how the screen is shown.
 */
#include "query/ui/QueryDocumentOpener.h"

#include "browser/CMRecentsManager.h"
#include "browser/ui/CMFileOpener.h"
#include "database/CMMemoryDatabase.h"
#include "editor/CMTextDocument.h"
#include "editor/ui/LargeTextViewController.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/FileTypeDetection.h"
#include "foundation/ui/CMNavigationController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/ViewController.h"
#include "query/ui/CMQueryEditorViewController.h"
#include "query/ui/LargeScriptViewController.h"
#include "query/ui/QueryResultViewController.h"

namespace cobblemere {

void openQueryDocument(ViewController& presenter, const std::filesystem::path& url,
                       std::shared_ptr<CMDatabaseProtocol> database, bool presentsInNavigation,
                       QueryScreenPresentation presentation) {
    ViewController* screen = nullptr;
    // Stays null for a large script, which has no editor to load at the end.
    QueryResultViewController* query = nullptr;
    // Without a database the script runs on a scratch database that forgets everything between
    // two runs.
    if (!database) database = std::make_shared<CMMemoryDatabase>();
    if (LargeTextViewController::isLargeTextFile(url)) {
        // Too large to edit: shown read-only, reading only the lines in sight, and run a piece
        // at a time.
        screen = new LargeScriptViewController(url, std::move(database));
    } else {
        screen = query = new QueryResultViewController();
        CMQueryEditorViewController* editor = query->queryEditor();
        // The database and the document must be in place before loadQueryEditor below.
        editor->setDatabase(std::move(database));
        editor->setTextDocument(CMTextDocument::make(url));
    }
    CMRecentsManager::shared().addRecentDocument(url);

    // The order of choice is: a new navigation controller when asked for, else the presenter's
    // split view detail, else a push on its navigation controller, else a modal one. Only the
    // first branch looks at presentation, which then does the presenting itself.
    if (presentsInNavigation) {
        auto* navigation = new CMNavigationController(screen);
        if (presentation) {
            presentation(navigation, presenter);
        } else {
            presenter.present(navigation, true);
        }
    } else if (SplitViewController* split = presenter.splitViewController()) {
        split->showDetailViewController(screen);
    } else if (NavigationController* navigation = presenter.navigationController()) {
        navigation->pushViewController(screen, true);
    } else {
        presenter.present(new CMNavigationController(screen), true);
    }
    // Comes last because the query screen turns off its editor's loading at viewDidLoad.
    if (query) query->loadQueryEditor();
}

bool openPickedQueryDocument(ViewController& presenter, const std::vector<std::filesystem::path>& urls,
                             std::shared_ptr<CMDatabaseProtocol> database) {
    // Only the first URL is looked at; further picked files are ignored.
    if (urls.empty()) return false;
    const auto type = urlFileTypeIdentifier(urls.front());
    // A file whose type cannot be told is refused like one of another type, and the presenter is
    // left untouched.
    if (!type || *type != CobblemereConstants::sqlScriptTypeIdentifier()) return false;
    openQueryDocument(presenter, urls.front(), std::move(database), false, {});
    return true;
}

void registerQueryDocumentOpener() {
    CMFileOpener::registerOpener(CobblemereConstants::sqlScriptTypeIdentifier(), [](ViewController& presenter,
                                                                                    const std::filesystem::path& url) {
        // The null database makes openQueryDocument create a new in-memory one for each opened
        // script. The cast expects the navigation controller built there; with anything else
        // nothing would be presented.
        openQueryDocument(presenter, url, nullptr, true, [](ViewController* toPresent, ViewController& from) {
            if (auto* navigation = dynamic_cast<NavigationController*>(toPresent))
                CMFileOpener::presentFullScreen(navigation, from);
        });
    });
}

}  // namespace cobblemere
