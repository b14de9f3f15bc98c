#pragma once

#include <string>
#include <string_view>

namespace cobblemere {

class SQLIndent;

// The formatter's output text. It keeps the width and the indentation of the last line as
// it goes, so that asking for them costs nothing, and it never writes two tokens so close
// that they would read back as different tokens (1 . 5 must not become the number 1.5).
class SQLFormatWriter {
public:
    explicit SQLFormatWriter(int tabWidth);

    // Appends white space or line breaks.
    void append(std::string_view text);
    void appendWhitespace(const SQLIndent& indent, int width);
    // Appends one token's text, putting a blank before it when it would otherwise merge with
    // the token written just before.
    void appendToken(std::string_view text);

    void reserve(std::size_t bytes) { text_.reserve(bytes); }
    bool empty() const { return text_.empty(); }
    // Last byte, or 0 when empty; `back(1)` the byte before it.
    char back(std::size_t fromEnd = 0) const {
        return fromEnd < text_.size() ? text_[text_.size() - 1 - fromEnd] : '\0';
    }
    bool endsWithLineBreak() const;
    // Removes the last byte when it is a blank.
    void removeTrailingBlank();

    int lastLineWidth() const { return lineWidth_; }
    int lastLineIndentWidth() const { return lineIndent_; }

    const std::string& text() const { return text_; }
    std::string take() { return std::move(text_); }

private:
    void track(std::string_view text);
    bool wouldMerge(std::string_view text) const;

    std::string text_;
    int tabWidth_;
    int lineWidth_ = 0;
    int lineIndent_ = 0;
    bool lineHasContent_ = false;
    // The last token written and the one before it, while they stand without white space
    // between them and what follows.
    std::string lastToken_;
    std::string tokenBefore_;
    bool lastTokenGlued_ = false;
    std::size_t lastTokenEnd_ = std::string::npos;
};

}  // namespace cobblemere
