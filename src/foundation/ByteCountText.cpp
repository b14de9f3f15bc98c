/*
 * Writes byte counts and dates as short text for display.
 */
#include "foundation/ByteCountText.h"

#include <cstdio>

namespace cobblemere {

std::string byteCountText(std::uint64_t byteCount, ByteCountStyle style) {
    if (byteCount == 0) return "Zero KB";
    if (byteCount == 1) return "1 byte";
    const double base = style == ByteCountStyle::file ? 1000.0 : 1024.0;
    if (static_cast<double>(byteCount) < base) return std::to_string(byteCount) + " bytes";
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double size = static_cast<double>(byteCount) / base;
    int unit = 0;
    // In file style 1,234,567,890 bytes start as 1,234,567.89 KB, and two more divisions give
    // "1.23 GB". The limit of 5 stops at EB, the last entry in units.
    while (size >= base && unit < 5) {
        size /= base;
        ++unit;
    }
    const int decimals = unit == 0 ? 0 : (unit == 1 ? 1 : 2);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, size);
    std::string number(buffer);
    // Zeros are trimmed only behind a decimal point; without this test "500" would shrink to "5".
    if (style == ByteCountStyle::memory && number.find('.') != std::string::npos) {
        while (number.back() == '0') number.pop_back();
        if (number.back() == '.') number.pop_back();
    }
    return number + " " + units[unit];
}

std::string shortDateText(std::time_t time) {
    std::tm local{};
    if (!localtime_r(&time, &local)) return {};
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%x", &local);
    return std::string(text, length);
}

}  // namespace cobblemere
