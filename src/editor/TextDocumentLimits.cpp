/*
 * Picks the size limit for a file from its extension and words the refusal of a file above it.
 * tooLargeMessage gets its two figures from sizeAndLimitTexts, which adds decimals until a size
 * and a limit that differ also read differently.
 */
#include "editor/TextDocumentLimits.h"

#include <cstdio>

#include "foundation/ByteCountText.h"
#include "foundation/CobblemereConstants.h"
#include "platform/LocalizedString.h"
#include "platform/TypeRegistry.h"

namespace cobblemere {

std::uintmax_t TextDocumentLimits::maximumFileSize(const std::filesystem::path& url) {
    auto extension = url.extension().string();
    if (extension.empty()) return maximumTextFileSize;
    const auto& types = TypeRegistry::shared();
    // The extension comes with its dot, which substr(1) drops. An extension without a known type
    // falls through to the text limit.
    const auto type = types.preferredIdentifierForExtension(extension.substr(1));
    const bool filter =
        type && type == types.preferredIdentifierForExtension(CobblemereConstants::filterFileExtensions().front());
    return filter ? maximumFilterFileSize : maximumTextFileSize;
}

std::pair<std::string, std::string> TextDocumentLimits::sizeAndLimitTexts(std::uintmax_t size, std::uintmax_t limit) {
    std::string sizeText = byteCountText(size, ByteCountStyle::file);
    std::string limitText = byteCountText(limit, ByteCountStyle::file);
    if (sizeText != limitText || size == limit) return {sizeText, limitText};
    // The same figure for two sizes: both in the unit it names, with more decimals until they
    // differ (at most every byte's digit).
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    // The limit picks the unit for both figures: 8388608 is divided by 1000 twice, giving 8.388608
    // and MB.
    int unit = 0;
    double divisor = 1000.0;
    while (static_cast<double>(limit) / divisor >= 1000.0 && unit < 5) {
        divisor *= 1000.0;
        ++unit;
    }
    // Three decimals per step of 1000 reach single bytes: 8388609 and 8388608 both read 8.4 MB at
    // first and part at the sixth decimal.
    for (int decimals = 1; decimals <= 3 * (unit + 1); ++decimals) {
        char a[64], b[64];
        std::snprintf(a, sizeof a, "%.*f %s", decimals, static_cast<double>(size) / divisor, units[unit]);
        std::snprintf(b, sizeof b, "%.*f %s", decimals, static_cast<double>(limit) / divisor, units[unit]);
        if (std::string(a) != b) return {a, b};
    }
    // Reached when a double cannot hold the difference, as for some neighbouring sizes above 2^53;
    // the integers are then printed in full.
    return {std::to_string(size) + " bytes", std::to_string(limit) + " bytes"};
}

std::string TextDocumentLimits::tooLargeMessage(const std::filesystem::path& url, std::uintmax_t size,
                                                std::uintmax_t limit) {
    const auto [sizeText, limitText] = sizeAndLimitTexts(size, limit);
    return localizedFormat("The file “%@” is too large to open as text (%@; at most %@).",
                           {url.filename().string(), sizeText, limitText});
}

}  // namespace cobblemere
