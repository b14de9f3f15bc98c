#pragma once

#include <string>

#include "platform/PropertyValue.h"

namespace cobblemere {

// The keys that travel through the cloud mirror: those of the preference holders that are not
// local-only, each with the kind of value its holder stores. Every holder declares itself here
// when it is made, so the list follows the holders; nothing else in a mirror file is ever taken
// into the local store.
struct MirroredPreferences {
    // Whether the key is one of the mirrored preferences.
    static bool isMirroredKey(const std::string& key);
    // Whether the value may be taken for the key: a mirrored key and a value of the kind its
    // holder stores (a bool, an integer, a text, or the themes as dictionaries of texts).
    static bool acceptsValue(const std::string& key, const PropertyValue& value);

    // Called by every holder as it is made. A key any holder keeps local-only is never mirrored.
    using ValueTest = bool (*)(const PropertyValue&);
    static void declareHolder(const std::string& key, bool isLocalOnly, ValueTest acceptsValue);
};

}  // namespace cobblemere
