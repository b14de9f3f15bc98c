#pragma once

#include <string>

#include "platform/PropertyValue.h"

namespace cobblemere {

// The keys that travel through the cloud mirror: the preference and theme keys that are not
// local-only, each with the kind of value its holder stores. Nothing else in a mirror file is
// ever taken into the local store.
struct MirroredPreferences {
    // Whether the key is one of the mirrored preferences.
    static bool isMirroredKey(const std::string& key);
    // Whether the value may be taken for the key: a mirrored key and a value of the kind its
    // holder stores (a bool, an integer, a text, or the themes as dictionaries of texts).
    static bool acceptsValue(const std::string& key, const PropertyValue& value);
};

}  // namespace cobblemere
