#pragma once

#include <string>

#include "platform/PresenterRegistry.h"

namespace cobblemere {

// Presents one companion file ("-journal", "-wal", "-shm") of a database file.
class SQLiteTempFilePresenter : public FilePresenter {
public:
    SQLiteTempFilePresenter(std::filesystem::path mainFileURL, std::string tempFileSuffix)
        : mainFileURL(std::move(mainFileURL)), tempFileSuffix(std::move(tempFileSuffix)) {}

    // /a/b.db with "-wal" gives /a/b.db-wal.
    std::filesystem::path presentedItemURL() const override {
        return std::filesystem::path(mainFileURL.string() + tempFileSuffix);
    }

    const std::filesystem::path mainFileURL;
    const std::string tempFileSuffix;
};

}  // namespace cobblemere
