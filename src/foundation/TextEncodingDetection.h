#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cobblemere {

// The text of a file whose encoding is unknown, as UTF-8: the bytes themselves when they are
// valid UTF-8; otherwise decoded from the encoding ICU's charset detector names (Windows-1252
// when the detector names none). No value when decoding fails.
std::optional<std::string> decodeDetectingEncoding(std::string_view bytes);

}  // namespace cobblemere
