#pragma once

#include "database/SQLiteError.h"
#include "foundation/TextEncodingDetection.h"
#include "transfer/CSVRecordSource.h"
#include "transfer/DataImportCSVSettings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace cobblemere {

class DispatchQueue;

// Imports the CSV a DataImportCSVSettings describes into one table. The CSV is read as a stream
// (by the import's own CSV reader, or by the import flavour of the "cobblemere_csv" virtual
// table on the target connection; both give the same records for the same bytes), and the rows
// go in through one bound INSERT inside one transaction, so memory stays bounded by one record
// and a failure leaves the table as it was. A file not in UTF-8 is decoded from its detected
// encoding first. One import at a time.
class DataImportCSV : public std::enable_shared_from_this<DataImportCSV> {
public:
    using Settings = DataImportCSVSettings;
    // Called exactly once, on the main queue: the number of records imported and the table
    // name, or 0, empty text and the error.
    using Completion = std::function<void(std::int64_t recordCount, const std::string& tableName,
                                          const std::optional<SQLiteError>& error)>;

    static std::shared_ptr<DataImportCSV> create();
    ~DataImportCSV();

    // Both return at once; the work runs on the engine's queue "DataImportCSV importing queue".
    // While an import runs, another one is refused with csvImportBusyError.
    void importUsingCSVReader(Settings settings, Completion completion);
    void importUsingVirtualTable(Settings settings, Completion completion);

    bool isImporting() const { return importing_.load(); }
    // The warning of the import whose completion is running (see importNow), or empty. Read it
    // in the completion.
    const std::string& warning() const { return warning_; }

    // The same work on the calling thread; returns the record count or throws SQLiteError.
    // `warning`, when given, receives what the user should know of a successful import (records
    // whose extra fields were dropped, stray bytes kept, the encoding a file not in UTF-8 was
    // read in), one line each, or the empty text.
    static std::int64_t importNow(const Settings& settings, bool useVirtualTable, std::string* warning = nullptr);

    // "%d record(s) had more fields than the first record; the extra fields were dropped (the
    // first on line %d).", or empty when no record lost fields.
    static std::string droppedFieldsWarning(const CSVDroppedFields& dropped);

    // The line saying in which encoding a file not in UTF-8 was read: plain when the encoding was
    // certain or well guessed, a request to check the text when the guess was weak, naming the
    // encodings that would read it almost as well.
    static std::string encodingWarning(const DecodedText& decoding);

    // "Importing Finished" and "%d record(s) has(have) been imported to table "%@".", localized.
    static const std::string& csvImportFinishedTitle();
    static std::string csvImportFinishedMessage(std::int64_t recordCount, const std::string& tableName);

private:
    DataImportCSV();
    void start(Settings settings, Completion completion, bool useVirtualTable);

    std::unique_ptr<DispatchQueue> importingQueue_;
    std::atomic<bool> importing_{false};
    std::string warning_;  // main queue only
};

}  // namespace cobblemere
