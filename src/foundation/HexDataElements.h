#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cobblemere {

// The character whose Unicode scalar value is the byte (U+0000 … U+00FF: ASCII, then
// Latin-1), as UTF-8. Control characters are kept as they are.
std::string latin1Character(std::uint8_t byte);

// What the hex editor's per-byte element offers; the hex editor owns the element type.
template <typename Element>
concept HexDataElementFields = std::default_initializable<Element> && requires(Element element) {
    element.originalValue = std::optional<std::uint8_t>{};
    element.editedValue = std::optional<std::uint8_t>{};
    element.asciiCharacter = std::string{};
};

// One element per byte, in order: originalValue = the byte, no editedValue, asciiCharacter =
// the byte's Latin-1 character.
template <HexDataElementFields Element>
std::vector<Element> hexDataElements(std::span<const std::uint8_t> bytes) {
    std::vector<Element> elements;
    elements.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) {
        Element element{};
        element.originalValue = byte;
        element.editedValue = std::nullopt;
        element.asciiCharacter = latin1Character(byte);
        elements.push_back(std::move(element));
    }
    return elements;
}

}  // namespace cobblemere
