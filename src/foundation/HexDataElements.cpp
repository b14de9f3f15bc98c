/*
 * Encodes one byte as UTF-8 text: 0xE9 becomes the bytes C3 A9.
 */
#include "foundation/HexDataElements.h"

namespace cobblemere {

std::string latin1Character(std::uint8_t byte) {
    if (byte < 0x80) return std::string(1, static_cast<char>(byte));
    return {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
}

}  // namespace cobblemere
