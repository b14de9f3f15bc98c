/*
 * Turns a database URL into a connector and runs SQL by sending it to the server as an action. The
 * connector is made once in the constructor, or replaced through setConnector, and its presence is
 * what open and execute test. Each execute call sends the database path and attachments again
 * along with the query, so the request depends on no earlier call.
 */
#include "server/client/SQLiteNetworkDatabase.h"

#include "platform/LocalizedString.h"
#include "server/SQLiteNetworkResult.h"

namespace cobblemere {

// path_ copies the member url_, which is declared first and so already set; the argument itself
// has been moved from. A URL that does not parse or has no host leaves the connector null.
SQLiteNetworkDatabase::SQLiteNetworkDatabase(std::string url) : url_(std::move(url)), path_(url_) {
    auto reference = URLReference::parse(url_);
    if (reference && reference->host && !reference->host->empty()) {
        dbConnector_ =
            std::make_shared<CMConnector>(*reference->host, reference->port.value_or(CMConnector::defaultPort));
    }
}

const SQLiteDatabaseType& SQLiteNetworkDatabase::type() {
    static const SQLiteDatabaseType value{
        "SQLiteNetworkDatabase", [](const std::filesystem::path& url, const SQLite3Lib&) {
            return std::shared_ptr<SQLiteDatabase>(std::make_shared<SQLiteNetworkDatabase>(url.string()));
        }};
    return value;
}

SQLiteError SQLiteNetworkDatabase::notAvailableError() {
    return SQLiteError{-1, localizedString("Remote database not available.")};
}

std::optional<SQLiteError> SQLiteNetworkDatabase::open() {
    if (dbConnector_) return std::nullopt;
    return notAvailableError();
}

std::vector<std::shared_ptr<SQLiteResult>> SQLiteNetworkDatabase::execute(std::string_view sql) {
    // Failures are returned as a single result that holds the error, so callers must look inside
    // the list.
    auto carrier = std::make_shared<SQLiteResult>();
    if (!dbConnector_) {
        carrier->error = notAvailableError();
        return {carrier};
    }
    CMConnectorArguments arguments;
    setConnectorArgument(arguments, connector_keys::query, std::string(sql));
    setConnectorArgument(arguments, connector_keys::databasePath, path_);
    for (std::size_t i = 0; i < attachDatabases.size(); ++i) {
        // Keys are numbered from 1: attachDatabases[0] is sent under the two key names ending in
        // "1".
        const std::string index = std::to_string(i + 1);
        setConnectorArgument(arguments, connector_keys::attachDatabase + index, attachDatabases[i].url);
        setConnectorArgument(arguments, connector_keys::attachDatabaseAlias + index, attachDatabases[i].alias);
    }
    auto outcome = dbConnector_->requestAction<SQLiteNetworkResult>(CMConnectorActionName::execQuery, arguments);
    if (outcome.error) {
        carrier->error = outcome.error;
        return {carrier};
    }
    if (outcome.reply->error) {
        carrier->error = outcome.reply->error;
        return {carrier};
    }
    // A reply with neither error nor results gives an empty list, so callers must not assume a
    // first element.
    return outcome.reply->sqliteResults.value_or(std::vector<std::shared_ptr<SQLiteResult>>{});
}

SQLiteColumnMetadata SQLiteNetworkDatabase::tableColumnMetadata(const std::string&, const std::string&,
                                                                std::optional<SQLiteError>&) {
    return {};
}

}  // namespace cobblemere
