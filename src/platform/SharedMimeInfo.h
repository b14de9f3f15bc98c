#pragma once

#include <string>
#include <vector>

#include "platform/TypeRegistry.h"

namespace cobblemere {

// The registry's own types, as the desktop learns them: a shared-mime-info package. A type with a
// MIME type of the system (databases, SQL scripts) adds only its extensions as globs, so the
// system's description and header rule stay; a type of the application's own is declared whole.
std::string sharedMimeInfoPackage(const TypeRegistry& registry);

// The MIME types of the given type identifiers, in order, without repeats; identifiers the
// registry does not know or that have no MIME type are left out.
std::vector<std::string> mimeTypesOf(const TypeRegistry& registry, const std::vector<std::string>& identifiers);

}  // namespace cobblemere
