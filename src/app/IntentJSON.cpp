/*
 * Converts intents and their responses to JSON objects and back. Writing goes through the put
 * overloads, which leave out absent values and send text through textJSON. Reading registers one
 * checking function per known key in a Reader, each bound to a field of a local result, and
 * Reader::read then walks the object and stops at the first refusal. The result is returned only
 * when the whole object passed, so a half-filled one never reaches the caller. A key has to be
 * spelled the same in the writer and the reader, since a key the reader does not know refuses the
 * object.
 */
#include "app/IntentJSON.h"

#include <functional>
#include <map>
#include <span>

#include "foundation/UTF8Text.h"
#include "platform/PropertyValue.h"

namespace cobblemere::IntentJSON {

// JSON text holds only UTF-8: other bytes travel as {"base64": …}, so every byte arrives.
JSON textJSON(const std::string& text) {
    if (isValidUTF8(text)) return text;
    std::string encoded;
    appendBase64(encoded, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return JSON{{"base64", std::move(encoded)}};
}

// Changes `out` only on success. The decoded bytes are not checked for UTF-8, so a base64 form of
// plain text is accepted too.
bool readTextJSON(const JSON& value, std::string& out) {
    if (value.is_string()) {
        out = value.get<std::string>();
        return true;
    }
    // The order matters: operator[] on a const JSON object requires the key to exist, so contains
    // has to come first. The size check refuses an object with further members beside "base64".
    if (!value.is_object() || value.size() != 1 || !value.contains("base64") || !value["base64"].is_string())
        return false;
    auto bytes = base64Decode(value["base64"].get_ref<const std::string&>());
    if (!bytes) return false;
    out.assign(bytes->begin(), bytes->end());
    return true;
}

namespace {

// Writes all three members even when they are empty, because Reader::folder accepts an object of
// exactly three.
JSON folderJSON(const IntentFolder& folder) {
    return JSON{{"identifier", textJSON(folder.identifier)},
                {"displayString", textJSON(folder.displayString)},
                {"url", textJSON(folder.url.string())}};
}

// Serves the flags and whole numbers. Text, folders and paths pick the non-template overloads
// below, which are preferred when both match equally well.
template <typename T>
void put(JSON& json, const char* key, const std::optional<T>& value) {
    if (value) json[key] = *value;
}

// Without this overload the template would store the raw bytes, and serializing a JSON string that
// is not UTF-8 throws by default.
void put(JSON& json, const char* key, const std::optional<std::string>& text) {
    if (text) json[key] = textJSON(*text);
}

void put(JSON& json, const char* key, const std::optional<IntentFolder>& folder) {
    if (folder) json[key] = folderJSON(*folder);
}

void put(JSON& json, const char* key, const std::optional<std::filesystem::path>& path) {
    if (path) json[key] = textJSON(path->string());
}

// Reads the members of one object through a table of readers; unknown members, or a reader
// that refuses its value, refuse the whole object.
class Reader {
public:
    using Read = std::function<bool(const JSON&, std::string&)>;

    // Keeps references to the object and to `error`, and the registered functions keep references
    // to the output fields and the key pointers. All of them have to outlive the call to read.
    Reader(const JSON& json, std::string& error, const char* what) : json_(json), error_(error), what_(what) {}

    // A name: text without NUL.
    void text(const char* key, std::optional<std::string>& out) {
        // Only registers the check; nothing is read until read() meets the key. Registering a key
        // twice would replace the first function.
        readers_[key] = [&out, key](const JSON& value, std::string& error) {
            std::string text;
            if (!readTextJSON(value, text)) return fail(error, key, "must be text");
            if (text.find('\0') != std::string::npos) return fail(error, key, "must not hold a NUL character");
            out = std::move(text);
            return true;
        };
    }
    // Content (SQL, CSV, result texts): any bytes, NUL included.
    void content(const char* key, std::optional<std::string>& out) {
        readers_[key] = [&out, key](const JSON& value, std::string& error) {
            std::string text;
            if (!readTextJSON(value, text)) return fail(error, key, "must be text");
            out = std::move(text);
            return true;
        };
    }
    void path(const char* key, std::optional<std::filesystem::path>& out) {
        readers_[key] = [&out, key](const JSON& value, std::string& error) {
            std::optional<std::string> text;
            if (!readPath(value, text, error, key)) return false;
            // readPath has set `text` whenever it returns true, so the dereference needs no check
            // of its own.
            out = std::filesystem::path(*text);
            return true;
        };
    }
    void flag(const char* key, std::optional<bool>& out) {
        readers_[key] = [&out, key](const JSON& value, std::string& error) {
            if (!value.is_boolean()) return fail(error, key, "must be true or false");
            out = value.get<bool>();
            return true;
        };
    }
    // The JSON type decides, not the value: 3 is accepted, while 3.0 is parsed as a floating-point
    // number and refused. No range is imposed here, so zero and negative counts pass.
    void integer(const char* key, std::optional<std::int64_t>& out) {
        readers_[key] = [&out, key](const JSON& value, std::string& error) {
            if (!value.is_number_integer()) return fail(error, key, "must be a whole number");
            out = value.get<std::int64_t>();
            return true;
        };
    }
    // `last` has to be the highest enumerator of Enum, and the enumerators have to run from 0
    // without gaps, as the range test is all that guards the cast. With last = 3, an export type
    // of 3 becomes markdown and 4 is refused.
    template <typename Enum>
    void choice(const char* key, Enum& out, std::int64_t last) {
        readers_[key] = [&out, key, last](const JSON& value, std::string& error) {
            // An unsigned number too large for int64 turns negative in get, so the test against 0
            // refuses it as well.
            if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > last) {
                return fail(error, key, "must be a number from 0 to " + std::to_string(last));
            }
            out = static_cast<Enum>(value.get<std::int64_t>());
            return true;
        };
    }
    void folder(const char* key, std::optional<IntentFolder>& out) {
        readers_[key] = [&out, key](const JSON& value, std::string& error) {
            std::string identifier, displayString;
            // Both texts are decoded inside the condition, after the checks that their keys exist.
            // The url is left to readPath, which gives its own message for a path that is not
            // absolute.
            if (!value.is_object() || value.size() != 3 || !value.contains("identifier") ||
                !value.contains("displayString") || !value.contains("url") ||
                !readTextJSON(value["identifier"], identifier) ||
                !readTextJSON(value["displayString"], displayString)) {
                return fail(error, key, "must be a folder (identifier, displayString, url)");
            }
            std::optional<std::string> url;
            if (!readPath(value["url"], url, error, key)) return false;
            out = IntentFolder{std::move(identifier), std::move(displayString), *url};
            return true;
        };
    }
    // Appends to `out` without clearing it, so the field should start empty. A bad item leaves the
    // earlier ones in place, which does no harm as the callers drop the result when read fails.
    void texts(const char* key, std::vector<std::string>& out) {
        readers_[key] = [&out, key](const JSON& value, std::string& error) {
            if (!value.is_array()) return fail(error, key, "must be a list of texts");
            for (const auto& item : value) {
                std::string text;
                if (!readTextJSON(item, text)) return fail(error, key, "must be a list of texts");
                out.push_back(std::move(text));
            }
            return true;
        };
    }

    // Goes by the members present, not by the registered keys: a key that is missing is no error
    // and its field keeps its initial value. A member that is required has to be checked
    // separately, as the response readers do for "code".
    bool read() {
        if (!json_.is_object()) {
            error_ = std::string(what_) + " must be a JSON object";
            return false;
        }
        for (const auto& [key, value] : json_.items()) {
            auto reader = readers_.find(key);
            if (reader == readers_.end()) {
                error_ = std::string(what_) + ": unknown member \"" + key + "\"";
                return false;
            }
            if (!reader->second(value, error_)) {
                // Puts the object's name before the reader's message, giving for example: Import
                // CSV: "columnCount" must be a whole number.
                error_ = std::string(what_) + ": " + error_;
                return false;
            }
        }
        return true;
    }

private:
    // Returns false so that a reader can set the message and refuse in one statement.
    static bool fail(std::string& error, const char* key, const std::string& why) {
        error = std::string("\"") + key + "\" " + why;
        return false;
    }
    static bool readPath(const JSON& value, std::optional<std::string>& out, std::string& error, const char* key) {
        std::string text;
        if (!readTextJSON(value, text)) return fail(error, key, "must be a path");
        // The empty test guards front(), which is undefined on an empty string. "/data/a.csv"
        // passes and "data/a.csv" does not; the path is neither normalized nor looked up on the
        // disk.
        if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos) {
            return fail(error, key, "must be an absolute path");
        }
        out = text;
        return true;
    }

    const JSON& json_;
    std::string& error_;
    const char* what_;
    std::map<std::string, Read> readers_;
};

// Registers the members of the common base, so both intents read them under the same rules.
void readSelection(Reader& reader, DatabaseSelectingIntent& intent) {
    reader.folder("externalFolder", intent.externalFolder);
    reader.text("database", intent.database);
}

}  // namespace

JSON toJSON(const RunQueryIntent& intent) {
    // Starts as an object because a default-constructed JSON value is null, which Reader::read
    // would refuse.
    JSON json = JSON::object();
    put(json, "externalFolder", intent.externalFolder);
    put(json, "database", intent.database);
    put(json, "query", intent.query);
    // Enumerations are written even when they are 0, unlike the optional members, which are left
    // out when absent.
    json["exportType"] = static_cast<std::int64_t>(intent.exportType);
    put(json, "includeHeader", intent.includeHeader);
    json["delimiter"] = static_cast<std::int64_t>(intent.delimiter);
    put(json, "saveToFolder", intent.saveToFolder);
    put(json, "saveToFileNamePrefix", intent.saveToFileNamePrefix);
    put(json, "runInApp", intent.runInApp);
    return json;
}

JSON toJSON(const ImportCSVIntent& intent) {
    JSON json = JSON::object();
    put(json, "externalFolder", intent.externalFolder);
    put(json, "database", intent.database);
    json["importSource"] = static_cast<std::int64_t>(intent.importSource);
    put(json, "csvFile", intent.csvFile);
    put(json, "csvText", intent.csvText);
    put(json, "csvExternalFolder", intent.csvExternalFolder);
    put(json, "csvFileInExternalFolder", intent.csvFileInExternalFolder);
    put(json, "transpose", intent.transpose);
    put(json, "firstLineIsHeader", intent.firstLineIsHeader);
    put(json, "columnCount", intent.columnCount);
    json["delimiter"] = static_cast<std::int64_t>(intent.delimiter);
    json["importTableOption"] = static_cast<std::int64_t>(intent.importTableOption);
    put(json, "inputTableName", intent.inputTableName);
    put(json, "chosenTableName", intent.chosenTableName);
    put(json, "truncateTableBeforeImport", intent.truncateTableBeforeImport);
    put(json, "runInApp", intent.runInApp);
    return json;
}

// "queryResults" is written even when there are none, as an empty array; the reader also takes a
// missing member as no results.
JSON toJSON(const RunQueryIntentResponse& response) {
    JSON json = JSON::object();
    json["code"] = response.code;
    put(json, "userActivityType", response.userActivityType);
    JSON texts = JSON::array();
    for (const auto& text : response.queryResults) texts.push_back(textJSON(text));
    json["queryResults"] = std::move(texts);
    put(json, "errorMessage", response.errorMessage);
    return json;
}

JSON toJSON(const ImportCSVIntentResponse& response) {
    JSON json = JSON::object();
    json["code"] = response.code;
    put(json, "userActivityType", response.userActivityType);
    put(json, "importResult", response.importResult);
    put(json, "errorMessage", response.errorMessage);
    put(json, "warning", response.warning);
    return json;
}

// An empty object is accepted and gives an intent with its defaults.
std::optional<RunQueryIntent> runQueryIntent(const JSON& json, std::string& error) {
    RunQueryIntent intent;
    Reader reader(json, error, "Run Query");
    readSelection(reader, intent);
    reader.content("query", intent.query);
    reader.choice("exportType", intent.exportType, 3);
    reader.flag("includeHeader", intent.includeHeader);
    reader.choice("delimiter", intent.delimiter, 3);
    reader.folder("saveToFolder", intent.saveToFolder);
    reader.text("saveToFileNamePrefix", intent.saveToFileNamePrefix);
    reader.flag("runInApp", intent.runInApp);
    // The registered functions write into `intent`, so its fields are filled only once this call
    // has run.
    if (!reader.read()) return std::nullopt;
    return intent;
}

// Checks the form of each member by itself, not how they fit together: importSource 2 without a
// csvFile passes here.
std::optional<ImportCSVIntent> importCSVIntent(const JSON& json, std::string& error) {
    ImportCSVIntent intent;
    Reader reader(json, error, "Import CSV");
    readSelection(reader, intent);
    reader.choice("importSource", intent.importSource, 3);
    reader.path("csvFile", intent.csvFile);
    reader.content("csvText", intent.csvText);
    reader.folder("csvExternalFolder", intent.csvExternalFolder);
    reader.text("csvFileInExternalFolder", intent.csvFileInExternalFolder);
    reader.flag("transpose", intent.transpose);
    reader.flag("firstLineIsHeader", intent.firstLineIsHeader);
    reader.integer("columnCount", intent.columnCount);
    reader.choice("delimiter", intent.delimiter, 3);
    // The limit is 2 here, as ImportToTableOption ends at chosenTableName.
    reader.choice("importTableOption", intent.importTableOption, 2);
    reader.text("inputTableName", intent.inputTableName);
    reader.text("chosenTableName", intent.chosenTableName);
    reader.flag("truncateTableBeforeImport", intent.truncateTableBeforeImport);
    reader.flag("runInApp", intent.runInApp);
    if (!reader.read()) return std::nullopt;
    return intent;
}

std::optional<RunQueryIntentResponse> runQueryResponse(const JSON& json, std::string& error) {
    // The code is checked ahead of the Reader because the response's constructor needs it and
    // read() would not notice that it is missing.
    if (!json.is_object() || !json.contains("code") || !json["code"].is_number_integer()) {
        error = "Run Query response: \"code\" must be a whole number";
        return std::nullopt;
    }
    RunQueryIntentResponse response(json["code"].get<std::int64_t>());
    // Takes the code a second time and is not used afterwards. It is there so that "code" counts
    // as a known member; otherwise read() would refuse every response.
    std::optional<std::int64_t> code;
    Reader reader(json, error, "Run Query response");
    reader.integer("code", code);
    reader.text("userActivityType", response.userActivityType);
    reader.texts("queryResults", response.queryResults);
    reader.content("errorMessage", response.errorMessage);
    if (!reader.read()) return std::nullopt;
    return response;
}

// Follows the same two steps as runQueryResponse: the required code first, then the optional
// members through the Reader.
std::optional<ImportCSVIntentResponse> importCSVResponse(const JSON& json, std::string& error) {
    if (!json.is_object() || !json.contains("code") || !json["code"].is_number_integer()) {
        error = "Import CSV response: \"code\" must be a whole number";
        return std::nullopt;
    }
    ImportCSVIntentResponse response(json["code"].get<std::int64_t>());
    std::optional<std::int64_t> code;
    Reader reader(json, error, "Import CSV response");
    reader.integer("code", code);
    reader.text("userActivityType", response.userActivityType);
    // Result and message texts are read as content, so a NUL inside them does not refuse the
    // response, as it would in userActivityType.
    reader.content("importResult", response.importResult);
    reader.content("errorMessage", response.errorMessage);
    reader.content("warning", response.warning);
    if (!reader.read()) return std::nullopt;
    return response;
}

}  // namespace cobblemere::IntentJSON
