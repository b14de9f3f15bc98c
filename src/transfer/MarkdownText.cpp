/*
 * Builds a padded Markdown table by going over the same selected rows twice: the first pass
 * measures each cell as it will look once escaped and keeps the widest per column, the second
 * measures it again and writes it with padding. Both passes have to read and escape a cell alike,
 * because the padding is the difference of their widths. The character counter and the text
 * buffers are reused from cell to cell, so a cell's text has to be used before the next one is
 * read.
 */
#include "transfer/MarkdownText.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>

namespace cobblemere {

namespace {

// Counts user-perceived characters (grapheme clusters), so that "é" written as e and a
// combining accent, or an emoji with modifiers, pads like one letter.
class CharacterCounter {
public:
    std::size_t count(std::string_view text) {
        bool ascii = true;
        for (char c : text)
            if (static_cast<unsigned char>(c) >= 0x80) {
                ascii = false;
                break;
            }
        if (ascii) return text.size();
        // The flag is set before the attempt, so a failed open is not retried: later non-ASCII
        // texts are then counted by code points.
        if (!opened_) {  // at the first text that needs it: ASCII alone never loads the rules
            opened_ = true;
            UErrorCode status = U_ZERO_ERROR;
            iterator_.reset(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
            if (U_FAILURE(status)) iterator_.reset();
        }
        // ICU reports boundaries as 32-bit positions, so a longer text cannot be walked by the
        // iterator.
        if (!iterator_ || text.size() > static_cast<std::size_t>(INT32_MAX)) return codePoints(text);
        UErrorCode status = U_ZERO_ERROR;
        UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        if (U_FAILURE(status)) return codePoints(text);
        ubrk_setUText(iterator_.get(), utext, &status);
        // Each step lands on the end of one cluster, so the steps before UBRK_DONE are the count:
        // e, a combining accent and x give two.
        std::size_t n = 0;
        if (U_SUCCESS(status))
            while (ubrk_next(iterator_.get()) != UBRK_DONE) ++n;
        else
            n = codePoints(text);
        // A fresh status, since ICU calls do nothing when handed one that already holds a failure.
        UErrorCode cleared = U_ZERO_ERROR;
        ubrk_setText(iterator_.get(), u"", 0, &cleared);  // drop the reference to `text`
        utext_close(utext);
        return n;
    }

private:
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): C3 A9 gives 1, but e with
    // a combining accent (65 CC 81) gives 2.
    static std::size_t codePoints(std::string_view text) {
        std::size_t n = 0;
        for (char c : text)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
        return n;
    }

    struct Closer {
        void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
    };
    std::unique_ptr<UBreakIterator, Closer> iterator_;
    bool opened_ = false;
};

// Has to name each character that appendEscaped rewrites, as text without them is measured and
// written raw.
bool needsEscaping(std::string_view text) { return text.find_first_of("|\r\n") != std::string_view::npos; }

// The cell as it stands in the table: "|" escaped, each line break (CR LF, LF or CR) as "<br>".
void appendEscaped(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '|') {
            out.append("\\|");
        } else if (c == '\n') {
            out.append("<br>");
        } else if (c == '\r') {
            out.append("<br>");
            // Skips the LF of a CR LF pair, so that "a\r\nb" becomes "a<br>b" with one break.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(c);
        }
    }
}

// The unescaped text of a cell; number and blob texts are made in `buffer` or `scratch`.
std::string_view cellText(const SQLiteCell& cell, SQLiteNumberText& buffer, std::string& scratch) {
    if (cell.isBlob()) {
        scratch = cell.displayText();
        return scratch;
    }
    return cell.textView(buffer);  // empty for NULL
}

// Measures the escaped form: "a|b" is 4 wide. `text` must not point into `scratch`, which is
// cleared before `text` is read.
std::size_t displayWidth(std::string_view text, CharacterCounter& counter, std::string& scratch) {
    if (!needsEscaping(text)) return counter.count(text);
    scratch.clear();
    appendEscaped(scratch, text);
    return counter.count(scratch);
}

void appendCell(std::string& out, std::string_view text, std::size_t width, std::size_t columnWidth) {
    out.push_back(' ');
    if (needsEscaping(text))
        appendEscaped(out, text);
    else
        out.append(text);
    // `width` may not exceed `columnWidth`, or the unsigned subtraction wraps. A cell 3 wide in a
    // column of 5 gets 3 spaces.
    out.append(columnWidth - width + 1, ' ');
    out.push_back('|');
}

}  // namespace

std::string makeMarkdownText(const ExportRows& rows, const ExportRowSelection& rowSelection,
                             const std::optional<std::vector<std::string>>& columnNames,
                             const ExportColumnSelection& columnSelection) {
    if (!columnNames) return {};
    checkExportPositions(rows, rowSelection, columnNames->size(), columnSelection);

    const std::size_t columnCount = columnSelection ? columnSelection->size() : columnNames->size();
    std::vector<std::size_t> columns(columnCount);
    std::vector<std::size_t> widths(columnCount);
    CharacterCounter counter;
    std::string scratch, escaped;
    SQLiteNumberText buffer;

    // First pass: the widths.
    for (std::size_t j = 0; j < columnCount; ++j) {
        columns[j] = columnSelection ? (*columnSelection)[j] : j;
        widths[j] = displayWidth((*columnNames)[columns[j]], counter, escaped);
    }
    forEachSelectedRow(rows, rowSelection, [&](const SQLiteRowView& row) {
        for (std::size_t j = 0; j < columnCount; ++j) {
            const std::size_t width = displayWidth(cellText(row[columns[j]], buffer, scratch), counter, escaped);
            if (width > widths[j]) widths[j] = width;
        }
    });

    // Second pass: the lines.
    std::size_t lineBytes = 2;
    for (std::size_t width : widths) lineBytes += width + 3;
    const std::size_t rowCount = rowSelection ? rowSelection->size() : rows.size();
    std::string out;
    out.reserve(lineBytes * (rowCount + 2) + rowCount * columnCount);  // a little room for wide characters

    if (columnCount > 0) {
        out.push_back('|');
        for (std::size_t j = 0; j < columnCount; ++j) {
            const std::string& name = (*columnNames)[columns[j]];
            appendCell(out, name, displayWidth(name, counter, escaped), widths[j]);
        }
    }
    out.push_back('\n');
    if (columnCount > 0) {
        out.push_back('|');
        for (std::size_t j = 0; j < columnCount; ++j) {
            out.push_back(':');
            // With the colon this fills the width of a padded cell, and a column of width 0 still
            // gets one dash.
            out.append(widths[j] + 1, '-');
            out.push_back('|');
        }
    }
    forEachSelectedRow(rows, rowSelection, [&](const SQLiteRowView& row) {
        // The break goes before each row, so none follows the last.
        out.push_back('\n');
        if (columnCount == 0) return;
        out.push_back('|');
        for (std::size_t j = 0; j < columnCount; ++j) {
            const std::string_view text = cellText(row[columns[j]], buffer, scratch);
            appendCell(out, text, displayWidth(text, counter, escaped), widths[j]);
        }
    });
    return out;
}

}  // namespace cobblemere
