#pragma once

#include <optional>

namespace cobblemere {

// Why the browser is shown. The raw value is also the key of the goal's last location.
enum class BrowseGoal : int {
    browse = 0,
    pickQuery = 1,
    pickCSV = 2,
    pickDatabase = 3,
    pickFilter = 4,
    pickFolder = 5,
};

// Which location a list belongs to.
enum class BrowseType : int {
    recents = 1000,
    localFile = 1001,
    externalFile = 1002,
};

// No value for a raw value outside the enumeration.
std::optional<BrowseGoal> browseGoalFromRaw(long long raw);
std::optional<BrowseType> browseTypeFromRaw(long long raw);

constexpr int rawValue(BrowseGoal goal) { return static_cast<int>(goal); }
constexpr int rawValue(BrowseType type) { return static_cast<int>(type); }

}  // namespace cobblemere
