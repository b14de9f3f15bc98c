// The seven action handlers: each reads its arguments, works on fresh documents and
// connections for the files in the documents folder, and returns its reply record.
#include <limits.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <iterator>

#include "browser/CMFileList.h"
#include "database/CMAttachedDatabase.h"
#include "database/CMDatabaseTablesKindProtocol.h"
#include "database/CMDatabaseView.h"
#include "database/CMLocalDatabaseTable.h"
#include "foundation/CobblemereConstants.h"
#include "foundation/UTF8Text.h"
#include "foundation/ApplicationInfo.h"
#include "server/CMWebServer.h"
#include "server/RemoteForm.h"
#include "workspace/SQLiteDiff.h"
#include "workspace/SQLiteLocalDatabaseDiff.h"
#include "foundation/ByteCountText.h"

namespace cobblemere {

namespace fs = std::filesystem;
namespace keys = connector_keys;

namespace {

// The file a path argument names inside the documents folder; nothing for no URL (the action's
// empty reply) or a refused path, whose error goes into `error`.
std::optional<fs::path> confinedURL(CMWebServer::Resolved resolved, std::optional<SQLiteError>& error) {
    // Callers tell the two empty outcomes apart by `error`: a refusal sets it, while NotURL leaves
    // it untouched. `resolved` is taken by value, so the path can be moved out of it.
    if (auto* refused = std::get_if<SQLiteError>(&resolved)) {
        error = *refused;
        return std::nullopt;
    }
    if (auto* url = std::get_if<fs::path>(&resolved)) return std::move(*url);
    return std::nullopt;
}

// For actions that answer a malformed payload with an empty reply and no error; decodeReporting is
// the counterpart that passes the reason on.
std::optional<CMConnectorAction> decodeQuietly(std::string_view payload) {
    try {
        return CMConnectorAction::decode(payload);
    } catch (...) {
        return std::nullopt;
    }
}

std::shared_ptr<CMServerLocalDatabase> openModel(const fs::path& url) {
    return std::make_shared<CMServerLocalDatabase>(url);
}

// Decodes the action; a malformed payload's error goes into `error`.
std::optional<CMConnectorAction> decodeReporting(std::string_view payload, std::optional<SQLiteError>& error) {
    try {
        return CMConnectorAction::decode(payload);
    } catch (...) {
        // std::current_exception gives the exception only while it is being handled, so the
        // conversion has to happen inside this catch block.
        error = sqliteErrorFromError(std::current_exception());
        return std::nullopt;
    }
}

// The database the action's path names, with the action's `key` argument.
struct TargetDatabase {
    std::shared_ptr<CMServerLocalDatabase> model;
    std::string argument;
};

// Nothing when either argument is missing (the action's empty reply) or the path is refused,
// whose error goes into `error`.
std::optional<TargetDatabase> openTarget(const CMWebServer& server, const CMConnectorAction& action,
                                         const std::string& key, std::optional<SQLiteError>& error) {
    auto pathArgument = action.argument(keys::databasePath);
    auto argument = action.argument(key);
    // Both arguments are checked before the path is resolved, so a missing one gives the empty
    // reply even if the path would have been refused. Callers return their reply unchanged in
    // either case, as `error` already refers to its error field.
    if (!pathArgument || !argument) return std::nullopt;
    auto url = confinedURL(CMWebServer::resolveDatabaseURL(*pathArgument, server.documents()), error);
    if (!url) return std::nullopt;
    return TargetDatabase{openModel(*url), std::move(*argument)};
}

// The named table of `model`; null, with the reason in `error`, when it does not load or
// the database has no such table (nothing is made up for it).
std::shared_ptr<CMLocalDatabaseTable> loadTable(const CMServerLocalDatabase& model, const std::string& name,
                                                std::optional<SQLiteError>& error) {
    auto table = CMLocalDatabaseTable::makeForLocalDatabase(model, name, error);
    if (error || !table) {
        // An error from the loader is kept; the general text only fills in when it gave none.
        if (!error) error = SQLiteError{-1, "The table could not be loaded."};
        return nullptr;
    }
    // An unknown name can still yield a table object, but one with neither SQL text nor columns.
    // Both must be empty for the table to count as missing.
    if (table->sql().empty() && table->tableInfo().empty()) {
        error = SQLiteError{SQLITE_ERROR, "no such table: " + name};
        return nullptr;
    }
    return table;
}

}  // namespace

SQLiteError CMWebServer::outsideDocumentsError() {
    return SQLiteError{-1, "The path is outside the shared documents folder."};
}

// Turns the text of a path argument into a path below `documents`. The checks run on the
// percent-decoded text, so a ".." written with escapes is refused like a plain one. The path is
// then rebuilt part by part and checked again as a whole. It need not exist: callers that require
// a file must test for one.
CMWebServer::Resolved CMWebServer::resolveDatabaseURL(std::string_view text, const fs::path& documents) {
    auto reference = URLReference::parse(text);
    if (!reference) return NotURL{};
    auto path = RemoteForm::percentDecode(reference->path);
    if (!path) return NotURL{};
    // System calls stop at the first zero byte, so the file opened would differ from the path that
    // was checked.
    if (path->find('\0') != std::string::npos) return outsideDocumentsError();
    const SQLiteError tooLong{-1, "The path is too long."};
    // Counts bytes of the decoded path plus the folder. With a PATH_MAX of 4096 and a folder of 20
    // bytes, a path of 4076 bytes is refused here.
    if (path->size() + documents.native().size() >= PATH_MAX) return tooLong;
    fs::path relative;
    for (const auto& part : fs::path(*path)) {
        const std::string piece = part.string();
        // Dropping the root part keeps an absolute path below the folder: appending "/a" to an
        // fs::path would replace the whole path. "/a//./b" therefore ends up as "a/b".
        if (piece.empty() || piece == "/" || piece == ".") continue;
        if (piece == "..") return outsideDocumentsError();
        // The limit holds for each name on its own, in bytes, so a short path can still fail on
        // one long part.
        if (piece.size() > NAME_MAX) return tooLong;
        relative /= part;
    }
    fs::path url = documents / relative;
    // The loop sees only the text of the parts; this looks at the joined path against the folder.
    if (!isPathInsideFolder(url, documents)) return outsideDocumentsError();
    // The list leaves the inbox out; its files are not opened by name either.
    if (isPathInsideFolder(url, documents / "Inbox"))
        return SQLiteError{-1, "Files in the inbox folder are not shared."};
    return url;
}

std::vector<CMNetworkDatabaseListItem> CMWebServer::handleParseRemoteDatabaseList() const {
    auto list = CMFileList::make(CobblemereConstants::databaseTypeIdentifiers());
    list->allowedFileItems(documents_, true);
    std::vector<CMNetworkDatabaseListItem> items;
    // The slash at the end matters: without it a folder "/srv/db" would also match "/srv/db2/x".
    // It is also what makes the cut below leave a relative path, "a/b.sqlite" from
    // "/srv/db/a/b.sqlite".
    const std::string prefix = documents_.string() + "/";
    const fs::path inbox = documents_ / "Inbox";
    for (const auto& item : list->fileItems()) {
        const fs::path url = item->fileURL();
        std::string path = url.string();
        // Entries that lead out of the folder (symbolic links) or sit in its inbox are not shared.
        if (path.rfind(prefix, 0) != 0 || !isPathInsideFolder(url, documents_) || isPathInsideFolder(url, inbox))
            continue;
        // A name that is not UTF-8 cannot travel in JSON text; it is left out, not the list.
        if (!isValidUTF8(path)) continue;
        CMNetworkDatabaseListItem entry;
        entry.path = path.substr(prefix.size());
        struct stat info {};
        // A file may vanish between the listing and this call. Its entry is then still sent, with
        // a size of zero and no date filled in.
        if (::stat(url.c_str(), &info) == 0) {
            entry.dateModified = shortDateText(info.st_mtime);
            entry.fileSize = byteCountText(static_cast<std::uint64_t>(info.st_size), ByteCountStyle::file);
        } else {
            entry.fileSize = byteCountText(0, ByteCountStyle::file);
        }
        entry.remoteClientVersion = appShortVersion();
        items.push_back(std::move(entry));
    }
    return items;
}

CMNetworkResult<SharedList<CMNetworkTableListItem>> CMWebServer::handleParseTableKindList(
    std::string_view payload) const {
    CMNetworkResult<SharedList<CMNetworkTableListItem>> reply;
    auto action = decodeQuietly(payload);
    // Malformed payloads and missing arguments both end in an empty list without an error.
    if (!action) return reply;
    auto target = openTarget(*this, *action, keys::tableKind, reply.error);
    if (!target) return reply;
    const auto& model = target->model;
    const std::string& kind = target->argument;
    std::optional<SQLiteError> error;
    // Tables and views are both loaded whichever kind was asked for, so a failure in either one
    // fails the reply. Views are not tried once the tables have failed.
    model->tables()->loadTables(error);
    if (!error) model->views()->loadTables(error);
    if (error) {
        reply.error = error;
        return reply;
    }
    // The comparison is exact and in upper case; another kind falls through both branches and
    // gives an empty list with no error.
    if (kind == "TABLE") {
        for (const auto& object : model->tables()->tables()) {
            // Objects that do not offer the table interface are skipped, since the fields below
            // come from it.
            auto* table = dynamic_cast<CMDatabaseTableProtocol*>(object.get());
            if (!table) continue;
            auto item = std::make_shared<CMNetworkTableListItem>();
            item->name = table->name();
            item->sql = table->sql();
            item->tableInfo = table->tableInfo();
            item->primaryKeysInfo = table->primaryKeysInfo();
            item->availableRowIDAlias = table->availableRowIDAlias();
            item->isWithoutRowIDTable = table->isWithoutRowIDTable();
            reply.payload.push_back(std::move(item));
        }
    } else if (kind == "VIEW") {
        for (const auto& view : model->views()->tables()) {
            auto item = std::make_shared<CMNetworkTableListItem>();
            item->name = view->name();
            // Only name and SQL are filled in for a view; the column and key fields keep their
            // defaults.
            item->sql = view->sql();
            reply.payload.push_back(std::move(item));
        }
    }
    return reply;
}

// Runs the query argument on the named database with its attachments. The attachments have to be
// set on the model before the query is executed, and one refused path ends the request before any
// SQL runs.
SQLiteNetworkResult CMWebServer::handleExecQuery(std::string_view payload, long long clientVersion) const {
    SQLiteNetworkResult reply;
    auto action = decodeReporting(payload, reply.error);
    if (!action) return reply;
    auto target = openTarget(*this, *action, keys::query, reply.error);
    if (!target) return reply;
    const auto& model = target->model;
    const std::string& query = target->argument;

    std::vector<std::shared_ptr<CMAttachedDatabase>> attached;
    // Attachments are numbered from 1 without gaps, and the first number that is missing, empty or
    // no URL ends the loop. With arguments for 1, 2 and 4, only the first two are attached.
    for (int i = 1;; ++i) {
        const std::string index = std::to_string(i);
        auto attachText = action->argument(keys::attachDatabase + index).value_or("");
        auto attachURL = confinedURL(resolve(attachText), reply.error);
        // Tested before the break below, because a refused path also gives no URL and would
        // otherwise pass for the end of the list.
        if (reply.error) return reply;
        if (!attachURL || attachText.empty()) break;
        auto attachModel = openModel(*attachURL);
        // The alias defaults to the file name without its extension.
        auto entry = std::make_shared<CMAttachedDatabase>(attachModel, attachModel->name());
        // An alias argument replaces the default even when it is empty.
        if (auto alias = action->argument(keys::attachDatabaseAlias + index)) entry->alias = *alias;
        attached.push_back(std::move(entry));
    }
    model->setAttachedDatabases(std::move(attached));

    // The comparison is strict: a client of exactly kTypedValuesClientVersion already gets typed
    // values. The callback below passes the choice to each connection it is given, and only local
    // ones have the flag.
    const bool legacy = clientVersion < kTypedValuesClientVersion;
    std::optional<SQLiteError> error;
    auto results =
        model->executeSQLWithPrepare(query, error, [legacy](const std::shared_ptr<SQLiteDatabase>& connection) {
            if (auto* local = dynamic_cast<SQLiteLocalDatabase*>(connection.get())) {
                local->isRequireLegacySQLiteValueType = legacy;
            }
        });
    if (!results) {
        // The database or an attachment did not open: say so rather than answer with nothing.
        reply.error = error ? *error : SQLiteError{-1, "The database could not be opened."};
        return reply;
    }
    // Moved because the results may hold many rows, and a copy would double them in memory.
    reply.sqliteResults = std::move(*results);
    return reply;
}

// Unlike the index and trigger lists, this action reports a malformed payload as an error. Each
// early return sends the reply as it stands, with the reason in `error` if the failing step gave
// one and the table fields at their defaults.
CMNetworkTableInfoCodable CMWebServer::handleInitTableInfo(std::string_view payload) const {
    CMNetworkTableInfoCodable reply;
    auto action = decodeReporting(payload, reply.error);
    if (!action) return reply;
    auto target = openTarget(*this, *action, keys::tableName, reply.error);
    if (!target) return reply;
    auto table = loadTable(*target->model, target->argument, reply.error);
    if (!table) return reply;
    reply.tableInfo = table->tableInfo();
    reply.primaryKeysInfo = table->primaryKeysInfo();
    reply.availableRowIDAlias = table->availableRowIDAlias();
    reply.isWithoutRowIDTable = table->isWithoutRowIDTable();
    return reply;
}

namespace {

// Shared steps of the index and trigger lists: decode, resolve, load the table, then `load`.
template <typename Item, typename Load>
CMNetworkResult<SharedList<Item>> tableListReply(const CMWebServer& server, std::string_view payload, Load load) {
    CMNetworkResult<SharedList<Item>> reply;
    auto action = decodeQuietly(payload);
    if (!action) return reply;
    auto target = openTarget(server, *action, keys::tableName, reply.error);
    if (!target) return reply;
    auto table = loadTable(*target->model, target->argument, reply.error);
    if (!table) return reply;
    std::optional<SQLiteError> error;
    // `load` returns a list even when it fails, so whatever it had gathered is cleared below; the
    // reply carries either a list or an error, not part of a list.
    reply.payload = load(*table, error);
    if (error) {
        reply.payload.clear();
        reply.error = error;
    }
    return reply;
}

}  // namespace

CMNetworkResult<SharedList<CMDatabaseIndexInfo>> CMWebServer::handleInitIndexesInfo(std::string_view payload) const {
    return tableListReply<CMDatabaseIndexInfo>(*this, payload,
                                               [](CMLocalDatabaseTable& table, std::optional<SQLiteError>& error) {
                                                   // The getter only returns what this call has put
                                                   // into the table, so the order of the two must stay.
                                                   table.initIndexesInfo(error);
                                                   return table.indexesInfo();
                                               });
}

CMNetworkResult<SharedList<CMDatabaseTriggerInfo>> CMWebServer::handleInitTriggersInfo(std::string_view payload) const {
    return tableListReply<CMDatabaseTriggerInfo>(*this, payload,
                                                 [](CMLocalDatabaseTable& table, std::optional<SQLiteError>& error) {
                                                     // As with the indexes, the table is filled first and
                                                     // then read; a failure reaches tableListReply
                                                     // through `error`.
                                                     table.initTriggersInfo(error);
                                                     return table.triggersInfo();
                                                 });
}

// Compares two databases of the documents folder and returns the difference as text. Both paths
// are resolved and both files checked before a model is made for either, so a bad second path
// costs no work on the first.
CMNetworkResult<std::string> CMWebServer::handleDatabaseDiff(std::string_view payload) const {
    CMNetworkResult<std::string> reply;
    auto action = decodeQuietly(payload);
    if (!action) return reply;
    auto first = action->argument(keys::databasePath);
    auto second = action->argument(keys::diffWithDatabase);
    auto tableName = action->argument(keys::tableName);
    auto summary = action->argument(keys::diffWithDatabaseOnlyShowSummary);
    if (!first || !second || !tableName || !summary) return reply;
    // Any value but "0" asks for the summary, the empty text included.
    const bool onlyShowSummary = *summary != "0";
    auto firstResolved = resolve(*first);
    auto secondResolved = resolve(*second);
    // Refusals are looked for in both paths before the test for no URL. If the first is no URL and
    // the second is refused, the reply therefore carries the refusal and is not empty.
    for (auto* resolved : {&firstResolved, &secondResolved}) {
        if (auto* refused = std::get_if<SQLiteError>(resolved)) {
            reply.error = *refused;
            return reply;
        }
    }
    auto* firstURL = std::get_if<fs::path>(&firstResolved);
    auto* secondURL = std::get_if<fs::path>(&secondResolved);
    if (!firstURL || !secondURL) return reply;
    // Both files are only read; a name that is no file is an error, never a new empty file.
    for (const auto* url : {firstURL, secondURL}) {
        std::error_code ec;
        // With an error code the test does not throw: a missing file or a failed lookup simply
        // counts as not regular. Directories are turned away here too.
        if (!fs::is_regular_file(*url, ec)) {
            reply.error = SQLiteError{SQLITE_CANTOPEN, "cannot open database file \"" + url->string() + "\""};
            return reply;
        }
    }
    auto firstModel = openModel(*firstURL);
    auto secondModel = openModel(*secondURL);
    // Kept in locals because the diff takes pointers into them, so they must live until it
    // returns. A database without a configuration passes null.
    auto config1 = firstModel->sqlCipherConfig();
    auto config2 = secondModel->sqlCipherConfig();
    // The engine's own connections, held to the request's limits so that a stop ends them.
    std::optional<SQLiteDiffError> diffError;
    DatabaseDiffResult result;
    result.text =
        SQLiteDiff::diff(firstURL->string(), secondURL->string(), config1 ? &*config1 : nullptr,
                         config2 ? &*config2 : nullptr, *tableName, onlyShowSummary, diffError, serverComparisonLib());
    if (diffError) result.error = SQLiteError{static_cast<std::int32_t>(diffError->code), diffError->description};
    // Text produced before a failure is dropped, so an error comes with an empty payload.
    if (result.error) {
        reply.error = result.error;
    } else {
        reply.payload = std::move(result.text);
    }
    return reply;
}

}  // namespace cobblemere
