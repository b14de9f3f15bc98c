/*
 * Hands progress values, then one final result, to callbacks on the thread that calls send,
 * complete or fail. One mutex guards the list and the stored result; callbacks run after it is
 * released, so they may call back into the subject.
 */
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "browser/FileError.h"

namespace cobblemere {

// A publisher of download progress values that completes once, normally or with an error.
// A subscriber that attaches after the completion still receives it.
template <typename Value>
class DownloadSubject {
public:
    using ValueHandler = std::function<void(const Value&)>;
    using CompletionHandler = std::function<void(const std::optional<FileError>&)>;

    // Earlier values are not replayed; after the end, onValue is dropped unused.
    void subscribe(ValueHandler onValue, CompletionHandler onCompletion) {
        std::unique_lock lock(mutex_);
        if (finished_) {
            auto result = result_;
            lock.unlock();
            if (onCompletion) onCompletion(result);
            return;
        }
        subscribers_.push_back({std::move(onValue), std::move(onCompletion)});
    }

    void send(const Value& value) {
        std::vector<Subscriber> targets;
        {
            std::lock_guard lock(mutex_);
            if (finished_) return;
            // Copied, as subscribers stay registered; one added during the loop below first hears
            // the next send.
            targets = subscribers_;
        }
        for (auto& target : targets)
            if (target.onValue) target.onValue(value);
    }

    void complete() { finish(std::nullopt); }
    void fail(FileError error) { finish(std::move(error)); }

    bool isFinished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }

private:
    struct Subscriber {
        ValueHandler onValue;
        CompletionHandler onCompletion;
    };

    void finish(std::optional<FileError> result) {
        std::vector<Subscriber> targets;
        {
            std::lock_guard lock(mutex_);
            if (finished_) return;
            // Set under the lock that empties the list: a concurrent subscribe either lands in the
            // list taken here or sees the end itself, so none is missed or told twice.
            finished_ = true;
            result_ = result;
            targets.swap(subscribers_);
        }
        for (auto& target : targets)
            if (target.onCompletion) target.onCompletion(result);
    }

    mutable std::mutex mutex_;
    std::vector<Subscriber> subscribers_;
    bool finished_ = false;
    std::optional<FileError> result_;
};

}  // namespace cobblemere
