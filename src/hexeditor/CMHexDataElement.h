#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cobblemere {

// One byte of the hex editor: the byte as loaded, the byte as the user set it, and the
// character of the byte shown.
struct CMHexDataElement {
    std::optional<std::uint8_t> originalValue;  // absent for an inserted byte
    std::optional<std::uint8_t> editedValue;    // absent while the loaded byte is unchanged
    std::string asciiCharacter;                 // UTF-8 text of the shown byte's Latin-1 character

    // editedValue when present, else originalValue (one of them is always present).
    std::uint8_t shownByte() const { return editedValue ? *editedValue : originalValue.value_or(0); }
    bool isEdited() const { return editedValue.has_value(); }
    void updateAsciiCharacter();
    // Sets the shown byte; writing the loaded value back removes the edit.
    void setByte(std::uint8_t byte);

    static CMHexDataElement loaded(std::uint8_t byte);
    static CMHexDataElement inserted(std::uint8_t byte);
    bool operator==(const CMHexDataElement&) const = default;
};

// The character (U+0000 … U+00FF) whose scalar value is the byte, as UTF-8.
std::string hexCharacterForByte(std::uint8_t byte);

// Loaded bytes: originalValue = the byte, no edit.
std::vector<CMHexDataElement> loadedHexDataElements(std::span<const std::uint8_t> bytes);
// New bytes (typed or pasted): no originalValue, editedValue = the byte.
std::vector<CMHexDataElement> insertedHexDataElements(std::span<const std::uint8_t> bytes);
// The shown bytes of the elements, in order.
std::vector<std::uint8_t> gatherHexDataElements(std::span<const CMHexDataElement> elements);

}  // namespace cobblemere
