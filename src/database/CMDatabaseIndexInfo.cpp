/*
 * Describes an index and its columns, and writes it as SQL, JSON and readable text. The origin
 * decides whether there is SQL at all: only an index made by CREATE INDEX can be created or
 * dropped by its own statement. The columns are held through shared pointers, so copying and
 * comparing must go through to the objects behind them. None of those pointers may be null, since
 * the methods that walk the list dereference them unchecked.
 */
#include "database/CMDatabaseIndexInfo.h"

#include "foundation/CMJSONCoder.h"
#include "database/ToSQL.h"
#include "platform/LocalizedString.h"
#include "sql/AppendWithSpace.h"

namespace cobblemere {

std::shared_ptr<CMDatabaseIndexFieldInfo> CMDatabaseIndexFieldInfo::copy() const {
    return std::make_shared<CMDatabaseIndexFieldInfo>(*this);
}

std::string CMDatabaseIndexFieldInfo::description() const {
    return "field: " + field + ", desc: " + (desc ? "true" : "false") + ", collation: " + collation +
           ", sequenceNumber: " + std::to_string(sequenceNumber);
}

JSON CMDatabaseIndexFieldInfo::toJSON() const {
    JSON json = JSON::object();
    json["field"] = field;
    json["desc"] = desc;
    json["collation"] = collation;
    json["sequenceNumber"] = sequenceNumber;
    return json;
}

CMDatabaseIndexFieldInfo CMDatabaseIndexFieldInfo::fromJSON(const JSON& json) {
    return CMDatabaseIndexFieldInfo(CMJSONCoder::decodeString(json, "field"), CMJSONCoder::decodeBool(json, "desc"),
                                    CMJSONCoder::decodeString(json, "collation"),
                                    CMJSONCoder::decodeInt64(json, "sequenceNumber"));
}

std::string CMDatabaseIndexInfo::rawValue(Origin origin) {
    switch (origin) {
    case Origin::createdByCreateIndexStatement:
        return "c";
    case Origin::createdByUniqueConstraint:
        return "u";
    case Origin::createdByPrimaryKeyConstraint:
        return "pk";
    case Origin::unknown:
        return "";
    }
    return "";
}

// Searches by what rawValue writes, which keeps the two functions inverse. A code that no origin
// writes gives nullopt, which is not the same as Origin::unknown. A new origin must be added to
// this list as well as to the switches.
std::optional<CMDatabaseIndexInfo::Origin> CMDatabaseIndexInfo::originFromRawValue(std::string_view raw) {
    for (auto origin : {Origin::createdByCreateIndexStatement, Origin::createdByUniqueConstraint,
                        Origin::createdByPrimaryKeyConstraint, Origin::unknown}) {
        if (raw == rawValue(origin)) return origin;
    }
    return std::nullopt;
}

std::string CMDatabaseIndexInfo::localizedTitle(Origin origin) {
    switch (origin) {
    case Origin::createdByCreateIndexStatement:
        return localizedString("CREATE INDEX statement");
    case Origin::createdByUniqueConstraint:
        return localizedString("UNIQUE constraint");
    case Origin::createdByPrimaryKeyConstraint:
        return localizedString("PRIMARY KEY constraint");
    case Origin::unknown:
        return {};
    }
    return {};
}

// Gives text such as "a COLLATE NOCASE ASC, b COLLATE BINARY DESC". Names appear as stored,
// whereas createSQL passes them through sqlIdentifier.
std::string CMDatabaseIndexInfo::columnsSQL() const {
    std::string text;
    for (std::size_t i = 0; i < fieldInfos.size(); ++i) {
        const auto& f = *fieldInfos[i];
        if (i) text += ", ";
        text += f.field + " COLLATE " + f.collation + " " + (f.desc ? "DESC" : "ASC");
    }
    return text;
}

std::shared_ptr<CMDatabaseIndexInfo> CMDatabaseIndexInfo::copy() const {
    auto index = std::make_shared<CMDatabaseIndexInfo>(*this);
    // Copying the index copied only the pointers. Without this loop, editing a column of the copy
    // would also change the original.
    for (auto& field : index->fieldInfos) field = field->copy();
    return index;
}

bool CMDatabaseIndexInfo::hasExpressionColumn() const {
    for (const auto& f : fieldInfos) {
        if (f->field.empty()) return true;
    }
    return false;
}

// A unique index i on table t with column a, collation NOCASE, ascending, gives "CREATE UNIQUE
// INDEX i ON t ( a COLLATE NOCASE ASC );". The statement assembled from the fields has no WHERE
// clause, so a partial index uses its stored statement; rebuilt from the columns, it would cover
// every row.
std::string CMDatabaseIndexInfo::createSQL() const {
    if (origin != Origin::createdByCreateIndexStatement) return {};
    // An expression has no name to write: only the stored statement recreates such an index.
    if (partial || hasExpressionColumn()) {
        // An expression index without a stored statement gives empty text, so callers must be
        // ready for no SQL even when the origin is CREATE INDEX.
        if (!partial && partialSQL.empty()) return {};
        std::string text = partialSQL;
        appendWithSpace(text, ";");
        return text;
    }
    std::string text = "CREATE";
    if (unique) appendWithSpace(text, "UNIQUE");
    appendWithSpace(text, "INDEX");
    appendWithSpace(text, sqlIdentifier(name));
    appendWithSpace(text, "ON");
    appendWithSpace(text, sqlIdentifier(tableName));
    appendWithSpace(text, "(");
    std::string columns;
    for (std::size_t i = 0; i < fieldInfos.size(); ++i) {
        const auto& f = *fieldInfos[i];
        std::string column = sqlIdentifier(f.field);
        // COLLATE without a name is a syntax error, so an empty collation drops the whole clause.
        if (!f.collation.empty()) {
            appendWithSpace(column, "COLLATE");
            appendWithSpace(column, f.collation);
        }
        appendWithSpace(column, f.desc ? "DESC" : "ASC");
        if (i) columns += ", ";
        columns += column;
    }
    appendWithSpace(text, columns);
    appendWithSpace(text, ");");
    return text;
}

std::string CMDatabaseIndexInfo::dropSQL() const {
    // SQLite refuses to drop an index that belongs to a UNIQUE or PRIMARY KEY constraint; it goes
    // only with its table.
    if (origin != Origin::createdByCreateIndexStatement) return {};
    std::string text = "DROP";
    appendWithSpace(text, "INDEX");
    appendWithSpace(text, sqlIdentifier(name));
    appendWithSpace(text, ";");
    return text;
}

// The sequence is not compared, so two indexes that differ only in it are equal. The column counts
// must match before the loop, which uses one position for both lists.
bool operator==(const CMDatabaseIndexInfo& a, const CMDatabaseIndexInfo& b) {
    if (a.name != b.name || a.tableName != b.tableName || a.unique != b.unique || a.origin != b.origin ||
        a.partial != b.partial || a.partialSQL != b.partialSQL || a.fieldInfos.size() != b.fieldInfos.size())
        return false;
    for (std::size_t i = 0; i < a.fieldInfos.size(); ++i) {
        // Compares the columns themselves; comparing the pointers would make a copy differ from
        // its original.
        if (!(*a.fieldInfos[i] == *b.fieldInfos[i])) return false;
    }
    return true;
}

std::string CMDatabaseIndexInfo::description() const {
    std::string fields;
    for (std::size_t i = 0; i < fieldInfos.size(); ++i) {
        if (i) fields += ", ";
        fields += fieldInfos[i]->description();
    }
    return "name: " + name + ", fieldInfos: [" + fields + "], unique: " + (unique ? "true" : "false");
}

JSON CMDatabaseIndexInfo::toJSON() const {
    JSON json = JSON::object();
    json["sequence"] = sequence;
    json["name"] = name;
    json["tableName"] = tableName;
    JSON fields = JSON::array();
    for (const auto& f : fieldInfos) fields.push_back(f->toJSON());
    json["fieldInfos"] = std::move(fields);
    json["unique"] = unique;
    json["origin"] = rawValue(origin);
    json["partial"] = partial;
    json["partialSQL"] = partialSQL;
    return json;
}

CMDatabaseIndexInfo CMDatabaseIndexInfo::fromJSON(const JSON& json) {
    const JSON& fieldsJSON = CMJSONCoder::requiredValue(json, "fieldInfos");
    CMJSONCoder::requireArray(fieldsJSON, "fieldInfos");
    std::vector<std::shared_ptr<CMDatabaseIndexFieldInfo>> fields;
    for (const auto& item : fieldsJSON)
        fields.push_back(std::make_shared<CMDatabaseIndexFieldInfo>(CMDatabaseIndexFieldInfo::fromJSON(item)));
    const std::string originText = CMJSONCoder::decodeString(json, "origin");
    auto origin = originFromRawValue(originText);
    // An unrecognised code is refused and not read as Origin::unknown, so one bad index makes the
    // decoding fail instead of losing its origin silently.
    if (!origin)
        throw CMJSONDecodingError(CMJSONDecodingError::Kind::dataCorrupted,
                                  "Unknown index origin \"" + originText + "\"");
    return CMDatabaseIndexInfo(CMJSONCoder::decodeString(json, "sequence"), CMJSONCoder::decodeString(json, "name"),
                               CMJSONCoder::decodeString(json, "tableName"), std::move(fields),
                               CMJSONCoder::decodeBool(json, "unique"), *origin,
                               CMJSONCoder::decodeBool(json, "partial"), CMJSONCoder::decodeString(json, "partialSQL"));
}

void to_json(JSON& json, const CMDatabaseIndexFieldInfo& field) { json = field.toJSON(); }
void to_json(JSON& json, const CMDatabaseIndexInfo& index) { json = index.toJSON(); }

}  // namespace cobblemere
