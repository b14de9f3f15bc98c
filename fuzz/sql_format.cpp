// Formats arbitrary bytes with options taken from the first byte, and checks that the output
// scans into the same tokens as the input and that formatting it again changes nothing.
#include "sql/SQLFormatter.h"
#include "sql/SQLLexer.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Scanned {
    std::vector<std::string> tokens;   // keywords folded to lower case
    std::vector<std::string> comments;
};

Scanned scan(const std::string& text)
{
    Scanned scanned;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t offset = 0; offset < text.size();) {
        int type = 0;
        const std::size_t length = cobblemere::sqlGetToken(bytes + offset, text.size() - offset, &type);
        if (length == 0)
            std::abort();
        std::string piece = text.substr(offset, length);
        if (type == 187) {
            scanned.comments.push_back(piece);
        } else if (type != 183 && piece != "\v") { // a vertical tab is white space to the formatter
            if (cobblemere::sqlIsKeyword(bytes + offset, static_cast<int>(length)))
                for (char& c : piece)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            scanned.tokens.push_back(std::to_string(type) + ":" + piece);
        }
        offset += length;
    }
    return scanned;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    cobblemere::SQLFormatOptions options;
    options.keywordStyle = static_cast<cobblemere::SQLKeywordStyle>(flags % 3);
    options.commaStyle = (flags & 4) ? cobblemere::SQLCommaStyle::trailing : cobblemere::SQLCommaStyle::leading;
    options.preferTabs = (flags & 8) != 0;
    options.semicolonInASeparateLine = (flags & 16) != 0;
    options.indentWidth = 1 + (flags >> 5);
    options.tabWidth = 1 + ((flags >> 3) & 3);

    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string once = cobblemere::formatSQL(input, options);
    const Scanned in = scan(input);
    const Scanned out = scan(once);
    if (in.tokens != out.tokens || in.comments != out.comments)
        std::abort();
    if (cobblemere::formatSQL(once, options) != once)
        std::abort();
    return 0;
}
