/*
 * Builds a query screen preloaded with a script, and presents it in a navigation controller so
 * that nothing is run until the user asks for it.
 */
#include "query/ui/ScriptReview.h"

#include "foundation/ui/CMNavigationController.h"
#include "platform/LocalizedString.h"
#include "platform/ui/ViewController.h"
#include "query/ui/CMQueryEditorViewController.h"
#include "query/ui/QueryResultViewController.h"
#include "sql/SQLFormatter.h"
#include "database/SQLFormatPreferences.h"

namespace cobblemere {

void presentScriptReview(const std::string& script, std::shared_ptr<CMDatabaseProtocol> database,
                         ViewController& presenter,
                         std::function<void(QueryResultViewController&, const std::optional<SQLiteError>&)> completion,
                         const std::vector<std::string>& warnings) {
    auto* screen = new QueryResultViewController();
    CMQueryEditorViewController* editor = screen->queryEditor();
    // The editor takes its database, text and prompt before the screen is presented, as it must be
    // configured before its view loads.
    editor->setDatabase(std::move(database));
    // The user sees, and runs, the reformatted text rather than the string passed in.
    editor->setPresetText(formatSQL(script, formatOptionsFromPreferences()));
    screen->addCancelToDismissButton();
    std::string prompt =
        localizedString("Review the script that will be applied on this database. Click ▶︎ to apply.");
    // Each warning starts a new line, so two warnings make a prompt of three lines.
    for (const std::string& warning : warnings) prompt += "\n⚠︎ " + warning;
    editor->setPrompt(prompt);
    screen->runQueryFinished = std::move(completion);
    auto* navigation = new CMNavigationController(screen);
    presenter.present(navigation, true);
    screen->loadQueryEditor();
}

}  // namespace cobblemere
