/*
 * Gives the designer's pages their shared steps: asking for the SQLite version, opening a query
 * screen or a list picker from a page, and turning an empty value into the default keyword and
 * back. Both picker functions build the list through makePicker and differ in how they show it.
 * The version probe is the only state kept here, shared by every caller through a function-local
 * static.
 */
#include "designer/ui/DesignerSupport.h"

#include "database/CMMemoryDatabase.h"
#include "foundation/LocalizedTexts.h"
#include "foundation/ui/CMNavigationController.h"
#include "foundation/ui/CMPopoverTableViewController.h"
#include "platform/ui/NavigationController.h"
#include "query/ui/CMQueryEditorViewController.h"
#include "query/ui/QueryResultViewController.h"

namespace cobblemere {

namespace {

// Returned by reference, so the setter replaces the very object the getter calls. The static is
// built at the first call, which leaves no start-up order to depend on.
std::function<std::optional<std::int64_t>()>& versionProbe() {
    static std::function<std::optional<std::int64_t>()> probe;
    return probe;
}

CMPopoverTableViewController* makePicker(const std::string& title, std::vector<std::string> items,
                                         const std::string& selectedItem,
                                         std::function<void(const std::string&)> chosen) {
    auto* picker = new CMPopoverTableViewController;
    picker->setTitle(title);
    picker->setItems(std::move(items));
    picker->setSelectedItem(selectedItem);
    // Calling an empty std::function throws, so a picker made without a callback ignores the
    // choice.
    picker->didSelectedItem = [chosen = std::move(chosen)](const std::string& item, std::size_t) {
        if (chosen) chosen(item);
    };
    return picker;
}

}  // namespace

std::optional<std::int64_t> designerLibraryVersionNumber() {
    // An installed probe has the last word, even when it answers none; the in-memory database is
    // used only without one.
    if (versionProbe()) return versionProbe()();
    CMMemoryDatabase memory;
    std::optional<SQLiteError> error;
    auto number = memory.sqliteVersionNumber(error);
    if (error) return std::nullopt;
    return number;
}

void setDesignerLibraryVersionProbe(std::function<std::optional<std::int64_t>()> probe) {
    versionProbe() = std::move(probe);
}

void pushQueryScreen(ViewController& page, std::shared_ptr<CMDatabaseProtocol> database, const std::string& text) {
    NavigationController* navigation = page.navigationController();
    // Leaves before the screen is built, so nothing is left without an owner.
    if (!navigation) return;
    auto* screen = new QueryResultViewController;
    screen->queryEditor()->setDatabase(std::move(database));
    screen->queryEditor()->setPresetText(text);
    navigation->pushViewController(screen, true);
    screen->loadQueryEditor();
}

void presentPicker(ViewController& page, const std::string& title, std::vector<std::string> items,
                   const std::string& selectedItem, std::function<void(const std::string&)> chosen) {
    auto* picker = makePicker(title, std::move(items), selectedItem, std::move(chosen));
    picker->setEnableCancelItem(true);
    page.present(new CMNavigationController(picker), true);
}

void pushPicker(ViewController& page, const std::string& title, std::vector<std::string> items,
                const std::string& selectedItem, std::function<void(const std::string&)> chosen) {
    NavigationController* navigation = page.navigationController();
    if (!navigation) return;
    navigation->pushViewController(makePicker(title, std::move(items), selectedItem, std::move(chosen)), true);
}

std::string upperCasedASCII(std::string text) {
    for (char& c : text) {
        // Works on bytes whatever the locale: 'n' is 110, and 110 - 97 + 65 gives 78, 'N'. UTF-8
        // bytes outside a to z pass unchanged.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

bool isLeavingNavigationStack(ViewController& page) {
    NavigationController* navigation = page.navigationController();
    return !navigation || !navigation->viewControllers().contains(&page);
}

std::string defaultKeywordIfEmpty(const std::string& value) {
    return value.empty() ? localizedDefaultKeyword() : value;
}

// Compares with the same localized text that defaultKeywordIfEmpty shows, so an empty value
// survives the trip to a button and back.
std::string emptyIfDefaultKeyword(const std::string& title) {
    return title == localizedDefaultKeyword() ? std::string() : title;
}

}  // namespace cobblemere
