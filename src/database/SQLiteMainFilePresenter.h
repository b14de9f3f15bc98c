#pragma once

#include <functional>
#include <mutex>

#include "platform/PresenterRegistry.h"

namespace cobblemere {

// Presents a database file: follows its moves. Moves arrive on the main queue; the location may
// be read from any thread.
class SQLiteMainFilePresenter : public FilePresenter {
public:
    using MoveCallback = std::function<void(const std::filesystem::path&)>;

    explicit SQLiteMainFilePresenter(std::filesystem::path fileURL, MoveCallback callback = {})
        : fileURL_(std::move(fileURL)), presentedItemDidMoveCallback_(std::move(callback)) {}

    std::filesystem::path fileURL() const {
        std::lock_guard lock(mutex_);
        return fileURL_;
    }
    void setPresentedItemDidMoveCallback(MoveCallback callback) {
        std::lock_guard lock(mutex_);
        presentedItemDidMoveCallback_ = std::move(callback);
    }

    std::filesystem::path presentedItemURL() const override { return fileURL(); }
    // Stores the new location first, then tells the callback.
    void presentedItemDidMove(const std::filesystem::path& newURL) override {
        MoveCallback callback;
        {
            std::lock_guard lock(mutex_);
            fileURL_ = newURL;
            callback = presentedItemDidMoveCallback_;
        }
        if (callback) callback(newURL);
    }

private:
    mutable std::mutex mutex_;
    std::filesystem::path fileURL_;
    MoveCallback presentedItemDidMoveCallback_;
};

}  // namespace cobblemere
