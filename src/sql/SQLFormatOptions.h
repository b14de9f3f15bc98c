#pragma once

namespace cobblemere {

// How the formatter writes keywords.
enum class SQLKeywordStyle { upperCase, lowerCase, original };

// Where the comma of a multi-line list goes.
enum class SQLCommaStyle { leading, trailing };

// Everything the formatter and the indentation model read, as plain values. Widths are
// clamped to [1, maxWidth] by `bounded()`; the formatter always works on a bounded copy.
struct SQLFormatOptions {
    static constexpr int maxWidth = 32;

    SQLKeywordStyle keywordStyle = SQLKeywordStyle::upperCase;
    bool semicolonInASeparateLine = false;
    SQLCommaStyle commaStyle = SQLCommaStyle::leading;
    int indentWidth = 4;
    int tabWidth = 4;
    bool preferTabs = false;

    SQLFormatOptions bounded() const;
};

}  // namespace cobblemere
