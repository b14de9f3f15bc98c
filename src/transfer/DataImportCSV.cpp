#include "transfer/DataImportCSV.h"

#include "database/CMDatabaseProtocol.h"
#include "database/SQLiteLocalDatabase.h"
#include "database/ToSQL.h"
#include "foundation/preferences/PreferencesGeneral.h"
#include "platform/DispatchQueue.h"
#include "platform/Folders.h"
#include "platform/LocalizedString.h"
#include "transfer/CSVImportErrors.h"
#include "transfer/CSVImportWriter.h"
#include "transfer/CSVRecordReader.h"
#include "transfer/CSVVirtualTable.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace cobblemere {

namespace {

// Records held in memory (a transposed import).
class StoredRecords : public CSVRecordSource {
public:
    explicit StoredRecords(std::vector<CSVRecord> records) : records_(std::move(records)) {}
    bool next(CSVRecord& record) override {
        if (index_ >= records_.size()) return false;
        record = std::move(records_[index_++]);
        return true;
    }

private:
    std::vector<CSVRecord> records_;
    std::size_t index_ = 0;
};

// The rows of a statement over the CSV virtual table.
class StatementRecords : public CSVRecordSource {
public:
    StatementRecords(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    bool next(CSVRecord& record) override {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_DONE) return false;
        if (rc != SQLITE_ROW) throw SQLiteError{sqlite3_reset(statement_), sqlite3_errmsg(db_)};
        const int n = sqlite3_column_count(statement_);
        record.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            auto& field = record[static_cast<std::size_t>(i)];
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, i));
            if (text) assignField(field, text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, i)));
            else field.reset();
        }
        return true;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_;
};

// Record i holds field i of every record, in order (missing fields stay NULL).
std::vector<CSVRecord> transposeRecords(CSVRecordSource& source) {
    std::vector<CSVRecord> rows;
    CSVRecord record;
    while (source.next(record)) rows.push_back(record);
    std::size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.size());
    std::vector<CSVRecord> columns(width, CSVRecord(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) columns[c][r] = std::move(rows[r][c]);
    }
    return columns;
}

std::int64_t writeMaybeTransposed(sqlite3* db, const DataImportCSVSettings& settings, CSVRecordSource& source,
                                  const std::string& pragma) {
    if (!settings.isTranspose) return writeCSVRecords(db, settings, source, pragma);
    StoredRecords transposed(transposeRecords(source));
    return writeCSVRecords(db, settings, transposed, pragma);
}

// A private copy of text on disk, removed with the object.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& bytes) {
        std::string pattern = (Folders::temporary() / "csv-import-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) throw SQLiteError{-1, localizedString("A temporary file could not be created.")};
        path_ = pattern;
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n <= 0) {
                ::close(fd);
                throw SQLiteError{-1, localizedString("A temporary file could not be written.")};
            }
            written += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    ~TemporaryFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Whether the file holds well-formed UTF-8, checked block by block.
bool fileIsUTF8(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;  // let the reader report it
    char buffer[65536];
    int pending = 0;  // continuation bytes still expected
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        const auto n = in.gcount();
        for (std::streamsize i = 0; i < n; ++i) {
            const auto b = static_cast<unsigned char>(buffer[i]);
            if (pending > 0) {
                if ((b & 0xC0) != 0x80) return false;
                --pending;
            } else if (b < 0x80) {
            } else if (b >= 0xC2 && b <= 0xDF) {
                pending = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                pending = 2;
            } else if (b >= 0xF0 && b <= 0xF4) {
                pending = 3;
            } else {
                return false;
            }
        }
    }
    return pending == 0;
}

std::int64_t importWithReader(sqlite3* db, const DataImportCSVSettings& settings, const std::string& pragma) {
    CSVRecordReader reader(csvDelimiterCharacter(settings.delimiter));
    reader.setMaximumFieldCount(static_cast<std::size_t>(sqlite3_limit(db, SQLITE_LIMIT_COLUMN, -1)));
    const auto& source = settings.importSource;
    if (source.kind == DataImportSource::Kind::text) {
        if (source.text.empty()) throw csvImportMissingDataError();
        reader.openData(source.text);
    } else {
        if (!source.url) throw csvImportMissingDataError();
        reader.openFile(*source.url);
    }
    return writeMaybeTransposed(db, settings, reader, pragma);
}

std::int64_t importWithVirtualTable(SQLiteDatabase& connection, sqlite3* db, const DataImportCSVSettings& settings,
                                    const std::string& pragma) {
    const auto& source = settings.importSource;
    // The module reads a file as a stream; text and files in another encoding go through a
    // private UTF-8 copy rather than one huge SQL literal.
    std::optional<TemporaryFile> copy;
    std::string path;
    if (source.kind == DataImportSource::Kind::text) {
        if (source.text.empty()) throw csvImportMissingDataError();
        copy.emplace(source.text);
        path = copy->path();
    } else {
        if (!source.url) throw csvImportMissingDataError();
        std::error_code ec;
        if (!std::filesystem::exists(*source.url, ec)) {
            throw SQLiteError{-1, localizedFormat("The file \"%@\" could not be opened.", {source.url->filename().string()})};
        }
        if (fileIsUTF8(*source.url)) {
            path = source.url->string();
        } else {
            copy.emplace(source.readText());
            path = copy->path();
        }
    }
    if (const int rc = connection.registerCSVModule(); rc != SQLITE_OK) throw SQLiteError{rc, sqlite3_errmsg(db)};

    const std::string create = "CREATE VIRTUAL TABLE temp.CobblemereCSVImport USING cobblemere_csv(filename = " +
                               sqlLiteral(path) + ", separator = " +
                               sqlLiteral(std::string(1, csvDelimiterCharacter(settings.delimiter))) + ")";
    char* message = nullptr;
    if (const int rc = sqlite3_exec(db, create.c_str(), nullptr, nullptr, &message); rc != SQLITE_OK) {
        SQLiteError error{rc, message ? message : sqlite3_errstr(rc)};
        sqlite3_free(message);
        throw error;
    }
    struct Dropper {
        sqlite3* db;
        ~Dropper() { sqlite3_exec(db, "DROP TABLE IF EXISTS temp.CobblemereCSVImport;", nullptr, nullptr, nullptr); }
    } dropper{db};

    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT * FROM temp.CobblemereCSVImport", -1, &statement, nullptr);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, &sqlite3_finalize);
    if (rc != SQLITE_OK) throw SQLiteError{rc, sqlite3_errmsg(db)};
    StatementRecords records(db, statement);
    const std::int64_t count = writeMaybeTransposed(db, settings, records, pragma);
    return count;
}

}  // namespace

std::shared_ptr<DataImportCSV> DataImportCSV::create() { return std::shared_ptr<DataImportCSV>(new DataImportCSV()); }

DataImportCSV::DataImportCSV() : importingQueue_(std::make_unique<DispatchQueue>("DataImportCSV importing queue")) {
    installCSVModuleRegistration();
}

DataImportCSV::~DataImportCSV() = default;

std::int64_t DataImportCSV::importNow(const Settings& settings, bool useVirtualTable) {
    if (!settings.database) throw SQLiteError{-1, localizedString("No database to import into.")};
    installCSVModuleRegistration();
    const std::string pragma = PreferencesGeneral().foreignKeyConstraintsPragma();
    std::optional<SQLiteError> importError;
    std::int64_t count = 0;
    bool ran = false;
    std::optional<SQLiteError> error;
    settings.database->executeSQL("", SQLite3LibSystem, error, [&](const std::shared_ptr<SQLiteDatabase>& connection) {
        ran = true;
        auto* local = dynamic_cast<SQLiteLocalDatabase*>(connection.get());
        if (!local || !local->dbHandler()) {
            importError = SQLiteError{-1, localizedString("The database cannot take an import.")};
            return;
        }
        try {
            count = useVirtualTable ? importWithVirtualTable(*connection, local->dbHandler(), settings, pragma)
                                    : importWithReader(local->dbHandler(), settings, pragma);
        } catch (...) {
            importError = sqliteErrorFromError(std::current_exception());
        }
    });
    if (importError) throw *importError;
    if (error) throw *error;
    if (!ran) throw csvImportLoadDataError();
    return count;
}

void DataImportCSV::importUsingCSVReader(Settings settings, Completion completion) {
    start(std::move(settings), std::move(completion), false);
}

void DataImportCSV::importUsingVirtualTable(Settings settings, Completion completion) {
    start(std::move(settings), std::move(completion), true);
}

void DataImportCSV::start(Settings settings, Completion completion, bool useVirtualTable) {
    bool expected = false;
    if (!importing_.compare_exchange_strong(expected, true)) {
        DispatchQueue::main().async([completion = std::move(completion)] { completion(0, {}, csvImportBusyError()); });
        return;
    }
    auto self = shared_from_this();
    importingQueue_->async([self = std::move(self), settings = std::move(settings), completion = std::move(completion),
                            useVirtualTable]() mutable {
        std::int64_t count = 0;
        std::optional<SQLiteError> error;
        try {
            count = importNow(settings, useVirtualTable);
        } catch (...) {
            error = sqliteErrorFromError(std::current_exception());
        }
        // The engine travels to the main queue, so it is never released on its own queue.
        DispatchQueue::main().async([self = std::move(self), completion = std::move(completion), count,
                                     tableName = error ? std::string() : settings.tableName, error]() mutable {
            self->importing_ = false;
            completion(error ? 0 : count, tableName, error);
            self.reset();
        });
    });
}

const std::string& DataImportCSV::csvImportFinishedTitle() {
    static const std::string& title = *new std::string(localizedString("Importing Finished"));
    return title;
}

std::string DataImportCSV::csvImportFinishedMessage(std::int64_t recordCount, const std::string& tableName) {
    return localizedFormat("%d record(s) has(have) been imported to table \"%@\".",
                           {std::to_string(recordCount), tableName});
}

}  // namespace cobblemere
