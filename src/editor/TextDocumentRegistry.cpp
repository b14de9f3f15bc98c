/*
 * Keeps weak references to the open documents, grouped by file key, and runs delayed work for them
 * on the main queue. Documents enter with add and leave with remove; lookups turn the weak
 * references into strong ones under the mutex, and saving happens after it is released. The delay
 * comes from a separate timer thread, which does not run the work itself but posts it to the main
 * queue.
 */
#include "editor/TextDocumentRegistry.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <thread>

#include "editor/CMTextDocument.h"
#include "platform/DispatchQueue.h"

namespace cobblemere {

namespace {

// One thread that hands delayed work to the main queue when its time comes.
class DelayedMainWork {
public:
    DelayedMainWork() : thread_([this] { run(); }) {}
    ~DelayedMainWork() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex so that the thread cannot test the flag, miss the wake-up and
            // then sleep on while join waits for it. Work still pending is dropped.
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void add(std::chrono::steady_clock::time_point when, std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            pending_.emplace(when, std::move(work));
        }
        // The new entry may be due before the one the thread is sleeping towards, so it has to
        // look again.
        wake_.notify_all();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (pending_.empty()) {
                wake_.wait(lock);
                continue;
            }
            auto first = pending_.begin();
            if (std::chrono::steady_clock::now() < first->first) {
                // Waking proves nothing by itself: it may be the time, an earlier entry, the stop
                // flag or a spurious wake-up, so the loop checks everything afresh.
                wake_.wait_until(lock, first->first);
                continue;
            }
            auto work = std::move(first->second);
            pending_.erase(first);
            // The lock is released while posting, so add does not have to wait for the main queue.
            // No iterator is kept across this gap, as the map may change in it.
            lock.unlock();
            DispatchQueue::main().async(std::move(work));
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    // Sorted by due time, so the first entry is the next one due; entries with equal times keep
    // the order they were added in.
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> pending_;
    bool stopping_ = false;
    // Declared last because members are built in this order: the thread starts using the mutex,
    // the map and the flag at once.
    std::thread thread_;
};

}  // namespace

TextDocumentRegistry& TextDocumentRegistry::shared() {
    // Deliberately not destroyed, so the exit handler and documents that close late still find a
    // registry.
    static TextDocumentRegistry& registry = *new TextDocumentRegistry();
    return registry;
}

std::string TextDocumentRegistry::keyForURL(const std::filesystem::path& url) {
    std::error_code error;
    // Resolves links and dots in the part of the path that exists, so different spellings of one
    // file share a key. If that fails, the path is tidied as text alone.
    auto canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(url, error), error);
    if (error) return std::filesystem::absolute(url).lexically_normal().string();
    return canonical.string();
}

void TextDocumentRegistry::add(const std::shared_ptr<CMTextDocument>& document) {
    // A process that ends through exit() without tearing its screens down still writes the
    // edits of documents that are open.
    static const bool flushAtExit = [] { return std::atexit([] { shared().saveAllDocuments(); }) == 0; }();
    (void)flushAtExit;
    std::lock_guard lock(mutex_);
    // registryKey_ has to stay the same until remove, which looks for the document under that key.
    documents_[document->registryKey_].push_back(document);
}

void TextDocumentRegistry::remove(const CMTextDocument* document) {
    std::lock_guard lock(mutex_);
    auto found = documents_.find(document->registryKey_);
    if (found == documents_.end()) return;
    auto& list = found->second;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::weak_ptr<CMTextDocument>& entry) {
                                  // A document being destroyed can no longer be locked, so its own
                                  // entry is found as an expired one; other expired entries of the
                                  // file go with it.
                                  auto alive = entry.lock();
                                  return !alive || alive.get() == document;
                              }),
               list.end());
    if (list.empty()) documents_.erase(found);
}

std::vector<std::shared_ptr<CMTextDocument>> TextDocumentRegistry::documents(const std::string& key,
                                                                             const CMTextDocument* except) const {
    std::vector<std::shared_ptr<CMTextDocument>> result;
    std::lock_guard lock(mutex_);
    auto found = documents_.find(key);
    if (found == documents_.end()) return result;
    for (const auto& entry : found->second) {
        auto alive = entry.lock();
        if (alive && alive.get() != except) result.push_back(std::move(alive));
    }
    return result;
}

std::size_t TextDocumentRegistry::count() const {
    std::lock_guard lock(mutex_);
    std::size_t total = 0;
    for (const auto& [key, list] : documents_)
        total += static_cast<std::size_t>(
            std::count_if(list.begin(), list.end(), [](const auto& entry) { return !entry.expired(); }));
    return total;
}

std::size_t TextDocumentRegistry::saveAllDocuments() {
    std::vector<std::shared_ptr<CMTextDocument>> all;
    {
        // Strong references are gathered first, so the documents stay alive while they are written
        // and a save that comes back to the registry does not block on the mutex.
        std::lock_guard lock(mutex_);
        for (const auto& [key, list] : documents_)
            for (const auto& entry : list)
                if (auto alive = entry.lock()) all.push_back(std::move(alive));
    }
    std::size_t failures = 0;
    for (const auto& document : all)
        if (!document->saveKeepingConflicts()) ++failures;
    return failures;
}

void TextDocumentRegistry::runOnMainAfter(std::chrono::milliseconds delay, std::function<void()> work) {
    // The first call starts the timer thread, which all later calls share.
    static DelayedMainWork timer;
    timer.add(std::chrono::steady_clock::now() + delay, std::move(work));
}

}  // namespace cobblemere
