#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/CMDatabaseProtocol.h"
#include "database/SQLiteError.h"

namespace cobblemere {

class QueryResultViewController;
class ViewController;

// Shows the script in a query screen over the database so the user reviews it and applies it
// with Run; the completion is told after each run that delivered results. Warnings show above
// the script, under the instruction.
void presentScriptReview(const std::string& script, std::shared_ptr<CMDatabaseProtocol> database,
                         ViewController& presenter,
                         std::function<void(QueryResultViewController&, const std::optional<SQLiteError>&)> completion,
                         const std::vector<std::string>& warnings = {});

}  // namespace cobblemere
