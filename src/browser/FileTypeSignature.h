#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cobblemere {

// A magic header by which raw bytes are given a file extension. Only the byte ranges listed are
// compared; without ranges the whole header is.
struct FileTypeSignature {
    using Range = std::pair<std::size_t, std::size_t>;  // half-open [first, second)

    FileTypeSignature(std::string magicHeader, std::string fileExtension, std::vector<Range> ranges = {});

    std::string magicHeader;
    std::string fileExtension;
    std::vector<Range> ranges;

    bool matches(std::string_view bytes) const;

    // The shared table, in match order.
    static const std::vector<FileTypeSignature>& all();
    // The extension of the first matching signature; "" when none matches.
    static std::string fileExtensionOf(std::string_view bytes);
};

// The extension a text preview is written with: "plist" for an XML property list, "xml" for
// other XML, "html" for an HTML document, else "txt".
std::string sniffTextFileExtension(std::string_view text);

// Extensions whose previews may be handed to an outside viewer: common images, PDF, plain
// text, CSV, audio and video. Everything else stays inside the application.
bool isInertPreviewExtension(std::string_view extension);

}  // namespace cobblemere
