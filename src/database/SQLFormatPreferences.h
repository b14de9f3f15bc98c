#pragma once

#include "sql/SQLFormatOptions.h"

namespace cobblemere {

// The formatter's options as the user set them in the preferences (the format-query group and
// the tab width). The formatter itself never reads the preferences: its callers pass these.
SQLFormatOptions formatOptionsFromPreferences();

}  // namespace cobblemere
