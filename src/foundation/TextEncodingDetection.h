#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cobblemere {

// Text whose encoding was found out, as UTF-8, and how it was found.
struct DecodedText {
    std::string text;
    // "UTF-8", or the encoding the bytes were decoded from (ICU's name: "Shift_JIS",
    // "ISO-8859-2", "UTF-16LE" ...).
    std::string encoding;
    // The encoding was guessed from the bytes' statistics, not known from a byte-order mark, a
    // UTF-16 pattern or valid UTF-8.
    bool guessed = false;
    // A guess the user should check: the detector was not confident, or other encodings read
    // the bytes as other texts almost as well (then named in `alternatives`, best first, at
    // most three).
    bool weak = false;
    std::vector<std::string> alternatives;
};

// The text of a file whose encoding is unknown: UTF-16 without a byte-order mark when its
// beginning reads as such (utf16WithoutByteOrderMark); the bytes themselves when they are valid
// UTF-8; UTF-16 when bytes not UTF-8 read as UTF-16 text with line ends; otherwise the reading
// that looks most like text among the encodings ICU's charset detector names (UTF-16 only when
// it is sure) and the common 8-bit and East Asian encodings (fewest symbols and control
// characters among letters, fewest words mixing scripts, then the detector's confidence). No
// value when no encoding decodes the bytes.
std::optional<DecodedText> decodeDetectingEncodingWithName(std::string_view bytes);

// decodeDetectingEncodingWithName's text.
std::optional<std::string> decodeDetectingEncoding(std::string_view bytes);

// "UTF-16LE" or "UTF-16BE" when the bytes (a file's beginning, an even count of at least four)
// are UTF-16 text without a byte-order mark: as ASCII and Latin-1 text makes it (every second
// byte NUL and none of the others), or text with line ends in which every unit is a character
// of text (no control but tab, line feed and carriage return, nothing unassigned, no unpaired
// surrogate but one cut at the end) and at least one byte in eight a control byte (as text in
// Greek, Cyrillic, Hebrew or Arabic makes it); else null.
const char* utf16WithoutByteOrderMark(std::string_view bytes);

}  // namespace cobblemere
