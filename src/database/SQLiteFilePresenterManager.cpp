/*
 * Keeps one presenter for a database file and one per sidecar suffix registered with a
 * PresenterRegistry. Creation registers the main presenter, builds the companions and then hooks
 * the move callback, which rebuilds the companions from the main presenter's new URL. The registry
 * is held by reference and must outlive the manager, whose destructor unregisters everything.
 */
#include "database/SQLiteFilePresenterManager.h"

#include "foundation/CobblemereConstants.h"

namespace cobblemere {

SQLiteFilePresenterManager::SQLiteFilePresenterManager(const std::filesystem::path& url, PresenterRegistry& registry)
    : registry_(registry), mainFilePresenter_(std::make_shared<SQLiteMainFilePresenter>(url)) {}

std::shared_ptr<SQLiteFilePresenterManager> SQLiteFilePresenterManager::create(const std::filesystem::path& url,
                                                                               PresenterRegistry& registry) {
    std::shared_ptr<SQLiteFilePresenterManager> manager(new SQLiteFilePresenterManager(url, registry));
    registry.addFilePresenter(manager->mainFilePresenter_);
    manager->updateTempFilePresenters();
    // The main presenter stores this callback and the manager owns the presenter, so a strong
    // pointer here would form a cycle and the destructor would never run.
    std::weak_ptr<SQLiteFilePresenterManager> weak = manager;
    manager->mainFilePresenter_->setPresentedItemDidMoveCallback([weak](const std::filesystem::path&) {
        if (auto alive = weak.lock()) alive->updateTempFilePresenters();
    });
    return manager;
}

SQLiteFilePresenterManager::~SQLiteFilePresenterManager() {
    registry_.removeFilePresenter(mainFilePresenter_.get());
    for (auto& presenter : tempFilePresenters_) registry_.removeFilePresenter(presenter.get());
}

std::vector<std::shared_ptr<SQLiteTempFilePresenter>> SQLiteFilePresenterManager::tempFilePresenters() const {
    std::lock_guard lock(mutex_);
    return tempFilePresenters_;
}

void SQLiteFilePresenterManager::updateTempFilePresenters() {
    std::vector<std::shared_ptr<SQLiteTempFilePresenter>> old;
    std::vector<std::shared_ptr<SQLiteTempFilePresenter>> fresh;
    // Read once, so that all companions are built for the same location even if the file moves
    // meanwhile.
    const auto mainURL = mainFilePresenter_->fileURL();
    for (auto& suffix : CobblemereConstants::sidecarFileSuffixes()) {
        fresh.push_back(std::make_shared<SQLiteTempFilePresenter>(mainURL, suffix));
    }
    {
        std::lock_guard lock(mutex_);
        old = std::move(tempFilePresenters_);
        tempFilePresenters_ = fresh;
    }
    // The registry is called after the lock is released, so a call back into tempFilePresenters()
    // cannot deadlock on the mutex. The local list keeps the old presenters alive until they are
    // unregistered.
    for (auto& presenter : old) registry_.removeFilePresenter(presenter.get());
    for (auto& presenter : fresh) registry_.addFilePresenter(presenter);
}

}  // namespace cobblemere
