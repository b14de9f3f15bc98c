#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "app/DatabaseSelectingIntentHandler.h"
#include "app/HandOverClient.h"

namespace CLI {
class App;
}

namespace cobblemere {

// Where the automation commands read and write; the defaults are the process's own streams
// and the shared bookmarks.
struct IntentCommandContext {
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    std::istream* in = nullptr;
    DatabaseSelectingIntentHandler::BookmarkedItems bookmarkedItems;
    // How --in-app reaches the running application with one request line; by default the
    // per-user socket, starting the application when none runs.
    std::function<HandOverResult(const std::string& requestLine)> handOver;
};

// Adds run-query, import-csv, list-folders, list-databases, list-csv-files and list-tables, or,
// given `only`, that one command alone.
// When one of them runs during parsing, `exitCode` receives its exit status (it is left alone
// otherwise, so the caller can set it to -1 first and tell whether a command ran).
void addIntentSubcommands(CLI::App& app, int& exitCode, IntentCommandContext context = {}, std::string_view only = {});

// The command a command line runs when its first argument names one and no later argument names
// another: parsing it needs that command alone. Empty when the line may need every command (the
// window, help, or more than one command named).
std::string_view intentCommandNamed(int argc, const char* const* argv);

// Each folder of an activity becomes the bookmarked folder it spells, as the commands' --folder
// options do (a trailing "/", "." or ".." names the same folder); others stay as given.
void matchBookmarkedFolders(HandOverRequest& activity, const DatabaseSelectingIntentHandler& handler);

// For an activity the running application answered: says on `err` what run-query --in-app or
// import-csv --in-app would say (the response's messages, or why it was refused) and gives the
// exit status they would give.
int handedOverActivityStatus(HandOverRequest::Kind kind, const HandOverResult& result, std::ostream& err);

}  // namespace cobblemere
