#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "database/CMDatabaseProtocol.h"
#include "database/SQLiteError.h"

namespace cobblemere {

class QueryResultViewController;
class ViewController;

// Shows the script in a query screen over the database so the user reviews it and applies it
// with Run; the completion is told after each run that delivered results.
void presentScriptReview(const std::string& script, std::shared_ptr<CMDatabaseProtocol> database,
                         ViewController& presenter,
                         std::function<void(QueryResultViewController&, const std::optional<SQLiteError>&)> completion);

}  // namespace cobblemere
