#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "database/SQLiteResult.h"
#include "database/SQLiteValue.h"
#include "grid/SpreadsheetSelection.h"
#include "query/ScriptRunLog.h"
#include "transfer/ExportDataProtocol.h"
#include "transfer/ExportDataProtocolExportType.h"

namespace cobblemere {

// What the results pane shows for one run: segment 0 is a summary with one row per executed
// statement, and every statement that produced columns gets a segment of its own. Everything
// here is plain data; the pane asks it for counts, titles, values and export texts.
class QueryResultsModel {
public:
    // Replaces the results and rebuilds the list of results with columns.
    void setResults(std::vector<std::shared_ptr<SQLiteResult>> results);
    // A run of a script file: the summary comes from its log, the result segments from the
    // results it kept whole.
    void setRunLog(std::shared_ptr<const ScriptRunLog> log);
    const std::vector<std::shared_ptr<SQLiteResult>>& results() const { return results_; }
    // Ascending positions in results() of the results whose column list is non-empty.
    const std::vector<std::size_t>& resultsWithDataIndices() const { return dataIndices_; }

    std::int64_t numberOfSegments() const { return static_cast<std::int64_t>(dataIndices_.size()) + 1; }
    // The segment to open after a hand-over: the first result segment when there is one and
    // the last executed statement succeeded, the summary otherwise.
    std::int64_t initialSegment() const;
    // "Message" for 0, "Result n" for n ≥ 1.
    static std::string segmentTitle(std::int64_t segment);
    // The segment's title without blanks: "Message", "Result1".
    static std::string exportName(std::int64_t segment);
    // The result a segment ≥ 1 shows; null for the summary or a segment out of range.
    std::shared_ptr<SQLiteResult> resultForSegment(std::int64_t segment) const;

    // The grid's shape and values for a segment.
    std::int64_t numberOfColumns(std::int64_t segment) const;
    std::int64_t numberOfRows(std::int64_t segment) const;
    std::string columnTitle(std::int64_t segment, std::int64_t column) const;
    SQLiteValue value(std::int64_t segment, std::int64_t column, std::int64_t row) const;

    // "SQL", "Message", "Duration (s)".
    static const std::vector<std::string>& summaryTitles();
    // The summary value of column 0, 1 or 2 for one result: its SQL on one line, its message,
    // its duration with six decimals and "." as decimal mark (a float text).
    static SQLiteValue summaryCellText(const SQLiteResult& result, std::int64_t column);
    std::vector<std::vector<SQLiteValue>> summaryRows() const;

    // The rows and columns an export of the segment covers: "Selected Fields" takes the
    // selection's rectangle (data coordinates; an empty selection gives no rows, which the
    // caller answers with the empty text), "Displaying Rows" every row and column; any other
    // range chooses nothing (absent rows).
    struct ChosenFields {
        std::optional<std::set<std::size_t>> rows;
        std::vector<std::size_t> columns;
        bool emptySelection = false;
    };
    ChosenFields chosenFields(std::int64_t segment, const ExportDataProtocolExportRangeType& range,
                              const std::optional<SpreadsheetSelection>& selection) const;

    // The export text of a segment for the export type and the grid's selection.
    ExportTextResult exportText(std::int64_t segment, const ExportDataProtocolExportType& exportType,
                                const std::optional<SpreadsheetSelection>& selection) const;

private:
    std::vector<std::shared_ptr<SQLiteResult>> results_;
    std::vector<std::size_t> dataIndices_;
    std::shared_ptr<const ScriptRunLog> runLog_;
};

// Seconds as "%f" (six decimals) with "." whatever the locale.
std::string queryDurationText(double seconds);

}  // namespace cobblemere
