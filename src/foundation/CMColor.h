#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cobblemere {

// A colour as plain red, green, blue and alpha components in the standard RGB space, each
// nominally 0...1. The UI turns it into its own colour type.
struct CMColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // From 8-bit components: n/255 each.
    static CMColor fromBytes(int red, int green, int blue, int alpha = 255);
    static CMColor genericRGBA(double red, double green, double blue, double alpha) {
        return {red, green, blue, alpha};
    }

    // Plain black, the colour of ordinary text.
    static CMColor textColor() { return {0, 0, 0, 1}; }
    // The colour of disabled item names (131, 131, 136).
    static CMColor disabledTextColor();

    // "r g b a": four decimals each, a point as separator, one blank between
    // ("1.0000 1.0000 1.0000 1.0000"), whatever the locale.
    std::string stringValue() const;

    // A colour from its text form. Nothing for absent text or fewer than four blank-separated
    // parts; parts after the fourth are ignored; a part that is not wholly a decimal number
    // (or not finite) counts as 0.
    static std::optional<CMColor> fromString(std::optional<std::string_view> text);

    friend bool operator==(const CMColor&, const CMColor&) = default;
};

// A decimal number read from the whole text (C locale, no blanks); nothing when the text is not
// one or is not finite.
std::optional<double> parseDecimalNumber(std::string_view text);

// The shortest decimal text that reads back as the same double, with at least one digit after
// the point where it is not written with an exponent ("18.0", "0.5", "1700000000.0").
std::string shortestDecimalText(double value);

}  // namespace cobblemere
