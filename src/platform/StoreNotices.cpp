/*
 * Records each distinct message under one mutex, then prints it and posts the notification with
 * the mutex released, so an observer may call takePending() at once.
 */
#include "platform/StoreNotices.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include "platform/NotificationCenter.h"

namespace cobblemere {

namespace {

struct State {
    std::mutex mutex;
    std::set<std::string> said;
    std::vector<std::string> pending;
};

State& state() {
    static auto* instance = new State;
    return *instance;
}

}  // namespace

void StoreNotices::report(const std::string& message) {
    {
        std::lock_guard lock(state().mutex);
        // Texts stay in `said` after takePending() empties the list, so a repeat is dropped even
        // once shown.
        if (!state().said.insert(message).second) return;
        state().pending.push_back(message);
    }
    std::fprintf(stderr, "cobblemere: %s\n", message.c_str());
    NotificationCenter::defaultCenter().post(didAddNotification);
}

std::vector<std::string> StoreNotices::takePending() {
    std::lock_guard lock(state().mutex);
    return std::exchange(state().pending, {});
}

}  // namespace cobblemere
