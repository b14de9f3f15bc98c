#include "workspace/ui/WorkspaceToolScreens.h"

namespace cobblemere {

namespace {

// Installed and used on the UI thread only.
DatabaseFileScreenFactory& importCSVFactory() {
    static DatabaseFileScreenFactory value;
    return value;
}
DatabaseFileScreenFactory& databaseDiffFactory() {
    static DatabaseFileScreenFactory value;
    return value;
}
DatabaseObjectScreenFactory& statisticsFactory() {
    static DatabaseObjectScreenFactory value;
    return value;
}
AlterTableScreenFactory& alterTableFactory() {
    static AlterTableScreenFactory value;
    return value;
}

}  // namespace

void setImportCSVScreenFactory(DatabaseFileScreenFactory factory) { importCSVFactory() = std::move(factory); }
void setDatabaseDiffScreenFactory(DatabaseFileScreenFactory factory) { databaseDiffFactory() = std::move(factory); }
void setStatisticsScreenFactory(DatabaseObjectScreenFactory factory) { statisticsFactory() = std::move(factory); }
void setAlterTableScreenFactory(AlterTableScreenFactory factory) { alterTableFactory() = std::move(factory); }

ViewController* makeImportCSVScreen(const std::filesystem::path& databaseURL) {
    return importCSVFactory() ? importCSVFactory()(databaseURL) : nullptr;
}
ViewController* makeDatabaseDiffScreen(const std::filesystem::path& databaseURL) {
    return databaseDiffFactory() ? databaseDiffFactory()(databaseURL) : nullptr;
}
ViewController* makeStatisticsScreen(std::shared_ptr<CMDatabaseProtocol> database) {
    return statisticsFactory() ? statisticsFactory()(std::move(database)) : nullptr;
}
ViewController* makeAlterTableScreen(std::shared_ptr<CMLocalDatabaseTable> table) {
    return alterTableFactory() ? alterTableFactory()(std::move(table)) : nullptr;
}

}  // namespace cobblemere
