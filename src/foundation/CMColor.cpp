/*
 * Converts colours and numbers to text and back. It uses to_chars and from_chars, which ignore the
 * locale, so the decimal separator is a point everywhere. A colour is written as four numbers
 * separated by single blanks, which fromString() splits and reads with parseDecimalNumber().
 */
#include "foundation/CMColor.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace cobblemere {

CMColor CMColor::fromBytes(int red, int green, int blue, int alpha) {
    // Maps 0 to 255 onto 0 to 1, so 51 becomes 0.2. Values outside that range are not limited.
    return {red / 255.0, green / 255.0, blue / 255.0, alpha / 255.0};
}

CMColor CMColor::disabledTextColor() {
    static const CMColor color = fromBytes(131, 131, 136);
    return color;
}

namespace {

void appendFixed4(std::string& out, double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    // Fixed notation writes out every digit, so a value such as 1e100 does not fit the buffer and
    // is written as zero.
    if (error != std::errc()) {
        out += "0.0000";
        return;
    }
    out.append(buffer, end);
}

}  // namespace

std::string CMColor::stringValue() const {
    std::string text;
    const double parts[] = {red, green, blue, alpha};
    for (std::size_t i = 0; i < 4; ++i) {
        if (i) text += ' ';
        appendFixed4(text, std::isfinite(parts[i]) ? parts[i] : 0.0);
    }
    return text;
}

std::optional<double> parseDecimalNumber(std::string_view text) {
    // from_chars accepts no leading plus, so one is removed here. "+-5" and "++5" keep theirs and
    // are rejected below.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The whole text has to be used up, so "1.5x" is refused, and so are "inf" and "nan".
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<CMColor> CMColor::fromString(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    // Split at every single blank, so two blanks in a row make an empty part.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = text->find(' ', start);
        parts.push_back(text->substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
        if (blank == std::string_view::npos) break;
        start = blank + 1;
    }
    // Parts after the fourth are ignored. A part that is no number counts as 0: "1 0", two blanks
    // and "1" give the parts 1, 0, empty and 1, so blue becomes 0.
    if (parts.size() < 4) return std::nullopt;
    double values[4];
    for (std::size_t i = 0; i < 4; ++i) values[i] = parseDecimalNumber(parts[i]).value_or(0);
    return CMColor{values[0], values[1], values[2], values[3]};
}

std::string shortestDecimalText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Plain notation in the usual range, an exponent for very large or very small numbers.
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    // Without a precision, to_chars writes the fewest digits that read back as the same double.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    if (error != std::errc()) return "0.0";
    std::string text(buffer, end);
    // Keeps a whole number recognisable as a decimal, so 3 becomes "3.0". Exponent forms such as
    // "1e-05" stay as they are.
    if (plain && text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace cobblemere
