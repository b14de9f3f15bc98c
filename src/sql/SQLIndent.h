#pragma once

#include "sql/TokenType.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cobblemere {

struct SQLFormatOptions;

// The formatter's model of indentation: a stack of levels (the column a level's lines start
// at and the token that opened it) plus the settings that turn a width into white space.
class SQLIndent {
public:
    // Deepest column the model ever indents to, so that absurdly nested input cannot make
    // the output grow faster than the input.
    static constexpr int maxColumn = 160;

    struct Level {
        int indent = 0;
        std::optional<TokenType> origin;
    };

    explicit SQLIndent(const SQLFormatOptions& options);
    SQLIndent(int indentWidth, int tabWidth, bool preferTab);

    void push(int indent, std::optional<TokenType> origin);
    void pop();    // the base level stays
    void reset();  // back to the base level only
    const Level& currentLevel() const { return levels_.back(); }
    std::size_t depth() const { return levels_.size(); }

    int nextIndent(bool ifNested, bool plusOne) const;
    std::string nextIndentText(bool ifNested, bool plusOne) const;
    // Exactly `width` columns of white space: tabs first when tabs are preferred.
    std::string whitespace(int width) const;
    void appendWhitespace(std::string& out, int width) const;

    int indentWidth() const { return indentWidth_; }
    int tabWidth() const { return tabWidth_; }
    bool isPreferTab() const { return preferTab_; }

private:
    std::vector<Level> levels_;
    int indentWidth_;
    int tabWidth_;
    bool preferTab_;
};

// Width of the white space that starts the last line of `text` (a tab counts `tabWidth`).
int lastLineIndentWidth(std::string_view text, int tabWidth);
// Width of the whole last line of `text` (a tab counts `tabWidth`, any other character 1).
int lastLineWidth(std::string_view text, int tabWidth);
// Statement keywords that are written without indentation at any depth.
bool isStatementKeywordToken(TokenType type);

}  // namespace cobblemere
