// Colours arbitrary text line by line as the SQL editor does: every line's spans cover it end to
// end without overlapping, and every state handed on is a known one.
#include "editor/SQLLineHighlighter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace cobblemere;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first byte picks the state the first line starts in, as a stored block state would.
    SQLLineState state = sqlLineStateFromInt(size ? data[0] % 8 - 1 : 0);
    std::vector<SQLHighlightSpan> spans;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        state = SQLLineHighlighter::highlightLine(line, state, spans);
        const int value = static_cast<int>(state);
        if (value < 0 || value > 5) std::abort();
        std::uint32_t at = 0;
        for (const auto& span : spans) {
            if (span.start != at || span.length == 0) std::abort();
            at += span.length;
        }
        if (at != line.size()) std::abort();
        start = end + 1;
    }
    return 0;
}
