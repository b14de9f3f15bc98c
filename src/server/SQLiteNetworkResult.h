#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/SQLiteError.h"
#include "database/SQLiteResult.h"

namespace cobblemere {

// The reply to a query: one result per statement, or the error of a request the server could
// not run. Every member is optional; {} is a valid reply with none of them.
class SQLiteNetworkResult {
public:
    std::optional<std::string> url;  // absolute URL text; the server never sets it
    std::optional<SQLiteError> error;
    std::optional<std::vector<std::shared_ptr<SQLiteResult>>> sqliteResults;

    JSON toJSON() const;
    // The compact JSON text of toJSON(), written a row at a time: each row is released once
    // written, so the rows and the text are not held in full twice. Empties sqliteResults.
    std::string encodeReleasingRows();
    static SQLiteNetworkResult fromJSON(const JSON& json);  // throws CMJSONDecodingError
};

void to_json(JSON& json, const SQLiteNetworkResult& result);

}  // namespace cobblemere
