#pragma once

#include <string>
#include <vector>

namespace cobblemere {

// The column data types the type picker and the completion offer: INTEGER, REAL, TEXT and
// BLOB, plus INT and ANY when the SQLite library has STRICT tables (3.37.0 and later).
std::vector<std::string> availableColumnDataTypes();
// The same for a library of the given version number (major * 1000000 + minor * 1000 + patch).
std::vector<std::string> availableColumnDataTypes(int libraryVersionNumber);

}  // namespace cobblemere
