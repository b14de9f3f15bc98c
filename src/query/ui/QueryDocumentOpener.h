#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "database/CMDatabaseProtocol.h"

namespace cobblemere {

class ViewController;

using QueryScreenPresentation = std::function<void(ViewController* toPresent, ViewController& presenter)>;

// Opens the SQL script at url in a query screen running on database and adds it to the
// recents. With presentsInNavigation false the screen becomes the presenter's split view detail;
// otherwise it is pushed on the presenter's navigation controller, or presented. A given
// presentation replaces both.
void openQueryDocument(ViewController& presenter, const std::filesystem::path& url,
                       std::shared_ptr<CMDatabaseProtocol> database, bool presentsInNavigation,
                       QueryScreenPresentation presentation = {});

// What a file picker of the workspace's Queries tool delivers: the first URL opens as a query
// document on the database in the presenter's detail column when it is a SQL script; anything
// else opens nothing. True when a screen was opened.
bool openPickedQueryDocument(ViewController& presenter, const std::vector<std::filesystem::path>& urls,
                             std::shared_ptr<CMDatabaseProtocol> database);

// Registers the browser's opener for SQL scripts: full screen on a new private database.
void registerQueryDocumentOpener();

}  // namespace cobblemere
