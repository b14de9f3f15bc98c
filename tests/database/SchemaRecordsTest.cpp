/*
 * Pins the SQL text, equality, copying and JSON round trips of the small records that describe a
 * table's columns, foreign keys, indexes, primary key and triggers. Records are mostly built by
 * hand and compared with literal text, so a change of spacing or clause order fails here; one test
 * takes foreign keys from a parsed CREATE TABLE instead. The index tests share makeIndex, which
 * returns a fresh two-column index on each call, so a test can edit its own.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "database/CMDatabaseFieldInfo.h"
#include "foundation/CMJSONCoder.h"
#include "database/CMDatabaseForeignKeyInfo.h"
#include "database/CMDatabaseIndexInfo.h"
#include "database/CMDatabasePrimaryKeyInfo.h"
#include "database/CMDatabaseTriggerInfo.h"
#include "sql/CMDatabaseParsedTable.h"

namespace cobblemere {
namespace {

using Origin = CMDatabaseIndexInfo::Origin;

TEST(SchemaRecordsTest, FieldInfoJSONKeepsAbsentAndEmptyDefaultsApart) {
    CMDatabaseFieldInfo absent("a", "INT", std::nullopt, 1, true, "BINARY", true);
    CMDatabaseFieldInfo empty("a", "INT", std::string(), 1, true, "BINARY", true);
    EXPECT_FALSE(absent == empty);
    // No default is written by leaving the key out, while an empty string is written as a value;
    // decoding has to keep the two unequal.
    JSON json = absent.toJSON();
    EXPECT_FALSE(json.contains("defaultValue"));
    EXPECT_EQ(CMDatabaseFieldInfo::fromJSON(json), absent);
    EXPECT_EQ(CMDatabaseFieldInfo::fromJSON(empty.toJSON()), empty);
    // An explicit null also reads as no default, whereas the missing notNull below throws instead
    // of falling back to a value.
    json["defaultValue"] = nullptr;
    EXPECT_EQ(CMDatabaseFieldInfo::fromJSON(json), absent);
    json.erase("notNull");
    EXPECT_THROW(CMDatabaseFieldInfo::fromJSON(json), CMJSONDecodingError);
}

TEST(SchemaRecordsTest, ForeignKeyConstraintText) {
    // The last two strings are the ON UPDATE and then the ON DELETE action, the reverse of the
    // order in which the text prints them. An empty action prints no clause.
    CMDatabaseForeignKeyInfo key({"a", "b"}, "parent", {"x", "y"}, "", "CASCADE", false);
    EXPECT_EQ(key.constraintSQL(), "FOREIGN KEY ( a, b ) REFERENCES parent ( x, y ) ON DELETE CASCADE");
    // A keyword, a space or a double quote in a name forces quoting, with inner quotes doubled;
    // the plain id stays bare.
    CMDatabaseForeignKeyInfo quoted({"select", "a b"}, "my \"t\"", {"id"}, "SET NULL", "NO ACTION", true);
    EXPECT_EQ(quoted.constraintSQL(),
              "FOREIGN KEY ( \"select\", \"a b\" ) REFERENCES \"my \"\"t\"\"\" ( id ) "
              "ON DELETE NO ACTION ON UPDATE SET NULL DEFERRABLE INITIALLY DEFERRED");
    // Without child columns there is no constraint to write. Without referenced columns just the
    // list is dropped, which SQLite reads as the parent's primary key.
    EXPECT_EQ(CMDatabaseForeignKeyInfo({}, "p", {"id"}, "", "", false).constraintSQL(), "");
    EXPECT_EQ(CMDatabaseForeignKeyInfo({"a"}, "p", {}, "", "", false).constraintSQL(),
              "FOREIGN KEY ( a ) REFERENCES p");

    auto copy = key.copy();
    EXPECT_TRUE(*copy == key);
    copy->onDelete = "RESTRICT";
    EXPECT_FALSE(*copy == key);
    EXPECT_EQ(key.onDelete, "CASCADE");
    EXPECT_TRUE(CMDatabaseForeignKeyInfo::fromJSON(quoted.toJSON()) == quoted);
}

TEST(SchemaRecordsTest, ForeignKeyFromParsedConstraint) {
    CMDatabaseParsedTable table(nullptr,
                                "CREATE TABLE t(a REFERENCES p(id), b REFERENCES q(id) deferrable initially deferred, "
                                "c REFERENCES r(id) ON DELETE CASCADE DEFERRABLE INITIALLY IMMEDIATE, "
                                "FOREIGN KEY (a, b) REFERENCES s)");
    auto units = table.foreignKeyConstraints();
    ASSERT_EQ(units.size(), 4u);
    // The units come in the order written, so the column constraints of a, b and c precede the
    // table-level key.
    CMDatabaseForeignKeyInfo plain(*units[0]), lower(*units[1]), immediate(*units[2]), tableLevel(*units[3]);
    // A parsed key with no written actions gets NO ACTION spelled out, unlike a hand-built record
    // whose actions are empty.
    EXPECT_EQ(plain.constraintSQL(), "FOREIGN KEY ( a ) REFERENCES p ( id ) ON DELETE NO ACTION ON UPDATE NO ACTION");
    // Keywords have no letter case: the lower-case clause survives the round trip.
    EXPECT_TRUE(lower.deferred);
    // INITIALLY IMMEDIATE makes a key deferrable but not deferred from the start, so the flag
    // stays false.
    EXPECT_FALSE(immediate.deferred);
    EXPECT_EQ(immediate.onDelete, "CASCADE");
    EXPECT_EQ(tableLevel.fields, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(tableLevel.referencedFields.empty());
    // A unit that carries no REFERENCES part must still convert, with an empty table name and the
    // default actions.
    TableConstraintUnitForeignKey bare;
    bare.columnNames = {"z"};
    CMDatabaseForeignKeyInfo withoutClause(bare);
    EXPECT_EQ(withoutClause.referencedTable, "");
    EXPECT_EQ(withoutClause.onUpdate, "NO ACTION");
}

// Builds a unique, non-partial index on name (NOCASE, ascending) and age (BINARY, descending). The
// field records are newly allocated each time, so edits through one result do not reach another.
std::shared_ptr<CMDatabaseIndexInfo> makeIndex(Origin origin, std::string name = "by_name",
                                               std::string table = "person") {
    return std::make_shared<CMDatabaseIndexInfo>(
        "0", std::move(name), std::move(table),
        std::vector<std::shared_ptr<CMDatabaseIndexFieldInfo>>{
            std::make_shared<CMDatabaseIndexFieldInfo>("name", false, "NOCASE", 0),
            std::make_shared<CMDatabaseIndexFieldInfo>("age", true, "BINARY", 1)},
        true, origin, false, "");
}

TEST(SchemaRecordsTest, IndexStatements) {
    auto index = makeIndex(Origin::createdByCreateIndexStatement);
    EXPECT_EQ(index->createSQL(),
              "CREATE UNIQUE INDEX by_name ON person ( name COLLATE NOCASE ASC, age COLLATE BINARY DESC );");
    EXPECT_EQ(index->dropSQL(), "DROP INDEX by_name ;");
    EXPECT_EQ(index->columnsSQL(), "name COLLATE NOCASE ASC, age COLLATE BINARY DESC");
    // SQLite itself makes the indexes behind UNIQUE and PRIMARY KEY and refuses to drop them, so
    // these origins, like an unknown one, give no statement.
    for (auto origin : {Origin::createdByUniqueConstraint, Origin::createdByPrimaryKeyConstraint, Origin::unknown}) {
        EXPECT_EQ(makeIndex(origin)->createSQL(), "");
        EXPECT_EQ(makeIndex(origin)->dropSQL(), "");
    }
    auto quoted = makeIndex(Origin::createdByCreateIndexStatement, "order", "a b");
    quoted->unique = false;
    // With an empty collation createSQL leaves the COLLATE clause out and relies on the column's
    // own.
    quoted->fieldInfos[0]->collation = "";
    quoted->fieldInfos[0]->field = "my col";
    EXPECT_EQ(quoted->createSQL(), "CREATE INDEX \"order\" ON \"a b\" ( \"my col\" ASC, age COLLATE BINARY DESC );");
    EXPECT_EQ(quoted->columnsSQL(), "my col COLLATE  ASC, age COLLATE BINARY DESC");
    EXPECT_EQ(quoted->dropSQL(), "DROP INDEX \"order\" ;");

    // A partial index is not composed from its fields: createSQL gives partialSQL closed by a
    // semicolon, so an empty one leaves the semicolon alone.
    index->partial = true;
    EXPECT_EQ(index->createSQL(), ";");
    index->partialSQL = "CREATE INDEX i ON t(a) WHERE a > 0;";
    EXPECT_EQ(index->createSQL(), "CREATE INDEX i ON t(a) WHERE a > 0; ;");
    // An expression column has no name: never an index on "".
    auto expression = makeIndex(Origin::createdByCreateIndexStatement);
    expression->fieldInfos[0]->field = "";
    EXPECT_EQ(expression->createSQL(), "");
    // The stored statement is used although partial is still false, because the fields cannot
    // express lower(a).
    expression->partialSQL = "CREATE INDEX e ON t(lower(a));";
    EXPECT_EQ(expression->createSQL(), "CREATE INDEX e ON t(lower(a)); ;");
}

TEST(SchemaRecordsTest, IndexCopyEqualityAndJSON) {
    auto index = makeIndex(Origin::createdByCreateIndexStatement);
    auto copy = index->copy();
    EXPECT_TRUE(*copy == *index);
    // The sequence does not take part in equality, so indexes differing just in their position
    // compare equal.
    copy->sequence = "7";
    EXPECT_TRUE(*copy == *index);
    // The copy owns its field records; sharing the pointers would turn the original's column
    // descending as well.
    copy->fieldInfos[0]->desc = true;
    EXPECT_FALSE(index->fieldInfos[0]->desc);
    EXPECT_FALSE(*copy == *index);
    auto swapped = index->copy();
    // Column order is part of an index's meaning, so the same fields swapped are a different
    // index.
    std::swap(swapped->fieldInfos[0], swapped->fieldInfos[1]);
    EXPECT_FALSE(*swapped == *index);

    JSON json = index->toJSON();
    EXPECT_EQ(json["origin"], "c");
    auto decoded = CMDatabaseIndexInfo::fromJSON(json);
    EXPECT_TRUE(decoded == *index);
    // Checked apart, since the equality above would not notice a lost sequence.
    EXPECT_EQ(decoded.sequence, "0");
    // Codes match by exact case: C is refused although c is accepted.
    for (const char* bad : {"x", "C", "PK"}) {
        json["origin"] = bad;
        try {
            CMDatabaseIndexInfo::fromJSON(json);
            ADD_FAILURE() << bad;
        } catch (const CMJSONDecodingError& e) {
            EXPECT_EQ(e.kind(), CMJSONDecodingError::Kind::dataCorrupted);
        }
    }
    // An empty code is valid and means an unknown origin, unlike the unrecognised codes above.
    json["origin"] = "";
    EXPECT_EQ(CMDatabaseIndexInfo::fromJSON(json).origin, Origin::unknown);
    // The key is required even though this index is not partial and its value is empty.
    json.erase("partialSQL");
    EXPECT_THROW(CMDatabaseIndexInfo::fromJSON(json), CMJSONDecodingError);
    EXPECT_EQ(index->fieldInfos[1]->description(), "field: age, desc: true, collation: BINARY, sequenceNumber: 1");
    // The designer's index list tells each known origin apart by its title; an unknown one has none.
    std::set<std::string> titles;
    for (auto origin : {Origin::createdByCreateIndexStatement, Origin::createdByUniqueConstraint,
                        Origin::createdByPrimaryKeyConstraint}) {
        const std::string title = CMDatabaseIndexInfo::localizedTitle(origin);
        EXPECT_FALSE(title.empty());
        // The insert reports false for a title already in the set, so two origins sharing one fail
        // here.
        EXPECT_TRUE(titles.insert(title).second) << title;
    }
    EXPECT_EQ(CMDatabaseIndexInfo::localizedTitle(Origin::unknown), "");
}

TEST(SchemaRecordsTest, PrimaryKeyAndTriggerJSON) {
    CMDatabasePrimaryKeyInfo key("rowid", 1, true);
    JSON json = key.toJSON();
    // Comparing the whole text also fixes the key order; sorted keys would put isAutoPrimaryKey
    // before sequenceNumber.
    EXPECT_EQ(CMJSONCoder::encodeJSON(json), R"({"fieldName":"rowid","sequenceNumber":1,"isAutoPrimaryKey":true})");
    json.erase("isAutoPrimaryKey");
    EXPECT_THROW(CMDatabasePrimaryKeyInfo::fromJSON(json), CMJSONDecodingError);
    CMDatabaseTriggerInfo trigger("tr", "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END");
    auto back = CMDatabaseTriggerInfo::fromJSON(trigger.toJSON());
    EXPECT_EQ(back.name, "tr");
    EXPECT_EQ(back.sql, trigger.sql);
}

}  // namespace
}  // namespace cobblemere
