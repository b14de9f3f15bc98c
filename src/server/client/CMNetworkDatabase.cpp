/*
 * Presents a database on a remote server through the same table and view lists as a local one. The
 * lists are created together on first use and filled by asking the server for one kind of item at
 * a time. SQL runs over a connection opened for that call alone. Mutexes guard only the stored
 * lists, so no request is made while one of these functions holds them.
 */
#include "server/client/CMNetworkDatabase.h"

#include "database/CMDatabaseView.h"
#include "server/client/CMNetworkDatabaseTable.h"

namespace cobblemere {

CMNetworkDatabase::CMNetworkDatabase(std::string url, std::optional<std::string> remoteClientVersion)
    : remoteClientVersion(std::move(remoteClientVersion)), url_(std::move(url)) {}

// Derives a display name from the last path component: "/data/My%20db.sqlite" gives "My db". A
// trailing slash marks a folder, whose name keeps its dots, so "/data/v1.2/" gives "v1.2". A path
// that does not decode is used as it stands, and a URL that does not parse is used whole.
std::string CMNetworkDatabase::name() const {
    auto reference = URLReference::parse(url_);
    std::string path = reference ? RemoteForm::percentDecode(reference->path).value_or(reference->path) : url_;
    const bool folder = !path.empty() && path.back() == '/';
    while (!path.empty() && path.back() == '/') path.pop_back();
    std::string last = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (folder) return last;
    const auto dot = last.rfind('.');
    // A leading dot starts a name rather than an extension, so ".hidden" stays complete.
    return dot == std::string::npos || dot == 0 ? last : last.substr(0, dot);
}

std::vector<std::shared_ptr<CMAttachedDatabase>> CMNetworkDatabase::attachedDatabases() const {
    std::lock_guard lock(mutex_);
    return attachedDatabases_;
}

void CMNetworkDatabase::setAttachedDatabases(std::vector<std::shared_ptr<CMAttachedDatabase>> list) {
    std::lock_guard lock(mutex_);
    attachedDatabases_ = std::move(list);
}

const std::shared_ptr<CMDatabaseTablesKindProtocol>& CMNetworkDatabase::networkTables() const {
    // Both lists are made in one step and receive `this`; call_once lets several threads ask first
    // at the same time.
    std::call_once(listsOnce_, [this] {
        tables_ = std::make_shared<CMNetworkDatabaseTables>(this);
        views_ = std::make_shared<CMNetworkDatabaseViews>(this);
    });
    return tables_;
}

const std::shared_ptr<CMDatabaseTablesKindProtocol>& CMNetworkDatabase::networkViews() const {
    // Called for its effect: it makes sure the views exist before they are returned.
    networkTables();
    return views_;
}

// Returns nothing only when the connection does not open. A failing statement still returns the
// results, with `error` taken from the last one.
std::optional<CMDatabaseProtocol::Results> CMNetworkDatabase::executeRemoteSQL(
    std::string_view sql, std::optional<SQLiteError>& error) const {
    error.reset();
    SQLiteNetworkDatabase connection(url_);
    if (connector_) connection.setConnector(connector_);
    error = connection.open();
    if (error) return std::nullopt;
    // Loops over a copy taken under the lock, so another thread may replace the list meanwhile.
    for (const auto& attached : attachedDatabases()) {
        if (!attached || !attached->database) continue;
        connection.attachDatabases.push_back({attached->database->url().string(), attached->alias});
    }
    auto results = connection.execute(sql);
    if (!results.empty()) error = results.back()->error;
    connection.close();
    return results;
}

SharedList<CMDatabaseTableKindProtocol> CMNetworkDatabaseTablesKindProtocol::tables() const {
    std::lock_guard lock(mutex_);
    return tables_;
}

void CMNetworkDatabaseTablesKindProtocol::setTables(SharedList<CMDatabaseTableKindProtocol> tables) {
    std::lock_guard lock(mutex_);
    tables_ = std::move(tables);
}

namespace {

CMRequestOutcome<CMNetworkResult<SharedList<CMNetworkTableListItem>>> loadList(const CMNetworkDatabase& database,
                                                                               const char* kind) {
    CMConnectorArguments arguments;
    setConnectorArgument(arguments, connector_keys::tableKind, kind);
    return database.sendAction<CMNetworkResult<SharedList<CMNetworkTableListItem>>>(
        CMConnectorActionName::parseTableKindList, std::move(arguments));
}

}  // namespace

// On failure the previous list stays in place; on success `error` is left untouched, so a caller
// must clear it beforehand.
void CMNetworkDatabaseTables::loadTables(std::optional<SQLiteError>& error) {
    auto outcome = loadList(*networkDatabase(), "TABLE");
    if (outcome.error) {
        error = outcome.error;
        return;
    }
    // The reply is present here, since an outcome without an error holds one. The list is built
    // aside and stored in one step, so readers never see it half filled.
    SharedList<CMDatabaseTableKindProtocol> list;
    for (const auto& item : outcome.reply->payload) {
        list.push_back(CMNetworkDatabaseTable::initWithListItem(networkDatabase(), *item));
    }
    setTables(std::move(list));
}

void CMNetworkDatabaseViews::loadTables(std::optional<SQLiteError>& error) {
    auto outcome = loadList(*networkDatabase(), "VIEW");
    if (outcome.error) {
        error = outcome.error;
        return;
    }
    SharedList<CMDatabaseTableKindProtocol> list;
    for (const auto& item : outcome.reply->payload) {
        auto view = std::make_shared<CMDatabaseView>(networkDatabase(), item->name);
        std::optional<SQLiteError> ignored;  // a view without loadable columns is still listed
        view->initTableInfo(ignored);
        // The SQL comes from the server's list item, so it is set even when the columns could not
        // be loaded.
        view->setSql(item->sql);
        list.push_back(std::move(view));
    }
    setTables(std::move(list));
}

}  // namespace cobblemere
