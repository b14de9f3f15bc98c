// The one executable: the window by default, automation as subcommands.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "app/IntentCommands.h"
#include "app/ui/Application.h"
#include "platform/Folders.h"

int main(int argc, char** argv) {
    CLI::App cli{"Cobblemere: a workbench for SQLite database files", "cobblemere"};
    cli.set_version_flag("--version", std::string("cobblemere ") + COBBLEMERE_VERSION);
    std::vector<std::string> files;
    cli.add_option("files", files, "Files to open in the window");
    std::vector<std::string> activities;
    cli.add_option("--activity", activities,
                   "An intent to run in the window, as JSON: {\"runQuery\": {…}} or {\"importCSV\": {…}}; with "
                   "activities the files are not opened")
        ->allow_extra_args(false);
    cli.allow_extras();  // Qt's own options (-platform, -style …) pass through
    // Automation commands (run-query, import-csv, list-…): their exit status once one ran.
    int commandExitCode = -1;
    cobblemere::addIntentSubcommands(cli, commandExitCode);

    // A settings or documents folder that cannot be used (a dangling link, a file in its place)
    // ends the start with its name and the reason, never with an uncaught exception.
    try {
        cli.parse(argc, argv);
        if (commandExitCode >= 0) return commandExitCode;
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cobblemere: %s\n", e.what());
        return 1;
    }
    if (auto problem = cobblemere::Folders::problemWithRequiredFolders(); !problem.empty()) {
        std::fprintf(stderr, "cobblemere: %s\n", problem.c_str());
        return 1;
    }
    return cobblemere::runApplication(argc, argv, files, activities);
}
