/*
 * Moves a foreign key between a parsed constraint, plain fields, SQL text and JSON. The parsing
 * constructor fills in default actions, and constraintSQL writes whatever the fields then hold.
 * The JSON form needs every key except the constraint name, which exists only for named
 * constraints.
 */
#include "database/CMDatabaseForeignKeyInfo.h"

#include "foundation/CMJSONCoder.h"

#include <algorithm>

#include "database/ToSQL.h"
#include "sql/AppendWithSpace.h"
#include "sql/ParsedTableConstraintUnit.h"

namespace cobblemere {

namespace {

// An empty list gives empty text, so constraintSQL checks for columns before it opens a
// parenthesis.
std::string identifierList(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) text += ", ";
        text += sqlIdentifier(names[i]);
    }
    return text;
}

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a holds. Only A to Z are folded, so the result does not depend on the locale.
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::vector<std::string> stringArray(const JSON& object, std::string_view key) {
    const JSON& value = CMJSONCoder::requiredValue(object, key);
    CMJSONCoder::requireArray(value, key);
    std::vector<std::string> list;
    for (const auto& item : value) list.push_back(CMJSONCoder::stringValue(item, key));
    return list;
}

}  // namespace

// Without a REFERENCES clause the parent table and its columns stay empty. With a clause that says
// only ON DELETE CASCADE, onDelete becomes CASCADE and onUpdate keeps NO ACTION.
CMDatabaseForeignKeyInfo::CMDatabaseForeignKeyInfo(const TableConstraintUnitForeignKey& constraint)
    : fields(constraint.columnNames),
      onUpdate("NO ACTION"),
      onDelete("NO ACTION"),
      deferred(false),
      constraintName(constraint.constraintName) {
    if (const auto& clause = constraint.foreignKeyClause) {
        referencedTable = clause->foreignTable;
        referencedFields = clause->columnNames;
        if (!clause->onUpdate.empty()) onUpdate = clause->onUpdate;
        if (!clause->onDelete.empty()) onDelete = clause->onDelete;
        // SQL keywords have no letter case: "deferrable initially deferred" is the same clause.
        deferred = equalsIgnoringASCIICase(clause->deferrable, "DEFERRABLE INITIALLY DEFERRED");
    }
}

// The members are held by value, so changing the copy leaves this key alone.
std::shared_ptr<CMDatabaseForeignKeyInfo> CMDatabaseForeignKeyInfo::copy() const {
    return std::make_shared<CMDatabaseForeignKeyInfo>(*this);
}

std::string CMDatabaseForeignKeyInfo::constraintSQL() const {
    if (fields.empty()) return {};
    std::string text;
    if (!constraintName.empty()) text = "CONSTRAINT " + sqlIdentifier(constraintName);
    appendWithSpace(text, "FOREIGN KEY");
    appendWithSpace(text, "(");
    appendWithSpace(text, identifierList(fields));
    appendWithSpace(text, ")");
    appendWithSpace(text, "REFERENCES");
    appendWithSpace(text, sqlIdentifier(referencedTable));
    if (!referencedFields.empty()) {
        appendWithSpace(text, "(");
        appendWithSpace(text, identifierList(referencedFields));
        appendWithSpace(text, ")");
    }
    // A parsed key without actions arrives here with NO ACTION in both fields, so both are spelled
    // out; only an empty action is left out.
    if (!onDelete.empty()) {
        appendWithSpace(text, "ON DELETE");
        appendWithSpace(text, onDelete);
    }
    if (!onUpdate.empty()) {
        appendWithSpace(text, "ON UPDATE");
        appendWithSpace(text, onUpdate);
    }
    // Other forms, such as DEFERRABLE INITIALLY IMMEDIATE, became false on parsing and write
    // nothing here, which SQLite treats as immediate checking.
    if (deferred) appendWithSpace(text, "DEFERRABLE INITIALLY DEFERRED");
    return text;
}

JSON CMDatabaseForeignKeyInfo::toJSON() const {
    JSON json = JSON::object();
    json["fields"] = fields;
    json["referencedTable"] = referencedTable;
    json["referencedFields"] = referencedFields;
    json["onUpdate"] = onUpdate;
    json["onDelete"] = onDelete;
    json["deferred"] = deferred;
    if (!constraintName.empty()) json["constraintName"] = constraintName;
    return json;
}

CMDatabaseForeignKeyInfo CMDatabaseForeignKeyInfo::fromJSON(const JSON& json) {
    CMDatabaseForeignKeyInfo key(stringArray(json, "fields"), CMJSONCoder::decodeString(json, "referencedTable"),
                                 stringArray(json, "referencedFields"), CMJSONCoder::decodeString(json, "onUpdate"),
                                 CMJSONCoder::decodeString(json, "onDelete"),
                                 CMJSONCoder::decodeBool(json, "deferred"));
    // The constructor takes no name, so it is set afterwards; a missing key becomes the empty name
    // that toJSON leaves out, and an unnamed key survives the round trip unchanged.
    key.constraintName = CMJSONCoder::decodeOptionalString(json, "constraintName").value_or("");
    return key;
}

void to_json(JSON& json, const CMDatabaseForeignKeyInfo& key) { json = key.toJSON(); }

}  // namespace cobblemere
