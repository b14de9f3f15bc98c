#pragma once

#include <memory>
#include <string>

#include "database/CMDatabaseProtocol.h"

namespace cobblemere {

// A database attached to every connection of another document under `alias`.
class CMAttachedDatabase {
public:
    // The alias starts as the document's name.
    explicit CMAttachedDatabase(std::shared_ptr<CMDatabaseProtocol> database)
        : database(std::move(database)), alias(this->database ? this->database->name() : std::string()) {}
    CMAttachedDatabase(std::shared_ptr<CMDatabaseProtocol> database, std::string alias)
        : database(std::move(database)), alias(std::move(alias)) {}

    std::shared_ptr<CMDatabaseProtocol> database;
    std::string alias;
};

}  // namespace cobblemere
