#pragma once

#include <optional>
#include <string>

namespace cobblemere {

// How a screen sorts its rows: the key names a column (the grid's delegate says which key
// belongs to which column) and the direction.
struct SortDescriptor {
    std::optional<std::string> key;
    bool ascending = true;

    bool operator==(const SortDescriptor&) const = default;
};

}  // namespace cobblemere
