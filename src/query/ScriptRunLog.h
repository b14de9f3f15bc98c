#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/SQLiteResult.h"
#include "database/SQLiteValue.h"

namespace cobblemere {

struct FileSystemCalls;

// What a run of a script file keeps of its statements, for the results pane: one message row per
// statement, as small as it can be (where its SQL lies in the file, its message, its duration);
// the whole result only for a statement that returned columns, failed, or is not in the file
// (the foreign-key pragma). The SQL of a message row is read from the file when it is shown, and
// the rows themselves go to a temporary file a block at a time, so the log's memory grows with
// neither the number of statements nor their text (only with the results kept whole). What
// tells how the run went (the results kept whole, the number of rows) stays in memory, so a
// rows' file that cannot be read back changes none of it.
class ScriptRunLog {
public:
    explicit ScriptRunLog(std::filesystem::path file);
    ~ScriptRunLog();
    ScriptRunLog(const ScriptRunLog&) = delete;
    ScriptRunLog& operator=(const ScriptRunLog&) = delete;

    // The result of a statement whose text starts at `offset` in the file (none: not in the
    // file); `statementText` is that text, as read.
    void add(std::shared_ptr<SQLiteResult> result, std::optional<std::uint64_t> offset = std::nullopt,
             const std::string& statementText = {});

    // The run has ended: the rows' file is given back when it holds nothing or others have taken
    // the room meanwhile.
    void end();

    std::size_t size() const { return spilled_ + rows_.size(); }
    // The summary's cell of a row, as the results pane writes it for a whole result.
    SQLiteValue summaryCell(std::size_t row, std::int64_t column) const;
    // The results kept whole, in run order.
    const std::vector<std::shared_ptr<SQLiteResult>>& keptResults() const { return kept_; }
    // The error of the last statement run, if it failed.
    std::optional<SQLiteError> lastError() const;

private:
    // A message row (a row of a result kept whole is a placeholder, its place in the order).
    struct Row {
        std::uint64_t offset = 0;   // of the SQL in the file
        std::uint32_t length = 0;   // of the SQL in the file
        std::uint32_t message = 0;  // in messages_
        float duration = 0;         // seconds
    };
    std::string sqlOf(const Row& row) const;
    void append(const Row& row);
    // At a block's end: the rows in memory go to the end of the rows' file, while the file keeps
    // to its share of the room there.
    void spillRows();
    // A quarter of the room the rows' files of all logs have in this one's file system (what they
    // hold and what is free); none when it is not known.
    std::optional<std::uint64_t> shareOfRoom(const FileSystemCalls& calls) const;
    // The file's rows back in memory and the file closed, so its room is given back at once (a
    // file that cannot be read back stays, cut to the rows it holds whole); rows stay in memory
    // from then on.
    void unspill();
    // The row at `index`, from memory or from the rows' file; false (and why) when it cannot be
    // read.
    bool rowAt(std::size_t index, Row& row, std::string& failure) const;

    std::filesystem::path file_;
    mutable int fd_ = -1;
    // The rows before `spilled_` (whole blocks) are in the rows' file (`rowsFd_`), the others in
    // `rows_`. Without a file (none could be made, or it was given back) every row is in `rows_`.
    std::vector<Row> rows_;
    std::size_t spilled_ = 0;
    int rowsFd_ = -1;
    bool spills_ = true;
    static constexpr std::size_t kNoBlock = SIZE_MAX;
    mutable std::vector<Row> readBlock_;  // the block of the file last read
    mutable std::size_t readBlockStart_ = kNoBlock;
    std::vector<std::shared_ptr<SQLiteResult>> kept_;
    std::vector<std::size_t> keptRows_;  // the row of each result in kept_
    std::vector<std::string> messages_;
    std::map<std::string, std::uint32_t> messageIndex_;
    std::uint32_t lastMessage_ = 0;
};

}  // namespace cobblemere
