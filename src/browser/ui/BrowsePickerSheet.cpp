/*
 * Maps a browse goal to picker settings and builds a browser from them. Control runs from present
 * through make to settings; a goal without settings comes back up as nullptr and nothing is
 * presented. The values are copied into the browser before it is presented, because it hands them
 * to its tabs when it loads.
 */
#include "browser/ui/BrowsePickerSheet.h"

#include "browser/ui/BrowseFileListTabBarController.h"
#include "foundation/CobblemereConstants.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

std::optional<BrowsePickerSheet::Settings> BrowsePickerSheet::settings(BrowseGoal goal) {
    const std::string& folder = CobblemereConstants::folderTypeIdentifier();
    // Each case sets only what differs from the defaults: pickQuery, for example, keeps
    // allowCreateNewFile true and the title empty.
    Settings s;
    switch (goal) {
    case BrowseGoal::browse:
        return std::nullopt;
    case BrowseGoal::pickQuery:
        s.allowedUTIs = {CobblemereConstants::sqlScriptTypeIdentifier(), folder};
        s.prompt = localizedString("Please select or create a SQL file");
        break;
    case BrowseGoal::pickCSV:
        s.allowedUTIs = {CobblemereConstants::commaSeparatedTextTypeIdentifier(), folder};
        s.prompt = localizedString("Please select a CSV file");
        s.allowCreateNewFile = false;
        break;
    case BrowseGoal::pickDatabase:
        s.allowedUTIs = CobblemereConstants::databaseAndFolderTypeIdentifiers();
        s.prompt = localizedString("Please select a database to diff");
        s.allowCreateNewFile = false;
        break;
    case BrowseGoal::pickFilter:
        s.allowedUTIs = {CobblemereConstants::filterTypeIdentifier(), folder};
        s.prompt = localizedString("Please select or create a filter file");
        break;
    case BrowseGoal::pickFolder:
        s.allowedUTIs = {folder};
        s.prompt = localizedString("Please select a directory to save.");
        s.title = localizedString("Save");
        break;
    }
    return s;
}

BrowseFileListTabBarController* BrowsePickerSheet::make(BrowseGoal goal, QObject* delegate) {
    std::optional<Settings> s = settings(goal);
    if (!s) return nullptr;
    // Created without a parent, so a caller of make that does not present the browser has to
    // dispose of it.
    auto* browser = new BrowseFileListTabBarController();
    // Only pickFolder supplies a title; for the other goals the browser's own title is left alone.
    if (!s->title.empty()) browser->setTitle(s->title);
    browser->prompt = s->prompt;
    browser->goal = goal;
    browser->allowedUTIs = s->allowedUTIs;
    browser->allowCreateNewFile = s->allowCreateNewFile;
    browser->isFilePickerMode = true;
    browser->setFilePickerDelegate(delegate);
    return browser;
}

BrowseFileListTabBarController* BrowsePickerSheet::present(ViewController& presenter, BrowseGoal goal,
                                                           QObject* delegate) {
    BrowseFileListTabBarController* browser = make(goal, delegate);
    if (browser) presenter.present(browser, true);
    return browser;
}

}  // namespace cobblemere
