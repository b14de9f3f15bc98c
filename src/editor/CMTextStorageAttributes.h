#pragma once

#include <cstdint>
#include <string_view>

#include "sql/SQLiteToken.h"

namespace cobblemere {

// The colour class of a token. The engine produces classes only; the UI maps each class to the
// colour of the current editor theme.
enum class CMTokenClass : std::uint8_t { unknown, number, comment, string, keyword };

// A token's class, tested in this order: number, comment, string (a literal or a double-quoted
// name), keyword (any letter case), anything else.
CMTokenClass tokenClassOf(const SQLiteToken& token);
CMTokenClass tokenClassOf(TokenType type, std::string_view text);

// Names under which the editor publishes a character's token class and token.
struct CMTextStorageTokenSummaryAttribute {
    static constexpr std::string_view attributeName() { return "CMTextStorageTokenTypeAttributeName"; }
    static constexpr std::string_view number() { return "Number"; }
    static constexpr std::string_view comment() { return "Comment"; }
    static constexpr std::string_view keyword() { return "Keyword"; }
    static constexpr std::string_view string() { return "String"; }
    static constexpr std::string_view unknown() { return "Unknown"; }
    // The published value of a class ("Number", "Comment" …).
    static std::string_view value(CMTokenClass tokenClass);
};

struct CMTextStorageTokenAttribute {
    static constexpr std::string_view attributeName() { return "CMTextStorageTokenAttributeName"; }
};

// Reserved for block marks; nothing sets or reads them.
struct CMTextStorageBlockAttribute {
    static constexpr std::string_view attributeName() { return "CMTextStorageBlockAttributeName"; }
    static constexpr std::string_view blockBegin() { return "BlockBegin"; }
    static constexpr std::string_view blockEnd() { return "BlockEnd"; }
};

}  // namespace cobblemere
