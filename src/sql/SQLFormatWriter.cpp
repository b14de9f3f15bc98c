/*
 * Collects the formatted text and keeps the measurements of its last line up to date with each
 * append. Ready-made text goes in through append(), tokens through appendToken(), and both end in
 * track(), which measures the line. Before a token is glued to the previous one, both are scanned
 * again to see whether they would still be read as two.
 */
#include "sql/SQLFormatWriter.h"

#include "sql/SQLIndent.h"
#include "sql/SQLLexer.h"

namespace cobblemere {

namespace {

bool isWhitespaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Length of the line break that starts at text[i], or 0 when none does.
std::size_t lineBreakAt(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c == '\n' || c == '\v' || c == '\f') return 1;
    if (c == '\r') return (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    // U+0085 in UTF-8; the next test covers U+2028 and U+2029.
    if (c == 0xC2 && i + 1 < text.size() && byte(i + 1) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < text.size() && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9))
        return 3;
    return 0;
}

}  // namespace

SQLFormatWriter::SQLFormatWriter(int tabWidth) : tabWidth_(tabWidth) {}

void SQLFormatWriter::track(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = lineBreakAt(text, i)) {
            lineWidth_ = 0;
            lineIndent_ = 0;
            lineHasContent_ = false;
            i += length;
            continue;
        }
        const char c = text[i++];
        // Counts characters, not bytes: UTF-8 continuation bytes add nothing, so a two-byte letter
        // is 1 wide.
        const int width = c == '\t' ? tabWidth_ : ((static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1);
        lineWidth_ += width;
        if (!lineHasContent_) {
            if (c == ' ' || c == '\t')
                lineIndent_ += width;
            else
                lineHasContent_ = true;
        }
    }
}

void SQLFormatWriter::append(std::string_view text) {
    text_.append(text);
    track(text);
}

void SQLFormatWriter::appendWhitespace(const SQLIndent& indent, int width) {
    const std::size_t start = text_.size();
    indent.appendWhitespace(text_, width);
    track(std::string_view(text_).substr(start));
}

bool SQLFormatWriter::wouldMerge(std::string_view text) const {
    // Scan the last token (and the one glued before it), the new text and a blank, and see
    // whether the scanner still finds the same token boundaries.
    std::string window;
    if (lastTokenGlued_) window += tokenBefore_;
    window += lastToken_;
    window += text;
    window += ' ';
    const std::size_t lengths[3] = {lastTokenGlued_ ? tokenBefore_.size() : 0, lastToken_.size(), text.size()};
    const auto* bytes = reinterpret_cast<const unsigned char*>(window.data());
    std::size_t offset = 0;
    for (std::size_t expected : lengths) {
        if (expected == 0) continue;
        int type = 0;
        // For "-" followed by "-" the scanner finds the start of a comment instead of a one-byte
        // token. The length differs, so a blank is needed.
        if (sqlGetToken(bytes + offset, window.size() - offset, &type) != expected) return true;
        offset += expected;
    }
    return false;
}

void SQLFormatWriter::appendToken(std::string_view text) {
    if (text.empty()) return;
    // lastTokenEnd_ equals the size only while nothing stands after that token. Removing a
    // trailing blank can make the two equal again, and then the test for merging applies once
    // more.
    const bool adjacent = !text_.empty() && lastTokenEnd_ == text_.size() && !isWhitespaceByte(text_.back());
    bool glued = adjacent;
    if (adjacent && wouldMerge(text)) {
        append(" ");
        glued = false;
    }
    // Has to come before the assignment below, which overwrites lastToken_.
    if (glued) tokenBefore_ = std::move(lastToken_);
    lastToken_.assign(text);
    lastTokenGlued_ = glued;
    append(text);
    lastTokenEnd_ = text_.size();
}

bool SQLFormatWriter::endsWithLineBreak() const {
    const std::size_t size = text_.size();
    if (size == 0) return false;
    const char last = text_.back();
    if (last == '\n' || last == '\r' || last == '\v' || last == '\f') return true;
    // Catches the breaks encoded in several bytes, whose last byte alone proves nothing.
    return (size >= 2 && lineBreakAt(text_, size - 2) == 2) || (size >= 3 && lineBreakAt(text_, size - 3) == 3);
}

void SQLFormatWriter::removeTrailingBlank() {
    if (text_.empty() || text_.back() != ' ') return;
    text_.pop_back();
    lineWidth_ -= 1;
    // In a line without content the blank was counted as indentation too.
    if (!lineHasContent_) lineIndent_ -= 1;
}

}  // namespace cobblemere
