// The executable: the window by default, automation as subcommands. Built twice: as
// `cobblemere`, which runs the commands without the screen libraries and hands the window's
// start to the window program, and as that window program (COBBLEMERE_WINDOW_PROGRAM).
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/IntentCommands.h"
#include "platform/Folders.h"
#include "platform/PropertyListFile.h"
#ifdef COBBLEMERE_WINDOW_PROGRAM
#include "app/ui/Application.h"
#else
#include "app/WindowProcess.h"
#endif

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
    // Only the command named is built: building every command's parser costs more than running
    // list-folders.
    const auto commandNamed = cobblemere::intentCommandNamed(argc, argv);
    cobblemere::addIntentSubcommands(cli, commandExitCode, {}, commandNamed);
    // A command reads the settings and never changes them: a file it cannot use is said on
    // standard error and left for the window, which sets it aside.
    if (!commandNamed.empty()) cobblemere::PropertyListFile::useReadOnly();

    // A settings or documents folder that cannot be used (a dangling link, a file in its place)
    // ends the start, of the window or of a command, with its name and the reason, never with an
    // uncaught exception. Asking for help or the version needs neither folder.
    const bool asksForHelp = std::any_of(argv + 1, argv + argc, [](const char* arg) {
        return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0;
    });
    if (auto problem = cobblemere::Folders::problemWithRequiredFolders(); !problem.empty() && !asksForHelp) {
        std::fprintf(stderr, "cobblemere: %s\n", problem.c_str());
        return 1;
    }
    try {
        cli.parse(argc, argv);
        if (commandExitCode >= 0) return commandExitCode;
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cobblemere: %s\n", e.what());
        return 1;
    }
#ifdef COBBLEMERE_WINDOW_PROGRAM
    return cobblemere::runApplication(argc, argv, files, activities);
#else
    return cobblemere::execWindowProgram(argv);
#endif
}
