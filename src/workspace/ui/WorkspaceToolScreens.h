#pragma once

#include <filesystem>
#include <memory>

#include "foundation/ui/AppRoutes.h"

namespace cobblemere {

class CMDatabaseProtocol;
class CMLocalDatabaseTable;
class ViewController;

// The screens the database sidebar opens through the application's routes: the screen, or nothing
// when the route is not installed (or made none); the sidebar then says the tool is not available.
ViewController* makeImportCSVScreen(const std::filesystem::path& databaseURL, SchemaDidChange schemaDidChange);
ViewController* makeDatabaseDiffScreen(const std::filesystem::path& databaseURL);
ViewController* makeStatisticsScreen(std::shared_ptr<CMDatabaseProtocol> database);
ViewController* makeAlterTableScreen(std::shared_ptr<CMLocalDatabaseTable> table, SchemaDidChange schemaDidChange);

}  // namespace cobblemere
