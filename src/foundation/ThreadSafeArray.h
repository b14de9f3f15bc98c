#pragma once

#include <cstddef>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace cobblemere {

// A list any thread may use: reads run side by side, each change runs alone. A read issued after
// a change from the same thread sees the change.
template <typename T>
class ThreadSafeArray {
public:
    std::size_t count() const {
        std::shared_lock lock(mutex_);
        return array_.size();
    }

    // A copy of the whole list.
    std::vector<T> elements() const {
        std::shared_lock lock(mutex_);
        return array_;
    }

    void append(T element) {
        std::unique_lock lock(mutex_);
        array_.push_back(std::move(element));
    }

    void removeAll() {
        std::unique_lock lock(mutex_);
        array_.clear();
    }

private:
    mutable std::shared_mutex mutex_;
    std::vector<T> array_;
};

}  // namespace cobblemere
