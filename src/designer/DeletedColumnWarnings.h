#pragma once

#include <string>
#include <vector>

namespace cobblemere {

class CMAlterTable;

// One warning (localized) per view or trigger whose text names a column that the edited
// definition no longer has: SQLite refuses the rebuild while such a text exists.
std::vector<std::string> deletedColumnWarnings(const CMAlterTable& alterTable, const CMAlterTable& originalAlterTable);

}  // namespace cobblemere
