#pragma once

#include <string>

namespace cobblemere {

// The application's name ("Cobblemere") and short version ("0.1.0"), read afresh on each call.
std::string appBundleName();
std::string appShortVersion();

}  // namespace cobblemere
