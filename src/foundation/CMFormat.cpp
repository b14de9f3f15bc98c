/*
 * Flattens UTF-8 text to a single line, working on bytes without decoding code points. Two
 * recognisers report how many bytes a line break or a blank takes at a position, 0 meaning no
 * match. The public function replaces the breaks first and trims afterwards, so breaks at either
 * end disappear too.
 */
#include "foundation/CMFormat.h"

namespace cobblemere {

namespace {

// Length of the line break that starts at i, or 0.
std::size_t lineBreakLength(std::string_view t, std::size_t i) {
    // Plain char may be signed; without the cast, bytes above 0x7F could turn negative and never
    // equal 0xC2 or 0xE2.
    const unsigned char c = static_cast<unsigned char>(t[i]);
    // Tested before the range below, which also contains CR, so that "a\r\nb" gives "a b" with one
    // blank.
    if (c == '\r') return (i + 1 < t.size() && t[i + 1] == '\n') ? 2 : 1;
    if (c >= 0x0A && c <= 0x0D) return 1;
    if (c == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x80) {
        const unsigned char d = static_cast<unsigned char>(t[i + 2]);
        if (d == 0xA8 || d == 0xA9) return 3;
    }
    return 0;
}

// Length of a tab or space separator (Unicode category Zs) that starts at i, or 0.
std::size_t blankLengthAt(std::string_view t, std::size_t i) {
    // Reads past the end give 0, which matches no byte tested here, so a sequence cut off at the
    // end is no blank.
    auto byte = [&](std::size_t k) { return k < t.size() ? static_cast<unsigned char>(t[k]) : 0u; };
    const unsigned c = byte(i);
    if (c == ' ' || c == '\t') return 1;
    if (c == 0xC2 && byte(i + 1) == 0xA0) return 2;                         // U+00A0
    if (c == 0xE1 && byte(i + 1) == 0x9A && byte(i + 2) == 0x80) return 3;  // U+1680
    if (c == 0xE2 && byte(i + 1) == 0x80) {
        const unsigned d = byte(i + 2);
        if ((d >= 0x80 && d <= 0x8A) || d == 0xAF) return 3;  // U+2000–U+200A, U+202F
    }
    if (c == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80) return 3;  // U+3000
    return 0;
}

// Length of the blank that ends just before `end`, or 0.
std::size_t blankLengthBefore(std::string_view t, std::size_t end) {
    // A match must end exactly at end: for C2 A0, length 1 sees A0 and fails, then length 2
    // matches.
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        if (blankLengthAt(t, end - length) == length) return length;
    }
    return 0;
}

}  // namespace

std::string CMFormat::oneLineText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = lineBreakLength(text, i)) {
            out += ' ';
            i += length;
        } else {
            out += text[i++];
        }
    }
    std::size_t begin = 0;
    while (const std::size_t length = begin < out.size() ? blankLengthAt(out, begin) : 0) begin += length;
    std::size_t end = out.size();
    // Stopping at begin makes text of nothing but blanks come out empty.
    while (end > begin) {
        const std::size_t length = blankLengthBefore(out, end);
        if (!length) break;
        end -= length;
    }
    return out.substr(begin, end - begin);
}

}  // namespace cobblemere
