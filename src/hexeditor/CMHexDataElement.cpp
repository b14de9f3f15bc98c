/*
 * Turns one byte into UTF-8 text, raw or with control characters replaced by a dot for display.
 */
#include "hexeditor/CMHexDataElement.h"

namespace cobblemere {

std::string hexCharacterForByte(std::uint8_t byte) {
    if (byte < 0x80) return std::string(1, static_cast<char>(byte));
    // 0xE9 becomes 0xC3 0xA9.
    return {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
}

std::string hexShownCharacter(std::uint8_t byte) {
    if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) return ".";
    return hexCharacterForByte(byte);
}

}  // namespace cobblemere
