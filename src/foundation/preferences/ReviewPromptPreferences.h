#pragma once

#include <cstdint>
#include <string>

#include "foundation/preferences/UserDefaultsBacked.h"

namespace cobblemere {

// The store-rating prompt's counters. They describe this machine only, so they are the only
// preferences never mirrored to the cloud store.
struct ReviewPromptPreferences {
    static inline const UserDefaultsBacked<std::int64_t> processCompletedCount{"ProcessCompletedCount", 0, {}, true};
    static inline const UserDefaultsBacked<std::string> lastVersionPromptedForReview{
        "LastVersionPromptedForReview", "", {}, true};
};

}  // namespace cobblemere
