#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "editor/CMTokenSource.h"

namespace cobblemere {

// The indentation of the line that Return starts in the SQL editor, read from the tokens the
// colouring left (positions are UTF-8 byte offsets; widths are columns, a tab counting the tab
// width and any other character one).
class CMInsertNewLineWithIndent {
public:
    CMInsertNewLineWithIndent(const CMTokenSource& source, int indentStep, int tabWidth)
        : source_(source), indentStep_(indentStep), tabWidth_(tabWidth) {}
    // Step and tab width from the format-query and text-editing preferences.
    explicit CMInsertNewLineWithIndent(const CMTokenSource& source);

    // Width for the line a Return at the selection (start, length) begins.
    int newLineIndentWidth(std::size_t selectionStart, std::size_t selectionLength) const;

    // The innermost "(", CASE, SELECT, SET or RETURNING before `caret` that is still open there,
    // within the current statement. When the token after the caret is ")" or END, the opener it
    // closes.
    std::optional<CMPositionedToken> enclosingBlockOpener(const std::optional<CMPositionedToken>& tokenAfterCaret,
                                                          std::size_t caret) const;

    // The text of the position's line before it, led by the previous line's break (none on the
    // first line).
    std::string linePrefixBefore(std::size_t position) const;

private:
    std::optional<CMPositionedToken> lastSignificantTokenBefore(std::size_t position) const;

    const CMTokenSource& source_;
    int indentStep_;
    int tabWidth_;
};

}  // namespace cobblemere
