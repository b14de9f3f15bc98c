/*
 * Observers live in a registry that the center owns and tokens refer to only weakly, so a token
 * may outlive its center. Adding an observer files an entry under a fresh id and returns the token
 * that removes it. Posting picks the matching entries under the registry's mutex, then runs their
 * blocks in order of registration with the mutex free.
 */
#include "platform/NotificationCenter.h"

#include <mutex>
#include <vector>

namespace cobblemere {

struct ObserverToken::Registry {
    struct Entry {
        unsigned long long id;
        std::string name;
        const void* object;
        // Shared with the list a running post holds, so a block that drops its own token is not
        // destroyed while it runs.
        std::shared_ptr<std::function<void(const Notification&)>> block;
    };
    std::mutex mutex;
    std::vector<Entry> entries;
    // Counts up from 1 without reuse: 0 is left to empty tokens, and an old id cannot hit a later
    // observer.
    unsigned long long nextId = 1;

    void remove(unsigned long long id) {
        std::lock_guard lock(mutex);
        std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
    }
    bool contains(unsigned long long id) {
        std::lock_guard lock(mutex);
        for (const auto& e : entries)
            if (e.id == id) return true;
        return false;
    }
};

ObserverToken::ObserverToken(std::weak_ptr<Registry> registry, unsigned long long id)
    : registry_(std::move(registry)), id_(id) {}

ObserverToken::~ObserverToken() { remove(); }

ObserverToken::ObserverToken(ObserverToken&& other) noexcept : registry_(std::move(other.registry_)), id_(other.id_) {
    other.registry_.reset();
    other.id_ = 0;
}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        // The observer held so far goes first; once its id is overwritten, no token could remove
        // it.
        remove();
        registry_ = std::move(other.registry_);
        id_ = other.id_;
        other.registry_.reset();
        other.id_ = 0;
    }
    return *this;
}

void ObserverToken::remove() {
    // Finds nothing once the center is gone or the token is empty, so a repeated call is harmless.
    if (auto registry = registry_.lock()) registry->remove(id_);
    registry_.reset();
    id_ = 0;
}

bool ObserverToken::isActive() const {
    auto registry = registry_.lock();
    return registry && registry->contains(id_);
}

NotificationCenter::NotificationCenter() : registry_(std::make_shared<ObserverToken::Registry>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never deleted, so tokens destroyed during process exit still find their registry.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

ObserverToken NotificationCenter::addObserver(std::string name, std::function<void(const Notification&)> block,
                                              const void* object) {
    std::lock_guard lock(registry_->mutex);
    const auto id = registry_->nextId++;
    registry_->entries.push_back(
        {id, std::move(name), object, std::make_shared<std::function<void(const Notification&)>>(std::move(block))});
    return ObserverToken(registry_, id);
}

void NotificationCenter::post(const std::string& name, const void* object, std::map<std::string, std::any> userInfo) {
    // Blocks run from this copy, so they may add, remove or post without deadlock; observers added
    // meanwhile wait for the next post.
    std::vector<std::pair<unsigned long long, std::shared_ptr<std::function<void(const Notification&)>>>> targets;
    {
        std::lock_guard lock(registry_->mutex);
        for (const auto& e : registry_->entries) {
            // An entry for sender A is passed over when B or nullptr posts.
            if (e.name == name && (e.object == nullptr || e.object == object)) targets.emplace_back(e.id, e.block);
        }
    }
    const Notification notification{name, object, std::move(userInfo)};
    for (const auto& [id, block] : targets) {
        // An observer removed by an earlier one during this delivery is skipped.
        if (!registry_->contains(id)) continue;
        if (*block) (*block)(notification);
    }
}

}  // namespace cobblemere
