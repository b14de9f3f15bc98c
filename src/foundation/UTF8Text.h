#pragma once

#include <string>
#include <string_view>

namespace cobblemere {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool isValidUTF8(std::string_view bytes);

// The bytes with every ill-formed sequence replaced by U+FFFD (one per maximal invalid
// subpart, as ICU and most decoders do).
std::string utf8Repaired(std::string_view bytes);

}  // namespace cobblemere
