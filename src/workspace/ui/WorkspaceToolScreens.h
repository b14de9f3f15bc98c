#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace cobblemere {

class CMDatabaseProtocol;
class CMLocalDatabaseTable;
class ViewController;

// The screens the database sidebar opens whose subsystems install them at start-up. Until one
// is installed the sidebar says the tool is not available.
using DatabaseFileScreenFactory = std::function<ViewController*(const std::filesystem::path& databaseURL)>;
using DatabaseObjectScreenFactory = std::function<ViewController*(std::shared_ptr<CMDatabaseProtocol> database)>;
using AlterTableScreenFactory = std::function<ViewController*(std::shared_ptr<CMLocalDatabaseTable> table)>;

// CSV import into the database file (it opens a database object of its own).
void setImportCSVScreenFactory(DatabaseFileScreenFactory factory);
// Comparison with the database file as the first database.
void setDatabaseDiffScreenFactory(DatabaseFileScreenFactory factory);
// Space statistics of the workspace's database object.
void setStatisticsScreenFactory(DatabaseObjectScreenFactory factory);
// The schema designer for a table (also one not yet in the database).
void setAlterTableScreenFactory(AlterTableScreenFactory factory);

// The screen, or nothing when no factory is installed (or it made none).
ViewController* makeImportCSVScreen(const std::filesystem::path& databaseURL);
ViewController* makeDatabaseDiffScreen(const std::filesystem::path& databaseURL);
ViewController* makeStatisticsScreen(std::shared_ptr<CMDatabaseProtocol> database);
ViewController* makeAlterTableScreen(std::shared_ptr<CMLocalDatabaseTable> table);

}  // namespace cobblemere
