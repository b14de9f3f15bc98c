#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/JSONDeclarations.h"

namespace cobblemere {

// One indexed column. `field` is empty for an indexed expression.
class CMDatabaseIndexFieldInfo {
public:
    CMDatabaseIndexFieldInfo(std::string field, bool desc, std::string collation, std::int64_t sequenceNumber)
        : field(std::move(field)), desc(desc), collation(std::move(collation)), sequenceNumber(sequenceNumber) {}
    virtual ~CMDatabaseIndexFieldInfo() = default;

    std::string field;
    bool desc;
    std::string collation;
    std::int64_t sequenceNumber;  // 0-based position within the index

    virtual std::shared_ptr<CMDatabaseIndexFieldInfo> copy() const;
    friend bool operator==(const CMDatabaseIndexFieldInfo&, const CMDatabaseIndexFieldInfo&) = default;
    // "field: a, desc: false, collation: BINARY, sequenceNumber: 0"
    std::string description() const;

    virtual JSON toJSON() const;
    static CMDatabaseIndexFieldInfo fromJSON(const JSON& json);  // throws CMJSONDecodingError
};

// One index of a table.
class CMDatabaseIndexInfo {
public:
    // How the index came to exist; raw values are the origin codes of PRAGMA index_list.
    enum class Origin {
        createdByCreateIndexStatement,
        createdByUniqueConstraint,
        createdByPrimaryKeyConstraint,
        unknown
    };
    static std::string rawValue(Origin origin);                             // "c", "u", "pk", ""
    static std::optional<Origin> originFromRawValue(std::string_view raw);  // other texts: none
    // "CREATE INDEX statement", "UNIQUE constraint", "PRIMARY KEY constraint" (localized); empty for unknown.
    static std::string localizedTitle(Origin origin);

    CMDatabaseIndexInfo(std::string sequence, std::string name, std::string tableName,
                        std::vector<std::shared_ptr<CMDatabaseIndexFieldInfo>> fieldInfos, bool unique, Origin origin,
                        bool partial, std::string partialSQL)
        : sequence(std::move(sequence)),
          name(std::move(name)),
          tableName(std::move(tableName)),
          fieldInfos(std::move(fieldInfos)),
          unique(unique),
          origin(origin),
          partial(partial),
          partialSQL(std::move(partialSQL)) {}
    virtual ~CMDatabaseIndexInfo() = default;

    std::string sequence;  // as PRAGMA index_list reports it
    std::string name;
    std::string tableName;
    std::vector<std::shared_ptr<CMDatabaseIndexFieldInfo>> fieldInfos;
    bool unique;
    Origin origin;
    bool partial;
    // The stored CREATE INDEX statement of an index that cannot be rebuilt from its columns: a
    // partial index (WHERE clause) or an index on an expression. Empty for other indexes.
    std::string partialSQL;

    // The column text shown for the index: "a COLLATE BINARY ASC, b COLLATE NOCASE DESC",
    // names as stored.
    virtual std::string columnsSQL() const;
    // Deep: the column records are copied too.
    virtual std::shared_ptr<CMDatabaseIndexInfo> copy() const;
    // The statement that recreates the index; empty for indexes owned by a constraint (or of
    // unknown origin), and for an index on an expression whose stored statement is unknown.
    virtual std::string createSQL() const;
    // "DROP INDEX name ;"; empty for indexes owned by a constraint.
    virtual std::string dropSQL() const;
    // True when a column is an expression (it has no name).
    bool hasExpressionColumn() const;

    // Every field but `sequence`; column records compared by value.
    friend bool operator==(const CMDatabaseIndexInfo& a, const CMDatabaseIndexInfo& b);
    std::string description() const;

    virtual JSON toJSON() const;
    static CMDatabaseIndexInfo fromJSON(const JSON& json);  // throws CMJSONDecodingError
};

void to_json(JSON& json, const CMDatabaseIndexFieldInfo& field);
void to_json(JSON& json, const CMDatabaseIndexInfo& index);

}  // namespace cobblemere
