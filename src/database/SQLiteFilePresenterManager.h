#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "database/SQLiteMainFilePresenter.h"
#include "database/SQLiteTempFilePresenter.h"

namespace cobblemere {

// Owns the presenters of one database file and its companion files and keeps them registered
// for as long as it lives. After a move of the file the companions are presented anew at the
// new location.
class SQLiteFilePresenterManager : public std::enable_shared_from_this<SQLiteFilePresenterManager> {
public:
    static std::shared_ptr<SQLiteFilePresenterManager> create(
        const std::filesystem::path& url, PresenterRegistry& registry = PresenterRegistry::shared());
    ~SQLiteFilePresenterManager();

    SQLiteFilePresenterManager(const SQLiteFilePresenterManager&) = delete;
    SQLiteFilePresenterManager& operator=(const SQLiteFilePresenterManager&) = delete;

    const std::shared_ptr<SQLiteMainFilePresenter>& mainFilePresenter() const { return mainFilePresenter_; }
    std::vector<std::shared_ptr<SQLiteTempFilePresenter>> tempFilePresenters() const;

    // Replaces the companion presenters with ones for the main file's current location.
    void updateTempFilePresenters();

private:
    SQLiteFilePresenterManager(const std::filesystem::path& url, PresenterRegistry& registry);

    PresenterRegistry& registry_;
    std::shared_ptr<SQLiteMainFilePresenter> mainFilePresenter_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<SQLiteTempFilePresenter>> tempFilePresenters_;
};

}  // namespace cobblemere
