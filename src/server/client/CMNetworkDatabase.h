#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "database/CMAttachedDatabase.h"
#include "database/CMDatabaseProtocol.h"
#include "database/CMDatabaseTablesKindProtocol.h"
#include "server/CMNetworkListItems.h"
#include "server/CMNetworkResult.h"
#include "server/client/SQLiteNetworkDatabase.h"

namespace cobblemere {

// A database on another device's web server: "http://host[:port]/path/in/documents.db".
// Its lists and tables load through the remote actions; its SQL runs on the server.
class CMNetworkDatabase : public CMDatabaseProtocol {
public:
    explicit CMNetworkDatabase(std::string url, std::optional<std::string> remoteClientVersion = std::nullopt);

    std::filesystem::path url() const override { return url_; }
    const std::string& urlText() const { return url_; }
    // The last path component, without its extension unless the URL names a folder (ends in "/").
    std::string name() const override;
    std::vector<std::shared_ptr<CMAttachedDatabase>> attachedDatabases() const override;
    void setAttachedDatabases(std::vector<std::shared_ptr<CMAttachedDatabase>> list);
    const SQLiteDatabaseType& sqliteDatabaseType() const override { return SQLiteNetworkDatabase::type(); }

    std::optional<std::string> remoteClientVersion;

    // The remote table and view lists (made on first use).
    const std::shared_ptr<CMDatabaseTablesKindProtocol>& networkTables() const;
    const std::shared_ptr<CMDatabaseTablesKindProtocol>& networkViews() const;

    // Runs a script on the server with this database's attachments; the last result's error.
    std::optional<Results> executeRemoteSQL(std::string_view sql, std::optional<SQLiteError>& error) const;

    // Sends an action for this database (adds "DatabasePath"). `connector` replaces the one
    // made from the URL (tests, other transports).
    template <typename Reply>
    CMRequestOutcome<Reply> sendAction(CMConnectorActionName action, CMConnectorArguments arguments) const {
        SQLiteNetworkDatabase connection(url_);
        if (connector_) connection.setConnector(connector_);
        if (!connection.dbConnector()) return {std::nullopt, SQLiteNetworkDatabase::notAvailableError()};
        setConnectorArgument(arguments, connector_keys::databasePath, connection.path());
        return connection.dbConnector()->template requestAction<Reply>(action, arguments);
    }

    void setConnector(std::shared_ptr<CMConnector> connector) { connector_ = std::move(connector); }

private:
    std::string url_;
    std::shared_ptr<CMConnector> connector_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<CMAttachedDatabase>> attachedDatabases_;
    mutable std::once_flag listsOnce_;
    mutable std::shared_ptr<CMDatabaseTablesKindProtocol> tables_;
    mutable std::shared_ptr<CMDatabaseTablesKindProtocol> views_;
};

// The remote list of tables ("TABLE") or of views ("VIEW"), in the server's order.
class CMNetworkDatabaseTablesKindProtocol : public CMDatabaseTablesKindProtocol {
public:
    explicit CMNetworkDatabaseTablesKindProtocol(const CMNetworkDatabase* database) : database_(database) {}
    const CMDatabaseProtocol* database() const override { return database_; }
    SharedList<CMDatabaseTableKindProtocol> tables() const override;
    void setTables(SharedList<CMDatabaseTableKindProtocol> tables) override;

protected:
    const CMNetworkDatabase* networkDatabase() const { return database_; }

private:
    const CMNetworkDatabase* database_;
    mutable std::mutex mutex_;
    SharedList<CMDatabaseTableKindProtocol> tables_;
};

class CMNetworkDatabaseTables : public CMNetworkDatabaseTablesKindProtocol {
public:
    using CMNetworkDatabaseTablesKindProtocol::CMNetworkDatabaseTablesKindProtocol;
    // "ParseTableKindList" for "TABLE"; the reply's own error member is not consulted.
    void loadTables(std::optional<SQLiteError>& error) override;
};

class CMNetworkDatabaseViews : public CMNetworkDatabaseTablesKindProtocol {
public:
    using CMNetworkDatabaseTablesKindProtocol::CMNetworkDatabaseTablesKindProtocol;
    // "ParseTableKindList" for "VIEW", then each view's columns through a query on the server
    // (a view whose columns do not load is listed without them).
    void loadTables(std::optional<SQLiteError>& error) override;
};

}  // namespace cobblemere
