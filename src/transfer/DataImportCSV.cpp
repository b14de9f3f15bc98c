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
#include <cstring>
#include <vector>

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
    StatementRecords(sqlite3* db, sqlite3_stmt* statement, const CSVDroppedFields& dropped)
        : db_(db), statement_(statement), dropped_(dropped) {}
    CSVDroppedFields droppedFields() const override { return dropped_; }
    bool next(CSVRecord& record) override {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_DONE) return false;
        if (rc != SQLITE_ROW) throw SQLiteError{sqlite3_reset(statement_), sqlite3_errmsg(db_)};
        const int n = sqlite3_column_count(statement_);
        record.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            auto& field = record[static_cast<std::size_t>(i)];
            // One call into the connection per cell: each column call takes its lock.
            sqlite3_value* value = sqlite3_column_value(statement_, i);
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            if (text)
                assignField(field, text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
            else
                field.reset();
        }
        return true;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_;
    const CSVDroppedFields& dropped_;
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

struct ImportCount {
    std::int64_t records = 0;
    CSVDroppedFields dropped;
    std::size_t strayBytes = 0;  // bytes of a UTF-8 file that are not UTF-8, kept as they are
    std::size_t firstStrayLine = 0;
    std::size_t utf8Characters = 0;                      // the UTF-8 file's characters of more than one byte
    std::optional<DecodedText> decoding = std::nullopt;  // how a file not in UTF-8 was read (its text left out)
};

ImportCount writeMaybeTransposed(sqlite3* db, const DataImportCSVSettings& settings, CSVRecordSource& source,
                                 const std::string& pragma) {
    if (!settings.isTranspose) {
        const std::int64_t count = writeCSVRecords(db, settings, source, pragma);
        return {count, source.droppedFields()};
    }
    StoredRecords transposed(transposeRecords(source));
    const std::int64_t count = writeCSVRecords(db, settings, transposed, pragma);
    return {count, source.droppedFields()};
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

// How far a file is UTF-8: its well-formed sequences of more than one byte, the bytes that
// belong to no well-formed sequence, and the line of the first of those. Read block by block
// (plain ASCII eight bytes at a time).
struct UTF8Survey {
    std::size_t multibyte = 0;
    std::size_t strayBytes = 0;
    std::size_t firstStrayLine = 0;
    const char* utf16 = nullptr;  // UTF-16 without a byte-order mark, by the file's first block

    // UTF-8 apart from a few stray bytes: it is read as UTF-8 with those bytes kept. Its
    // multibyte characters must clearly outweigh the stray bytes, at least two to one: text in
    // an 8-bit encoding holds a well-formed pair now and then by accident (Latin-1 "É" and a
    // no-break space are one), among many more bytes that pair with nothing. The whole file
    // decides, so all of its lines are read alike.
    bool isUTF8() const { return !utf16 && (strayBytes == 0 || multibyte >= 2 * strayBytes); }
};

UTF8Survey surveyUTF8(const std::filesystem::path& path) {
    UTF8Survey survey;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return survey;  // let the reader report it
    std::vector<unsigned char> buffer(1 << 16);
    std::size_t line = 1;
    int pending = 0;  // continuation bytes still expected
    int started = 0;  // bytes of the open sequence so far
    std::size_t openLine = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the next continuation byte
    auto stray = [&](std::size_t count, std::size_t at) {
        if (survey.strayBytes == 0) survey.firstStrayLine = at;
        survey.strayBytes += count;
    };
    std::size_t n;
    bool first = true;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
        if (first) {
            // ASCII text in UTF-16 is valid UTF-8 with a NUL in every second byte.
            first = false;
            survey.utf16 = utf16WithoutByteOrderMark(std::string_view(reinterpret_cast<const char*>(buffer.data()), n));
        }
        std::size_t i = 0;
        while (i < n) {
            if (pending == 0 && i + 8 <= n) {
                std::uint64_t word;
                std::memcpy(&word, buffer.data() + i, 8);
                if ((word & 0x8080808080808080ull) == 0) {
                    for (std::size_t k = 0; k < 8; ++k) line += buffer[i + k] == '\n';
                    i += 8;
                    continue;
                }
            }
            const unsigned char b = buffer[i];
            if (pending > 0) {
                if (b >= low && b <= high) {
                    ++i, ++started, --pending;
                    low = 0x80, high = 0xBF;
                    if (pending == 0) ++survey.multibyte;
                    continue;
                }
                // A sequence cut short: its bytes are stray, this byte starts afresh.
                stray(static_cast<std::size_t>(started), openLine);
                pending = 0;
                low = 0x80, high = 0xBF;
                continue;
            }
            ++i;
            if (b < 0x80) {
                line += b == '\n';
                continue;
            }
            started = 1;
            openLine = line;
            if (b >= 0xC2 && b <= 0xDF) {
                pending = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                pending = 2;
                if (b == 0xE0) low = 0xA0;
                if (b == 0xED) high = 0x9F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                pending = 3;
                if (b == 0xF0) low = 0x90;
                if (b == 0xF4) high = 0x8F;
            } else {
                stray(1, line);
            }
        }
    }
    if (pending > 0) stray(static_cast<std::size_t>(started), openLine);
    return survey;
}

ImportCount withStrayBytes(ImportCount count, const UTF8Survey& survey) {
    if (survey.isUTF8()) {
        count.strayBytes = survey.strayBytes;
        count.firstStrayLine = survey.firstStrayLine;
        count.utf8Characters = survey.multibyte;
    }
    return count;
}

// An existing file that is not empty; else the error the import reports for it.
void checkSourceFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        throw SQLiteError{-1, localizedFormat("The file \"%@\" could not be opened.", {file.filename().string()})};
    }
    if (std::filesystem::is_regular_file(file, ec) && std::filesystem::file_size(file, ec) == 0 && !ec) {
        throw csvImportMissingDataError();
    }
}

ImportCount importWithReader(sqlite3* db, const DataImportCSVSettings& settings, const std::string& pragma) {
    CSVRecordReader reader(csvDelimiterCharacter(settings.delimiter));
    reader.setMaximumFieldCount(static_cast<std::size_t>(sqlite3_limit(db, SQLITE_LIMIT_COLUMN, -1)));
    const auto& source = settings.importSource;
    std::string decoded;  // a file not in UTF-8, as UTF-8
    std::optional<DecodedText> decoding;
    UTF8Survey survey;
    if (source.kind == DataImportSource::Kind::text) {
        if (source.text.empty()) throw csvImportMissingDataError();
        reader.openData(source.text);
    } else {
        if (!source.url) throw csvImportMissingDataError();
        checkSourceFile(*source.url);
        survey = surveyUTF8(*source.url);
        if (survey.isUTF8()) {
            reader.openFile(*source.url);
        } else {
            decoding.emplace();
            decoded = source.readText(&*decoding);
            reader.openData(decoded);
        }
    }
    auto count = withStrayBytes(writeMaybeTransposed(db, settings, reader, pragma), survey);
    count.decoding = std::move(decoding);
    return count;
}

ImportCount importWithVirtualTable(sqlite3* db, const DataImportCSVSettings& settings, const std::string& pragma) {
    const auto& source = settings.importSource;
    // The module reads a file as a stream; text and files in another encoding go through a
    // private UTF-8 copy rather than one huge SQL literal.
    std::optional<TemporaryFile> copy;
    std::string path;
    std::optional<DecodedText> decoding;
    UTF8Survey survey;
    if (source.kind == DataImportSource::Kind::text) {
        if (source.text.empty()) throw csvImportMissingDataError();
        copy.emplace(source.text);
        path = copy->path();
    } else {
        if (!source.url) throw csvImportMissingDataError();
        checkSourceFile(*source.url);
        survey = surveyUTF8(*source.url);
        if (survey.isUTF8()) {
            path = source.url->string();
        } else {
            decoding.emplace();
            copy.emplace(source.readText(&*decoding));
            path = copy->path();
        }
    }
    // The import flavour of the module reads as the import's own reader does, and counts the
    // records that lose fields.
    CSVDroppedFields dropped;
    if (const int rc = registerCSVImportModule(db, &dropped); rc != SQLITE_OK)
        throw SQLiteError{rc, sqlite3_errmsg(db)};
    struct Unregister {
        sqlite3* db;
        ~Unregister() { unregisterCSVImportModule(db); }
    } unregister{db};

    const std::string create =
        "CREATE VIRTUAL TABLE temp.CobblemereCSVImport USING cobblemere_csv_import(filename = " + sqlLiteral(path) +
        ", separator = " + sqlLiteral(std::string(1, csvDelimiterCharacter(settings.delimiter))) + ")";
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
    StatementRecords records(db, statement, dropped);
    auto count = withStrayBytes(writeMaybeTransposed(db, settings, records, pragma), survey);
    count.decoding = std::move(decoding);
    return count;
}

}  // namespace

std::shared_ptr<DataImportCSV> DataImportCSV::create() { return std::shared_ptr<DataImportCSV>(new DataImportCSV()); }

DataImportCSV::DataImportCSV() : importingQueue_(std::make_unique<DispatchQueue>("DataImportCSV importing queue")) {
    installCSVModuleRegistration();
}

DataImportCSV::~DataImportCSV() = default;

std::int64_t DataImportCSV::importNow(const Settings& settings, bool useVirtualTable, std::string* warning) {
    if (warning) warning->clear();
    if (!settings.database) throw SQLiteError{-1, localizedString("No database to import into.")};
    installCSVModuleRegistration();
    const std::string pragma = PreferencesGeneral().foreignKeyConstraintsPragma();
    std::optional<SQLiteError> importError;
    ImportCount count;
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
            count = useVirtualTable ? importWithVirtualTable(local->dbHandler(), settings, pragma)
                                    : importWithReader(local->dbHandler(), settings, pragma);
        } catch (...) {
            importError = sqliteErrorFromError(std::current_exception());
        }
    });
    if (importError) throw *importError;
    if (error) throw *error;
    if (!ran) throw csvImportLoadDataError();
    if (warning) {
        *warning = droppedFieldsWarning(count.dropped);
        if (count.strayBytes > 0) {
            if (!warning->empty()) *warning += "\n";
            *warning += localizedFormat(
                "The file was read as UTF-8, since its %d UTF-8 character(s) of more than one byte clearly outnumber "
                "the %d byte(s) in it that are not UTF-8; those bytes were imported as they are (the first on line "
                "%d).",
                {std::to_string(count.utf8Characters), std::to_string(count.strayBytes),
                 std::to_string(count.firstStrayLine)});
        }
        if (count.decoding) {
            const std::string encoding = encodingWarning(*count.decoding);
            if (!warning->empty()) *warning += "\n";
            *warning += encoding;
        }
    }
    return count.records;
}

std::string DataImportCSV::encodingWarning(const DecodedText& decoding) {
    if (!decoding.weak) {
        return localizedFormat("The file is not in UTF-8; it was read as %@.", {decoding.encoding});
    }
    if (decoding.alternatives.empty()) {
        return localizedFormat(
            "Check the imported text: the file is not in UTF-8 and its encoding is only a weak guess; it was read as "
            "%@. If the text is wrong, save the file as UTF-8 and import it again.",
            {decoding.encoding});
    }
    std::string others;
    for (const auto& other : decoding.alternatives) others += (others.empty() ? "" : ", ") + other;
    return localizedFormat(
        "Check the imported text: the file is not in UTF-8 and its encoding is uncertain; it was read as %@, but "
        "would read almost as well as %@. If the text is wrong, save the file as UTF-8 and import it again.",
        {decoding.encoding, others});
}

std::string DataImportCSV::droppedFieldsWarning(const CSVDroppedFields& dropped) {
    if (dropped.recordCount == 0) return {};
    return localizedFormat(
        "%d record(s) had more fields than the first record; the extra fields were dropped (the first on line %d).",
        {std::to_string(dropped.recordCount), std::to_string(dropped.firstLine)});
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
        std::string warning;
        std::optional<SQLiteError> error;
        try {
            count = importNow(settings, useVirtualTable, &warning);
        } catch (...) {
            error = sqliteErrorFromError(std::current_exception());
        }
        // The engine travels to the main queue, so it is never released on its own queue.
        DispatchQueue::main().async([self = std::move(self), completion = std::move(completion), count,
                                     warning = error ? std::string() : std::move(warning),
                                     tableName = error ? std::string() : settings.tableName, error]() mutable {
            self->importing_ = false;
            self->warning_ = std::move(warning);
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
