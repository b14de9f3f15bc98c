/*
 * Hands each request for a tool screen to the matching route in appRoutes(), so callers need not
 * know the screen's class. A route is tested before it is called, and arguments are moved only
 * into a call that takes place; otherwise the result is nullptr.
 */
#include "workspace/ui/WorkspaceToolScreens.h"

namespace cobblemere {

ViewController* makeImportCSVScreen(const std::filesystem::path& databaseURL, SchemaDidChange schemaDidChange) {
    auto& route = appRoutes().importCSVScreen;
    return route ? route(databaseURL, std::move(schemaDidChange)) : nullptr;
}
ViewController* makeDatabaseDiffScreen(const std::filesystem::path& databaseURL) {
    auto& route = appRoutes().databaseDiffScreen;
    return route ? route(databaseURL) : nullptr;
}
ViewController* makeStatisticsScreen(std::shared_ptr<CMDatabaseProtocol> database) {
    auto& route = appRoutes().statisticsScreen;
    return route ? route(std::move(database)) : nullptr;
}
ViewController* makeAlterTableScreen(std::shared_ptr<CMLocalDatabaseTable> table, SchemaDidChange schemaDidChange) {
    auto& route = appRoutes().alterTableScreen;
    return route ? route(std::move(table), std::move(schemaDidChange)) : nullptr;
}

}  // namespace cobblemere
