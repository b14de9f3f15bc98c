/*
 * Turns stored integers back into enumerators by a range check, which works because each
 * enumeration runs without gaps: 5 gives pickFolder, 6 gives nothing.
 */
#include "browser/BrowseGoal.h"

namespace cobblemere {

std::optional<BrowseGoal> browseGoalFromRaw(long long raw) {
    if (raw < rawValue(BrowseGoal::browse) || raw > rawValue(BrowseGoal::pickFolder)) return std::nullopt;
    return static_cast<BrowseGoal>(raw);
}

std::optional<BrowseType> browseTypeFromRaw(long long raw) {
    if (raw < rawValue(BrowseType::recents) || raw > rawValue(BrowseType::externalFile)) return std::nullopt;
    return static_cast<BrowseType>(raw);
}

}  // namespace cobblemere
