// Decodes arbitrary bytes whose encoding is unknown: valid UTF-8 comes back unchanged (unless
// it reads as UTF-16 without a byte-order mark, as ASCII or Cyrillic text in UTF-16 does), and
// any decoded text is valid UTF-8.
#include "foundation/TextEncodingDetection.h"
#include "foundation/UTF8Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace cobblemere;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto text = decodeDetectingEncoding(bytes);
    if (text && !isValidUTF8(*text)) std::abort();
    if (isValidUTF8(bytes) && !utf16WithoutByteOrderMark(bytes) && (!text || *text != bytes)) std::abort();
    return 0;
}
