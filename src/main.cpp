// The one executable: the window by default, automation as subcommands.
#include <CLI/CLI.hpp>

#include "app/IntentCommands.h"
#include "app/ui/Application.h"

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

    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    if (commandExitCode >= 0) return commandExitCode;
    return cobblemere::runApplication(argc, argv, files, activities);
}
