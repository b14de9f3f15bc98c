#pragma once

// The JSON value type by name only, for headers that merely declare coders (toJSON, to_json …):
// the full library header, which foundation/CMJSONCoder.h brings, costs seconds of compiling in
// every file that includes it, and only the files that build or read JSON need it.
#include <nlohmann/json_fwd.hpp>

namespace cobblemere {

using JSON = nlohmann::ordered_json;

}  // namespace cobblemere
