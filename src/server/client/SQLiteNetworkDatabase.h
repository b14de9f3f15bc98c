#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/SQLiteDatabase.h"
#include "server/client/CMConnector.h"

namespace cobblemere {

// A connection whose statements the remote server runs ("ExecQuery"). Opening only checks
// that the URL names a server; nothing stays connected between calls.
class SQLiteNetworkDatabase : public SQLiteDatabase {
public:
    struct AttachDatabase {
        std::string url;  // absolute URL text
        std::string alias;
    };

    // `url`: "http://host[:port]/path/in/documents.db".
    explicit SQLiteNetworkDatabase(std::string url);

    static const SQLiteDatabaseType& type();

    const std::string& url() const { return url_; }
    const std::string& path() const { return path_; }  // sent as "DatabasePath"
    const std::shared_ptr<CMConnector>& dbConnector() const { return dbConnector_; }
    void setConnector(std::shared_ptr<CMConnector> connector) { dbConnector_ = std::move(connector); }

    std::vector<AttachDatabase> attachDatabases;

    std::optional<SQLiteError> open() override;
    std::vector<std::shared_ptr<SQLiteResult>> execute(std::string_view sql) override;
    void close() override {}
    SQLiteColumnMetadata tableColumnMetadata(const std::string& table, const std::string& column,
                                             std::optional<SQLiteError>& error) override;
    int registerCSVModule() override { return 0; }
    int registerGetVirtualTableModuleFunction() override { return 0; }

    static SQLiteError notAvailableError();

private:
    std::string url_;
    std::string path_;
    std::shared_ptr<CMConnector> dbConnector_;
};

}  // namespace cobblemere
