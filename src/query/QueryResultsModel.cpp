/*
 * Turns the results of a run into what a grid can ask for by segment, column and row, and into
 * export texts. Handing over results or a run log resets the state, and the list of positions
 * built then maps segment n to a result, so the two must change together. While a log is held, the
 * summary's cells and row count come from it, while the other segments still read the kept
 * results. Lookups out of range answer with null, zero or an empty text. An export first settles
 * which rows and columns it covers, then passes the cells to a text writer.
 */
#include "query/QueryResultsModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "foundation/CMFormat.h"
#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"
#include "transfer/CSVText.h"
#include "transfer/JSONText.h"
#include "transfer/MarkdownText.h"
#include "transfer/SQLiteResultExport.h"

namespace cobblemere {

std::string queryDurationText(double seconds) {
    // to_chars never looks at the locale, unlike printf after setlocale(LC_ALL, "").
    if (!std::isfinite(seconds)) seconds = 0;
    // Room for 57 digits before the point, plus the point and six decimals. A longer number makes
    // to_chars report an error, and the text falls back to zero; 1.5 gives "1.500000".
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 6);
    if (error != std::errc()) return "0.000000";
    // to_chars writes no terminating zero, so the string is built from the range it filled.
    return std::string(buffer, end);
}

void QueryResultsModel::setRunLog(std::shared_ptr<const ScriptRunLog> log) {
    // This call drops any log held so far, so the new one can be stored only afterwards. A null
    // log leaves the model empty.
    setResults(log ? log->keptResults() : std::vector<std::shared_ptr<SQLiteResult>>{});
    runLog_ = std::move(log);
}

void QueryResultsModel::setResults(std::vector<std::shared_ptr<SQLiteResult>> results) {
    runLog_.reset();
    results_ = std::move(results);
    dataIndices_.clear();
    // Null results and those without columns get no segment. With columns at positions 0 and 2 of
    // three results the list is {0, 2}, and segment 2 shows the result at position 2.
    for (std::size_t i = 0; i < results_.size(); ++i)
        if (results_[i] && !results_[i]->columns.empty()) dataIndices_.push_back(i);
}

std::int64_t QueryResultsModel::initialSegment() const {
    if (dataIndices_.empty() || results_.empty()) return 0;
    // With a log, the results here are just the ones it kept whole, so the last of them need not
    // be the last statement run; the log knows whether that one failed.
    if (runLog_) return runLog_->lastError() ? 0 : 1;
    const auto& last = results_.back();
    return last && !last->error ? 1 : 0;
}

std::string QueryResultsModel::segmentTitle(std::int64_t segment) {
    if (segment <= 0) return localizedString("Message");
    return localizedString("Result") + " " + std::to_string(segment);
}

std::string QueryResultsModel::exportName(std::int64_t segment) {
    std::string name = segmentTitle(segment);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

std::shared_ptr<SQLiteResult> QueryResultsModel::resultForSegment(std::int64_t segment) const {
    // The range is checked while the number is still signed: a zero or negative segment would
    // otherwise become a huge index.
    if (segment < 1 || segment > static_cast<std::int64_t>(dataIndices_.size())) return nullptr;
    return results_[dataIndices_[static_cast<std::size_t>(segment - 1)]];
}

const std::vector<std::string>& QueryResultsModel::summaryTitles() {
    // Built on the first call and never destroyed, so the returned reference stays valid until the
    // process ends, and the titles keep the wording of that first call.
    static const std::vector<std::string>& titles = *new std::vector<std::string>{
        localizedString("SQL"), localizedString("Message"), localizedString("Duration (s)")};
    return titles;
}

SQLiteValue QueryResultsModel::summaryCellText(const SQLiteResult& result, std::int64_t column) {
    switch (column) {
    case 0:
        return SQLiteValue::text(CMFormat::oneLineText(result.sql));
    case 1:
        return SQLiteValue::text(result.message());
    case 2:
        return SQLiteValue::float_(queryDurationText(result.duration));
    default:
        return SQLiteValue::null();
    }
}

std::vector<std::vector<SQLiteValue>> QueryResultsModel::summaryRows() const {
    std::vector<std::vector<SQLiteValue>> rows;
    if (runLog_) {
        rows.reserve(runLog_->size());
        for (std::size_t row = 0; row < runLog_->size(); ++row)
            rows.push_back({runLog_->summaryCell(row, 0), runLog_->summaryCell(row, 1), runLog_->summaryCell(row, 2)});
        return rows;
    }
    rows.reserve(results_.size());
    for (const auto& result : results_) {
        std::vector<SQLiteValue> row;
        // A null result still takes a row, of three nulls, so that row numbers match positions in
        // the results.
        for (std::int64_t column = 0; column < 3; ++column)
            row.push_back(result ? summaryCellText(*result, column) : SQLiteValue::null());
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {
// Counts missing row data as no rows. The bounds check in value() relies on this: it returns
// before the data pointer is followed.
std::size_t rowCountOf(const SQLiteResult& result) { return result.typedData ? result.typedData->size() : 0; }
}  // namespace

std::int64_t QueryResultsModel::numberOfColumns(std::int64_t segment) const {
    if (segment == 0) return 3;
    auto result = resultForSegment(segment);
    return result ? static_cast<std::int64_t>(result->columns.size()) : 0;
}

std::int64_t QueryResultsModel::numberOfRows(std::int64_t segment) const {
    if (segment == 0) return static_cast<std::int64_t>(runLog_ ? runLog_->size() : results_.size());
    auto result = resultForSegment(segment);
    return result ? static_cast<std::int64_t>(rowCountOf(*result)) : 0;
}

std::string QueryResultsModel::columnTitle(std::int64_t segment, std::int64_t column) const {
    if (column < 0) return {};
    if (segment == 0) return column < 3 ? summaryTitles()[static_cast<std::size_t>(column)] : std::string();
    auto result = resultForSegment(segment);
    if (!result || column >= static_cast<std::int64_t>(result->columns.size())) return {};
    return result->columns[static_cast<std::size_t>(column)];
}

SQLiteValue QueryResultsModel::value(std::int64_t segment, std::int64_t column, std::int64_t row) const {
    if (column < 0 || row < 0) return SQLiteValue::null();
    // The row isn't checked here because the log answers null for one past its end.
    if (segment == 0 && runLog_) return runLog_->summaryCell(static_cast<std::size_t>(row), column);
    if (segment == 0) {
        if (row >= static_cast<std::int64_t>(results_.size()) || !results_[static_cast<std::size_t>(row)])
            return SQLiteValue::null();
        return summaryCellText(*results_[static_cast<std::size_t>(row)], column);
    }
    auto result = resultForSegment(segment);
    if (!result || row >= static_cast<std::int64_t>(rowCountOf(*result))) return SQLiteValue::null();
    const auto& cells = (*result->typedData)[static_cast<std::size_t>(row)];
    // The row's own length is the limit, not the result's column count, so a shorter row reads as
    // null at its end.
    if (column >= static_cast<std::int64_t>(cells.size())) return SQLiteValue::null();
    return cells[static_cast<std::size_t>(column)];
}

QueryResultsModel::ChosenFields QueryResultsModel::chosenFields(
    std::int64_t segment, const ExportDataProtocolExportRangeType& range,
    const std::optional<SpreadsheetSelection>& selection) const {
    ChosenFields chosen;
    const std::int64_t rowCount = numberOfRows(segment);
    const std::int64_t columnCount = numberOfColumns(segment);
    switch (range.kind()) {
    case ExportDataProtocolExportRangeType::Kind::selectedFields: {
        std::set<std::size_t> rows;
        if (selection) {
            // Clamped to the source: a whole-row selection may start at the row handles.
            const auto& begin = selection->beginIndexPath;
            const auto& end = selection->endIndexPath;
            // With three rows, a selection from row 1 to row 5 gives rows 1 and 2. With no rows
            // the upper bound is -1, and the loop doesn't run.
            for (auto row = std::max<std::int64_t>(begin.section, 0); row <= std::min(end.section, rowCount - 1); ++row)
                rows.insert(static_cast<std::size_t>(row));
            for (auto column = std::max<std::int64_t>(begin.item, 0); column <= std::min(end.item, columnCount - 1);
                 ++column)
                chosen.columns.push_back(static_cast<std::size_t>(column));
        }
        // Must be worked out before the set is moved from on the next line.
        chosen.emptySelection = rows.empty() || chosen.columns.empty();
        // Set even when nothing is selected: an empty set means an empty selection, while absent
        // rows mean a range that isn't supported.
        chosen.rows = std::move(rows);
        break;
    }
    case ExportDataProtocolExportRangeType::Kind::displayingRows:
        chosen.rows = std::set<std::size_t>{};
        // The selection plays no part here, and a result without rows doesn't count as an empty
        // selection, so its export still reaches the text writer.
        for (std::int64_t row = 0; row < rowCount; ++row) chosen.rows->insert(static_cast<std::size_t>(row));
        for (std::int64_t column = 0; column < columnCount; ++column)
            chosen.columns.push_back(static_cast<std::size_t>(column));
        break;
    case ExportDataProtocolExportRangeType::Kind::wholeTable:
    case ExportDataProtocolExportRangeType::Kind::table:
        break;
    }
    return chosen;
}

ExportTextResult QueryResultsModel::exportText(std::int64_t segment, const ExportDataProtocolExportType& exportType,
                                               const std::optional<SpreadsheetSelection>& selection) const {
    const ChosenFields chosen = chosenFields(segment, exportType.rangeType(), selection);
    // Absent rows are an error, whereas an empty selection, tested next, is a success with an
    // empty text.
    if (!chosen.rows) return SQLiteError{-1, localizedExportTypeNotSupported()};
    if (chosen.emptySelection) return std::string();
    try {
        if (segment != 0) {
            auto result = resultForSegment(segment);
            if (!result) return SQLiteError{-1, localizedExportTypeNotSupported()};
            // The qualified name is needed: inside this member function the plain name would find
            // the member and hide the free function.
            return cobblemere::exportText(*result, chosen.rows, exportType, chosen.columns);
        }
        const auto rows = summaryRows();
        const std::vector<std::string>& titles = summaryTitles();
        switch (exportType.kind()) {
        case ExportDataProtocolExportType::Kind::csv: {
            const auto& options = std::get<ExportDataProtocolExportType::CSVOptions>(exportType.options());
            std::optional<std::vector<std::string>> header;
            // Left absent when the option is off; the JSON and Markdown branches below pass the
            // titles regardless.
            if (options.includeHeader) header = titles;
            return makeCSVText(rows, chosen.rows, header, options.delimiter, chosen.columns);
        }
        case ExportDataProtocolExportType::Kind::json:
            return makeJSONText(rows, chosen.rows, titles, chosen.columns);
        case ExportDataProtocolExportType::Kind::markdown:
            return makeMarkdownText(rows, chosen.rows, titles, chosen.columns);
        // For the summary, these two kinds give an empty text and no error.
        case ExportDataProtocolExportType::Kind::insertStatement:
        case ExportDataProtocolExportType::Kind::updateStatement:
            return std::string();
        }
    } catch (const SQLiteError& error) {
        // A thrown SQLiteError becomes the returned error; exceptions of other types pass on to
        // the caller.
        return error;
    }
    return std::string();
}

}  // namespace cobblemere
