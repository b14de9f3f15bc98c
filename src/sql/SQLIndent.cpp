/*
 * Tracks how far SQL text is indented and measures lines already written. A stack of levels holds
 * start columns; the next indent is computed from the top level and can then be rendered as tabs
 * or spaces. The free functions work apart from that stack, scanning text backwards from its end
 * to the nearest line break, so their cost depends on the last line and not on the whole text.
 */
#include "sql/SQLIndent.h"

#include "sql/SQLFormatOptions.h"

#include <algorithm>

namespace cobblemere {

namespace {

// The lower bound of 1 also keeps tabWidth_ from being zero, as appendWhitespace divides by it.
int clampWidth(int width) { return std::clamp(width, 1, SQLFormatOptions::maxWidth); }

int clampColumn(int column) { return std::clamp(column, 0, SQLIndent::maxColumn); }

// Length of the line break that ends at text[end - 1], or 0 when none ends there.
// Line breaks: LF, VT, FF, CR, NEL (C2 85), LINE SEPARATOR (E2 80 A8), PARAGRAPH SEPARATOR (E2 80 A9).
std::size_t lineBreakEndingAt(std::string_view text, std::size_t end) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char last = byte(end - 1);
    if (last == '\n' || last == '\v' || last == '\f' || last == '\r') return 1;
    // The lead byte is checked too, because 85 also ends ordinary characters such as C3 85.
    if (last == 0x85 && end >= 2 && byte(end - 2) == 0xC2) return 2;
    if ((last == 0xA8 || last == 0xA9) && end >= 3 && byte(end - 2) == 0x80 && byte(end - 3) == 0xE2) return 3;
    return 0;
}

bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

SQLIndent::SQLIndent(const SQLFormatOptions& options)
    : SQLIndent(options.indentWidth, options.tabWidth, options.preferTabs) {}

// The stack starts with a base level at column 0 without an origin, so currentLevel() has an
// element to return.
SQLIndent::SQLIndent(int indentWidth, int tabWidth, bool preferTab)
    : levels_{Level{}}, indentWidth_(clampWidth(indentWidth)), tabWidth_(clampWidth(tabWidth)), preferTab_(preferTab) {}

void SQLIndent::push(int indent, std::optional<TokenType> origin) {
    levels_.push_back(Level{clampColumn(indent), origin});
}

void SQLIndent::pop() {
    if (levels_.size() > 1) levels_.pop_back();
}

void SQLIndent::reset() { levels_.resize(1); }

// ifNested adds a step only when the current level is off column 0. With indentWidth_ 4 and both
// flags set, level 4 gives 12 but level 0 gives 4.
int SQLIndent::nextIndent(bool ifNested, bool plusOne) const {
    int indent = currentLevel().indent;
    if (ifNested && indent != 0) indent += indentWidth_;
    if (plusOne) indent += indentWidth_;
    return clampColumn(indent);
}

std::string SQLIndent::nextIndentText(bool ifNested, bool plusOne) const {
    return whitespace(nextIndent(ifNested, plusOne));
}

std::string SQLIndent::whitespace(int width) const {
    std::string text;
    appendWhitespace(text, width);
    return text;
}

void SQLIndent::appendWhitespace(std::string& out, int width) const {
    if (width <= 0) return;
    if (preferTab_) {
        // Width 10 with tabWidth_ 4 gives two tabs and two spaces.
        out.append(static_cast<std::size_t>(width / tabWidth_), '\t');
        out.append(static_cast<std::size_t>(width % tabWidth_), ' ');
    } else {
        out.append(static_cast<std::size_t>(width), ' ');
    }
}

// Going backwards, any other character resets the count, so only the leading white space remains
// at the end. With tabWidth 4, a last line of tab, space, "x", space counts 1, 0, 1, 5. Text that
// ends in a line break gives 0.
int lastLineIndentWidth(std::string_view text, int tabWidth) {
    int count = 0;
    std::size_t end = text.size();
    while (end > 0 && lineBreakEndingAt(text, end) == 0) {
        const char c = text[end - 1];
        if (c == ' ')
            count += 1;
        else if (c == '\t')
            count += tabWidth;
        else
            count = 0;
        --end;
    }
    return count;
}

int lastLineWidth(std::string_view text, int tabWidth) {
    int width = 0;
    std::size_t end = text.size();
    while (end > 0 && lineBreakEndingAt(text, end) == 0) {
        const auto c = static_cast<unsigned char>(text[end - 1]);
        if (c == '\t')
            width += tabWidth;
        else if (!isContinuationByte(c))
            width += 1;  // one per character, not per UTF-8 byte
        --end;
    }
    return width;
}

bool isStatementKeywordToken(TokenType type) {
    switch (type) {
    case TokenType::TK_EXPLAIN:
    case TokenType::TK_BEGIN:
    case TokenType::TK_COMMIT:
    case TokenType::TK_ROLLBACK:
    case TokenType::TK_CREATE:
    case TokenType::TK_ANALYZE:
    case TokenType::TK_ATTACH:
    case TokenType::TK_DETACH:
    case TokenType::TK_PRAGMA:
    case TokenType::TK_REPLACE:
    case TokenType::TK_VACUUM:
    case TokenType::TK_REINDEX:
    case TokenType::TK_INSERT:
    case TokenType::TK_DELETE:
    case TokenType::TK_UPDATE:
    case TokenType::TK_SET:
    case TokenType::TK_DROP:
    case TokenType::TK_ALTER:
        return true;
    default:
        return false;
    }
}

}  // namespace cobblemere
