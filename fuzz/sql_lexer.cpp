// Scans arbitrary bytes with every entry of the SQL scanner: tokens must always make progress,
// stay inside the input and join back to it; dequoting must stay inside its buffer.
#include "sql/SQLLexer.h"
#include "sql/SQLiteTokenizer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace cobblemere;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Length-bounded scanning over a buffer of exactly `size` bytes.
    auto exact = std::make_unique<unsigned char[]>(size ? size : 1);
    if (size) std::memcpy(exact.get(), data, size);
    for (std::size_t i = 0; i < size;) {
        int code = 0;
        const std::size_t length = sqlGetToken(exact.get() + i, size - i, &code);
        if (length == 0 || length > size - i || code < 1 || code > 188) std::abort();
        i += length;
    }

    // NUL-terminated scanning stops at the first NUL and never passes it.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto* z = reinterpret_cast<const unsigned char*>(text.c_str());
    const std::size_t end = std::strlen(text.c_str());
    for (std::size_t i = 0; i < end;) {
        int code = 0;
        const int length = sqlGetToken(z + i, &code);
        if (length <= 0 || static_cast<std::size_t>(length) > end - i) std::abort();
        i += static_cast<std::size_t>(length);
    }

    std::string joined;
    for (const auto& token : SQLiteTokenizer::tokensFrom(text, true)) {
        (void)token->isKeyword();
        joined += token->token;
    }
    if (joined != text) std::abort();

    (void)sqlIdentifierNeedsQuoting(std::string_view(text));
    (void)sqlIdentifierNeedsQuoting(text.c_str());
    const std::string dequoted = dequoteSQLText(text);
    if (dequoted.size() > text.size() * 3) std::abort();  // at most one U+FFFD per byte
    std::string buffer = text;
    sqlDequoteInPlace(buffer.data());
    return 0;
}
