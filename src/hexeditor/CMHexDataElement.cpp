#include "hexeditor/CMHexDataElement.h"

namespace cobblemere {

std::string hexCharacterForByte(std::uint8_t byte) {
    if (byte < 0x80) return std::string(1, static_cast<char>(byte));
    std::string s;
    s += static_cast<char>(0xC0 | (byte >> 6));
    s += static_cast<char>(0x80 | (byte & 0x3F));
    return s;
}

void CMHexDataElement::updateAsciiCharacter() { asciiCharacter = hexCharacterForByte(shownByte()); }

void CMHexDataElement::setByte(std::uint8_t byte) {
    if (originalValue && *originalValue == byte) editedValue.reset();
    else editedValue = byte;
    updateAsciiCharacter();
}

CMHexDataElement CMHexDataElement::loaded(std::uint8_t byte) {
    return CMHexDataElement{byte, std::nullopt, hexCharacterForByte(byte)};
}

CMHexDataElement CMHexDataElement::inserted(std::uint8_t byte) {
    return CMHexDataElement{std::nullopt, byte, hexCharacterForByte(byte)};
}

std::vector<CMHexDataElement> loadedHexDataElements(std::span<const std::uint8_t> bytes) {
    std::vector<CMHexDataElement> out;
    out.reserve(bytes.size());
    for (auto b : bytes) out.push_back(CMHexDataElement::loaded(b));
    return out;
}

std::vector<CMHexDataElement> insertedHexDataElements(std::span<const std::uint8_t> bytes) {
    std::vector<CMHexDataElement> out;
    out.reserve(bytes.size());
    for (auto b : bytes) out.push_back(CMHexDataElement::inserted(b));
    return out;
}

std::vector<std::uint8_t> gatherHexDataElements(std::span<const CMHexDataElement> elements) {
    std::vector<std::uint8_t> out;
    out.reserve(elements.size());
    for (const auto& e : elements) out.push_back(e.shownByte());
    return out;
}

}  // namespace cobblemere
