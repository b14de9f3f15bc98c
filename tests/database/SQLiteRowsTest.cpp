#include "database/SQLiteRows.h"
#include "foundation/CMJSONCoder.h"

#include "database/SQLiteLocalDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cobblemere {
namespace {

using Row = SQLiteRows::Row;

// Every value a cell can hold comes back as the same value, with the same text.
TEST(SQLiteRowsTest, ValuesComeBackUnchanged) {
    const std::vector<SQLiteValue> values = {
        SQLiteValue::null(),
        SQLiteValue::integer("0"),
        SQLiteValue::integer("-9223372036854775808"),
        SQLiteValue::integer("9223372036854775807"),
        SQLiteValue::integer("007"),    // not the canonical text of 7: kept as typed
        SQLiteValue::integer("12abc"),  // no number at all
        SQLiteValue::real(0.1 + 0.2),
        SQLiteValue::real(-0.0),
        SQLiteValue::real(5e-324),
        SQLiteValue::real(1e300),
        SQLiteValue::real(HUGE_VAL),
        SQLiteValue::real(-HUGE_VAL),
        SQLiteValue::float_("1.50"),  // a typed float text that is not the shortest form
        SQLiteValue::float_("NaN"),
        SQLiteValue::text(""),
        SQLiteValue::text(std::string("a\0b", 3)),
        SQLiteValue::text(std::string(100000, 'x')),  // larger than a block
        SQLiteValue::blob({}),
        SQLiteValue::blob({0, 0xff, 0x10}),
    };
    SQLiteRows rows;
    for (const auto& value : values) rows.push_back(Row{value, SQLiteValue::integer("1")});
    ASSERT_EQ(rows.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const SQLiteCell cell = rows[i][0];
        const SQLiteValue back = cell.value();
        EXPECT_EQ(back.kind(), values[i].kind()) << i;
        EXPECT_EQ(back.textType(), values[i].textType()) << i;
        EXPECT_EQ(back.textValue(), values[i].textValue()) << i;
        EXPECT_EQ(back.blobValue(), values[i].blobValue()) << i;
        EXPECT_EQ(cell.textValue(), values[i].textValue()) << i;
        EXPECT_EQ(cell.displayText(), values[i].displayText()) << i;
        EXPECT_EQ(cell.sqlLiteral(), values[i].sqlLiteral()) << i;
        EXPECT_EQ(cell.toJSON(), values[i].toJSON()) << i;
    }
    // Canonical number texts keep their number.
    EXPECT_EQ(rows[3][0].type(), SQLiteCellType::integer);
    EXPECT_EQ(rows[3][0].integer(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(rows[4][0].type(), SQLiteCellType::integerText);
    EXPECT_EQ(rows[6][0].type(), SQLiteCellType::real);
    EXPECT_EQ(rows[10][0].type(), SQLiteCellType::real);
    EXPECT_EQ(rows[12][0].type(), SQLiteCellType::floatText);
}

// What the connection reads: numbers as numbers, with the text a value of them has.
TEST(SQLiteRowsTest, ConnectionKeepsNumbersAsNumbers) {
    SQLiteLocalDatabase db({});
    ASSERT_FALSE(db.open());
    const auto results = db.execute("SELECT 42, -7, 0.1 + 0.2, 2.0, 1e308 * 10, 'héllo', x'00ff', NULL");
    ASSERT_EQ(results.size(), 1u);
    const SQLiteRowView row = results[0]->typedData->at(0);
    EXPECT_EQ(row[0].type(), SQLiteCellType::integer);
    EXPECT_EQ(row[0].integer(), 42);
    EXPECT_EQ(row[1].textValue(), "-7");
    EXPECT_EQ(row[2].type(), SQLiteCellType::real);
    EXPECT_EQ(row[2].textValue(), "0.30000000000000004");
    EXPECT_EQ(row[3].textValue(), "2.0");
    EXPECT_EQ(row[4].textValue(), "Inf");
    EXPECT_EQ(row[5], SQLiteValue::text("héllo"));
    EXPECT_EQ(row[6].blobValue(), (std::vector<std::uint8_t>{0x00, 0xff}));
    EXPECT_TRUE(row[7].isNull());
}

// Changing rows in place: cells replaced, rows of other lengths, rows removed, the store
// appended to itself; the rest stays as it was.
TEST(SQLiteRowsTest, EditsKeepTheOtherRows) {
    SQLiteRows rows;
    for (int i = 0; i < 1000; ++i)
        rows.push_back(Row{SQLiteValue::integer(std::to_string(i)), SQLiteValue::text("t" + std::to_string(i))});
    rows.setCell(3, 1, SQLiteValue::blob({1, 2}));
    rows.setCell(4, 0, SQLiteValue::text("four"));
    EXPECT_EQ(rows[3], (Row{SQLiteValue::integer("3"), SQLiteValue::blob({1, 2})}));
    EXPECT_EQ(rows[4], (Row{SQLiteValue::text("four"), SQLiteValue::text("t4")}));

    rows.push_back(Row{SQLiteValue::null()});  // a shorter row
    EXPECT_EQ(rows.size(), 1001u);
    EXPECT_EQ(rows[1000].size(), 1u);
    EXPECT_EQ(rows[999][1], SQLiteValue::text("t999"));

    rows.removeRows({0, 2, 999, 5000});
    ASSERT_EQ(rows.size(), 998u);
    EXPECT_EQ(rows[0][1], SQLiteValue::text("t1"));
    EXPECT_EQ(rows[1], (Row{SQLiteValue::integer("3"), SQLiteValue::blob({1, 2})}));
    EXPECT_EQ(rows[996][1], SQLiteValue::text("t998"));
    EXPECT_EQ(rows[997], (Row{SQLiteValue::null()}));

    rows.append(rows);
    ASSERT_EQ(rows.size(), 1996u);
    EXPECT_EQ(rows[998 + 1], rows[1]);
    EXPECT_EQ(rows[1995], (Row{SQLiteValue::null()}));

    const SQLiteRows part = rows.slice(1, 2);
    EXPECT_EQ(part, (std::vector<Row>{rows[1].values(), rows[2].values()}));

    std::set<std::size_t> all;
    for (std::size_t i = 0; i < rows.size(); ++i) all.insert(i);
    rows.removeRows(all);
    EXPECT_TRUE(rows.empty());
    rows.push_back(Row{SQLiteValue::integer("1"), SQLiteValue::integer("2"), SQLiteValue::integer("3")});
    EXPECT_EQ(rows[0].size(), 3u);
}

}  // namespace
}  // namespace cobblemere
