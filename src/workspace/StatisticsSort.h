#pragma once

#include <string>
#include <vector>

#include "workspace/StatisticsItem.h"

namespace cobblemere {

// The statistics grid's order for a sort key and direction. Keys "name" (locale order without
// regard to case), "records" and "size" (failed tables count as the smallest; ties by name in
// plain ascending order, whatever the direction). Stable: what the rules do not order keeps its
// order. Any other key changes nothing.
std::vector<StatisticsItem> sortStatisticsItems(std::vector<StatisticsItem> items, const std::string& key,
                                                bool ascending);

// The size detail's order. Keys "name", "type" and "size" or "percentage" (ties of type or size
// by name in plain ascending order, whatever the direction).
std::vector<TableStatisticsItem> sortTableStatisticsItems(std::vector<TableStatisticsItem> objects,
                                                          const std::string& key, bool ascending);

}  // namespace cobblemere
