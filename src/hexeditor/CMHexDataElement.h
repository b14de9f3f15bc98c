#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cobblemere {

// One byte of the hex editor as callers see it: the byte as loaded, the byte as the user set
// it, and the character of the byte shown. The byte model does not store these; it hands one
// out per item on request (CMHexByteModel::element).
struct CMHexDataElement {
    std::optional<std::uint8_t> originalValue;  // absent for an inserted byte
    std::optional<std::uint8_t> editedValue;    // absent while the loaded byte is unchanged
    std::string asciiCharacter;                 // UTF-8 text of the shown byte's Latin-1 character

    // editedValue when present, else originalValue (one of them is always present).
    std::uint8_t shownByte() const { return editedValue ? *editedValue : originalValue.value_or(0); }
    bool isEdited() const { return editedValue.has_value(); }
    bool operator==(const CMHexDataElement&) const = default;
};

// The character (U+0000 … U+00FF) whose scalar value is the byte, as UTF-8.
std::string hexCharacterForByte(std::uint8_t byte);
// The character the text column shows for the byte: its Latin-1 character, or "." for a
// control character (which would show nothing).
std::string hexShownCharacter(std::uint8_t byte);

}  // namespace cobblemere
