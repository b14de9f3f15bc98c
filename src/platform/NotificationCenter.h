#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace cobblemere {

struct Notification {
    std::string name;
    const void* object = nullptr;
    std::map<std::string, std::any> userInfo;
};

class NotificationCenter;

// Keeps an observer registered for as long as it lives; movable, not copyable.
class ObserverToken {
public:
    ObserverToken() = default;
    ~ObserverToken();
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;

    // Removes the observer now; later notifications no longer reach it.
    void remove();
    bool isActive() const;

    struct Registry;

private:
    friend class NotificationCenter;
    ObserverToken(std::weak_ptr<Registry> registry, unsigned long long id);
    std::weak_ptr<Registry> registry_;
    unsigned long long id_ = 0;
};

// Delivers named notifications synchronously, on the posting thread, to the observers
// registered for that name (and, when given, that sender).
class NotificationCenter {
public:
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    // object: only notifications from this sender reach the block; nullptr = any sender.
    [[nodiscard]] ObserverToken addObserver(std::string name, std::function<void(const Notification&)> block,
                                            const void* object = nullptr);
    void post(const std::string& name, const void* object = nullptr, std::map<std::string, std::any> userInfo = {});

private:
    std::shared_ptr<ObserverToken::Registry> registry_;
};

}  // namespace cobblemere
