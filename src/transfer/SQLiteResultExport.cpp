/*
 * Turns a query result into export text: CSV, JSON or Markdown through a separate maker for each,
 * and INSERT or UPDATE scripts assembled here. The statement writers resolve and check row, column
 * and key positions before they index into a row, so a bad position throws before any text is
 * returned. They then format the keywords once, build the part that the rows share, and append one
 * statement per row. UPDATE conditions, stand-alone condition texts and key literals use the same
 * key lookup and literal writer, so a key value reads the same in each.
 */
#include "transfer/SQLiteResultExport.h"

#include "database/ToSQL.h"
#include "platform/LocalizedString.h"
#include "sql/SQLFormatter.h"
#include "database/SQLFormatPreferences.h"
#include "transfer/CSVText.h"
#include "transfer/JSONText.h"
#include "transfer/MarkdownText.h"

#include <sqlite3.h>

#include <algorithm>

namespace cobblemere {

namespace {

// A result without row data reads as zero rows. The empty list is static because a reference is
// returned; otherwise the reference points into the result, which must outlive it.
const ExportRows& rowsOf(const SQLiteResult& result) {
    static const ExportRows none;
    return result.typedData ? *result.typedData : none;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The keyword texts as the formatter writes them under the current preferences, made once per
// export.
struct KeywordFragments {
    std::string begin, commit, insertInto, values, update, set, where, and_, is;

    KeywordFragments() {
        const auto options = formatOptionsFromPreferences();
        auto format = [&](std::string_view text) { return formatSQL(text, options); };
        begin = format("BEGIN;");
        commit = format("COMMIT;");
        insertInto = format("INSERT INTO");
        // Keeps just the six letters of VALUES, and below the three of SET, so that whatever the
        // formatter puts after the word is dropped; the writers add their own space or
        // parenthesis. This relies on the formatter putting nothing before the word.
        values = format("VALUES").substr(0, 6);
        update = format("UPDATE");
        set = format("SET").substr(0, 3);
        where = trimmed(format("WHERE"));
        and_ = trimmed(format("AND"));
        is = trimmed(format("IS"));
    }
};

void removeOneTrailingLineBreak(std::string& text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
}

// An absent selection means every column in result order. A given one is used as it stands, with
// its order and repeats, and an empty one chooses nothing.
std::vector<std::size_t> chosenColumns(const SQLiteResult& result, const ExportColumnSelection& columns) {
    if (columns) return *columns;
    std::vector<std::size_t> all(result.columns.size());
    for (std::size_t j = 0; j < all.size(); ++j) all[j] = j;
    return all;
}

// The chosen columns that a statement may write: generated columns are computed by SQLite and
// refuse a value. A list that cannot be read leaves every column in.
std::vector<std::size_t> writableColumns(const SQLiteResult& result, const StatementExportTable& table,
                                         const ExportColumnSelection& columns) {
    std::vector<std::size_t> chosen = chosenColumns(result, columns);
    if (!table.generatedColumnNames) return chosen;
    std::optional<SQLiteError> error;
    const std::vector<std::string> generated = table.generatedColumnNames(error);
    if (error || generated.empty()) return chosen;
    // Names are compared without regard to ASCII case, as SQLite does for columns, so Total in the
    // result matches a generated column total. The positions index the column names here, so
    // callers check them first.
    std::erase_if(chosen, [&](std::size_t column) {
        return std::any_of(generated.begin(), generated.end(), [&](const std::string& name) {
            return sqlite3_stricmp(name.c_str(), result.columns[column].c_str()) == 0;
        });
    });
    return chosen;
}

// A value as a literal that a script reads back unchanged, NUL and CR bytes in text included.
void appendStatementLiteral(std::string& out, const SQLiteCell& cell) {
    if (cell.isText()) {
        SQLiteNumberText buffer;
        const std::string_view text = cell.textView(buffer);
        if (textNeedsScriptLiteral(text)) {
            out.append(scriptTextLiteral(text));
            return;
        }
    }
    cell.appendSQLLiteral(out);
}

[[noreturn]] void throwMissingKey(const std::string& name) {
    throw SQLiteError{-1, localizedFormat("The key column \"%@\" is not in the result.", {name})};
}

// Tries the map first and accepts its position only when it falls inside the column list;
// otherwise the names themselves are searched, where the first of several equal names wins.
std::size_t keyColumnPosition(const SQLiteResult& result, const std::string& name) {
    if (auto found = result.columnKeyMap.find(name); found != result.columnKeyMap.end()) {
        if (found->second >= 0 && static_cast<std::size_t>(found->second) < result.columns.size())
            return static_cast<std::size_t>(found->second);
    }
    if (auto found = std::find(result.columns.begin(), result.columns.end(), name); found != result.columns.end())
        return static_cast<std::size_t>(found - result.columns.begin());
    throwMissingKey(name);
}

std::string rowCondition(const SQLiteRowView& row, const std::vector<std::size_t>& keyPositions,
                         const std::vector<std::string>& keyNames, const KeywordFragments& fragments) {
    std::string out = fragments.where;
    out.push_back(' ');
    for (std::size_t k = 0; k < keyNames.size(); ++k) {
        if (k > 0) {
            out.push_back(' ');
            out.append(fragments.and_);
            out.push_back(' ');
        }
        out.append(sqlIdentifier(keyNames[k]));
        out.push_back(' ');
        const SQLiteCell value = row[keyPositions[k]];
        // In SQL a comparison with NULL by == is never true, so a null key needs IS to match its
        // row.
        if (value.isNull()) {
            out.append(fragments.is);
            out.append(" NULL");
        } else {
            out.append("== ");
            appendStatementLiteral(out, value);
        }
    }
    return out;
}

// Resolves every name before any row is read; the first one missing throws. The positions have the
// same length and order as the names, which rowCondition depends on when it pairs them by index.
std::vector<std::size_t> keyPositionsOf(const SQLiteResult& result, const std::vector<std::string>& keyNames) {
    std::vector<std::size_t> positions;
    positions.reserve(keyNames.size());
    for (const auto& name : keyNames) positions.push_back(keyColumnPosition(result, name));
    return positions;
}

// Key columns are checked apart from the chosen ones because they need not be among them: an
// UPDATE of the single column color still reads id for its condition.
void checkStatementPositions(const SQLiteResult& result, const std::set<std::size_t>& rows,
                             const ExportColumnSelection& columns, const std::vector<std::size_t>& keyPositions) {
    checkExportPositions(rowsOf(result), rows, result.columns.size(), columns);
    if (!keyPositions.empty()) {
        // The key columns must be in every chosen row too.
        const std::vector<std::size_t> keys = keyPositions;
        checkExportPositions(rowsOf(result), rows, result.columns.size(), keys);
    }
}

}  // namespace

std::string exportText(const SQLiteResult& result, const ExportRowSelection& rows,
                       const ExportDataProtocolExportType& exportType, const ExportColumnSelection& columns) {
    if (result.columns.empty()) return {};
    const ExportRows& data = rowsOf(result);
    return std::visit(
        [&](const auto& options) -> std::string {
            using Options = std::decay_t<decltype(options)>;
            if constexpr (std::is_same_v<Options, ExportDataProtocolExportType::CSVOptions>) {
                std::optional<std::vector<std::string>> header;
                // The header is the full list of names, not just the chosen ones; the selection
                // goes along as its own argument, and its positions refer to the full list.
                if (options.includeHeader) header = result.columns;
                return makeCSVText(data, rows, header, options.delimiter, columns);
            } else if constexpr (std::is_same_v<Options, ExportDataProtocolExportType::JSONOptions>) {
                return makeJSONText(data, rows, result.columns, columns);
            } else if constexpr (std::is_same_v<Options, ExportDataProtocolExportType::MarkdownOptions>) {
                return makeMarkdownText(data, rows, result.columns, columns);
            } else {
                return std::string();
            }
        },
        exportType.options());
}

// Builds the script from front to back: opening line, CREATE part, one statement per row, closing
// line. Only the value list differs between rows, so the rest is made once as a prefix. For table
// t with columns a and b, the rows (1, 2) and (3, 4) become INSERT INTO t(a, b) VALUES(1, 2); and
// INSERT INTO t(a, b) VALUES(3, 4); on a line each.
std::string insertStatementsText(const SQLiteResult& result, const StatementExportTable& table,
                                 const std::set<std::size_t>& rows, bool includeCreateTable, bool includeTransaction,
                                 const ExportColumnSelection& columns) {
    if (result.columns.empty()) return {};
    checkStatementPositions(result, rows, columns, {});
    const KeywordFragments fragments;
    const ExportRows& data = rowsOf(result);
    const std::vector<std::size_t> chosen = writableColumns(result, table, columns);

    std::string out;
    if (includeTransaction) {
        out.append(fragments.begin);
        out.push_back('\n');
    }

    std::string createPart;
    if (includeCreateTable && table.schemaSQL) {
        std::optional<SQLiteError> error;
        std::string schema = table.schemaSQL(error);
        if (!error && !schema.empty()) {
            createPart = formatSQL(schema, formatOptionsFromPreferences());
            // One trailing line break is dropped so that the two added before the first INSERT
            // leave a single blank line.
            removeOneTrailingLineBreak(createPart);
        }
    }
    out.append(createPart);

    // "INSERT INTO name(a, b) VALUES(", the same for every row.
    std::string prefix = fragments.insertInto;
    prefix.push_back(' ');
    prefix.append(sqlIdentifier(table.name));
    prefix.push_back('(');
    for (std::size_t j = 0; j < chosen.size(); ++j) {
        if (j > 0) prefix.append(", ");
        prefix.append(sqlIdentifier(result.columns[chosen[j]]));
    }
    prefix.append(") ");
    prefix.append(fragments.values);
    prefix.push_back('(');

    if (!rows.empty()) {
        if (!createPart.empty()) out.append("\n\n");
        // Only an estimate that saves repeated growth, counting 12 bytes per value and 4 more per
        // row: 100 rows with a 40-byte prefix and 3 columns reserve 100 * (40 + 36 + 4) = 8000
        // further bytes. Longer values simply grow the string.
        out.reserve(out.size() + rows.size() * (prefix.size() + chosen.size() * 12 + 4));
        bool first = true;
        // The set yields positions in ascending order and without repeats, so a row cannot be
        // inserted twice by one script.
        for (std::size_t index : rows) {
            if (!first) out.push_back('\n');
            first = false;
            out.append(prefix);
            const auto& row = data[index];
            for (std::size_t j = 0; j < chosen.size(); ++j) {
                if (j > 0) out.append(", ");
                appendStatementLiteral(out, row[chosen[j]]);
            }
            out.append(");");
        }
    }

    if (includeTransaction) {
        out.append("\n\n");
        out.append(fragments.commit);
    }
    removeOneTrailingLineBreak(out);
    return out;
}

// Key columns serve the condition and get no assignment. With key id, columns id, color and size
// and the row (7, 'red', 31), the assigned positions are 1 and 2 and the row becomes UPDATE t SET
// color = 'red', size = 31 WHERE id == 7; where 7 is read through the key position, even if id was
// not chosen.
std::string updateStatementsText(const SQLiteResult& result, const StatementExportTable& table,
                                 const std::set<std::size_t>& rows, bool includeTransaction,
                                 const ExportColumnSelection& columns) {
    if (result.columns.empty()) return {};
    const std::vector<std::string>& keyNames = table.primaryKeyFieldNames;
    // A missing key column throws here even when no rows are chosen.
    const std::vector<std::size_t> keyPositions = keyPositionsOf(result, keyNames);
    checkStatementPositions(result, rows, columns, keyPositions);
    const KeywordFragments fragments;
    const ExportRows& data = rowsOf(result);

    // The chosen columns that get an assignment: every one but the key columns (by exact name).
    std::vector<std::size_t> assigned;
    for (std::size_t column : writableColumns(result, table, columns))
        if (std::find(keyNames.begin(), keyNames.end(), result.columns[column]) == keyNames.end())
            assigned.push_back(column);
    // Each name with its equals sign is made once, at the same index as its column in the assigned
    // list, so the row loop only adds literals.
    std::vector<std::string> assignedNames;
    for (std::size_t column : assigned) assignedNames.push_back(sqlIdentifier(result.columns[column]) + " = ");

    std::string prefix = fragments.update;
    prefix.push_back(' ');
    prefix.append(sqlIdentifier(table.name));
    prefix.push_back(' ');
    prefix.append(fragments.set);
    prefix.push_back(' ');

    std::string out;
    if (includeTransaction) {
        out.append(fragments.begin);
        out.push_back('\n');
    }
    bool first = true;
    for (std::size_t index : rows) {
        if (!first) out.push_back('\n');
        first = false;
        const auto& row = data[index];
        out.append(prefix);
        for (std::size_t j = 0; j < assigned.size(); ++j) {
            if (j > 0) out.append(", ");
            out.append(assignedNames[j]);
            appendStatementLiteral(out, row[assigned[j]]);
        }
        out.push_back(' ');
        out.append(rowCondition(row, keyPositions, keyNames, fragments));
        out.push_back(';');
    }
    if (includeTransaction) {
        out.append("\n\n");
        out.append(fragments.commit);
    }
    removeOneTrailingLineBreak(out);
    return out;
}

std::string rowConditionText(const SQLiteResult& result, std::size_t row,
                             const std::vector<std::string>& primaryKeyFieldNames) {
    return rowConditionTexts(result, {row}, primaryKeyFieldNames).front();
}

std::vector<std::string> rowConditionTexts(const SQLiteResult& result, const std::vector<std::size_t>& rows,
                                           const std::vector<std::string>& primaryKeyFieldNames) {
    const std::vector<std::size_t> keyPositions = keyPositionsOf(result, primaryKeyFieldNames);
    // The set serves only the check. The loop below walks the list as given, so a row listed twice
    // gets two texts and the order is kept.
    checkStatementPositions(result, std::set<std::size_t>(rows.begin(), rows.end()), std::nullopt, keyPositions);
    const KeywordFragments fragments;
    std::vector<std::string> texts;
    texts.reserve(rows.size());
    for (std::size_t row : rows)
        texts.push_back(rowCondition(rowsOf(result)[row], keyPositions, primaryKeyFieldNames, fragments));
    return texts;
}

// Uses no formatted keywords, so NULL is in capitals whatever the preferences. Each inner list has
// one literal per key name, in the same order, so a caller can pair them by index.
std::vector<std::vector<std::string>> rowKeyLiterals(const SQLiteResult& result, const std::vector<std::size_t>& rows,
                                                     const std::vector<std::string>& primaryKeyFieldNames) {
    const std::vector<std::size_t> keyPositions = keyPositionsOf(result, primaryKeyFieldNames);
    checkStatementPositions(result, std::set<std::size_t>(rows.begin(), rows.end()), std::nullopt, keyPositions);
    std::vector<std::vector<std::string>> literals;
    literals.reserve(rows.size());
    for (std::size_t row : rows) {
        auto& keys = literals.emplace_back();
        for (std::size_t position : keyPositions) {
            const SQLiteCell value = rowsOf(result)[row][position];
            if (value.isNull())
                keys.emplace_back("NULL");
            else
                appendStatementLiteral(keys.emplace_back(), value);
        }
    }
    return literals;
}

}  // namespace cobblemere
