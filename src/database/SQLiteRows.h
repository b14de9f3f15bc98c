#pragma once

#include "database/SQLiteValue.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cobblemere {

class SQLiteRows;

// Room for the text of an integer or REAL cell.
using SQLiteNumberText = std::array<char, 32>;

// The shortest text that reads back as the same double, with "." or an exponent so that it
// stays a REAL in SQL; "Inf" and "-Inf" for infinities. Written into `buffer`.
std::string_view realNumberText(double number, SQLiteNumberText& buffer);
std::string_view integerNumberText(std::int64_t number, SQLiteNumberText& buffer);

// How a stored cell keeps its value. Integers and REALs whose text is the canonical text of
// their number keep the number; any other text keeps its bytes with its storage class.
enum class SQLiteCellType : std::uint8_t { null, integer, real, text, integerText, floatText, blob };

// One cell of a row store, read in place: the same questions as a SQLiteValue answers, without
// copying the cell. Valid while its store is not changed.
class SQLiteCell {
public:
    SQLiteCell(const SQLiteRows& rows, std::size_t index) : rows_(&rows), index_(index) {}

    SQLiteCellType type() const;
    SQLiteValue::Kind kind() const;
    bool isNull() const { return type() == SQLiteCellType::null; }
    bool isBlob() const { return type() == SQLiteCellType::blob; }
    bool isText() const { return !isNull() && !isBlob(); }
    SQLiteTextType textType() const;

    // The number of an integer or REAL cell (0 otherwise).
    std::int64_t integer() const;
    double real() const;
    // The stored bytes of a text or blob cell (empty otherwise).
    std::string_view bytes() const;
    std::span<const std::uint8_t> blobBytes() const;

    // The text a SQLiteValue of this cell holds (numbers formatted into `buffer`); empty for
    // NULL and blobs.
    std::string_view textView(SQLiteNumberText& buffer) const;
    std::string textValue() const;
    std::vector<std::uint8_t> blobValue() const;
    std::string displayText() const;
    void appendDisplayText(std::string& out) const;
    std::string sqlLiteral() const;
    void appendSQLLiteral(std::string& out) const;
    JSON toJSON() const;

    SQLiteValue value() const;
    operator SQLiteValue() const { return value(); }  // NOLINT: a cell reads as a value

    friend bool operator==(const SQLiteCell& a, const SQLiteValue& b) { return a.value() == b; }
    friend bool operator==(const SQLiteCell& a, const SQLiteCell& b) { return a.value() == b.value(); }

private:
    friend class SQLiteRows;
    const SQLiteRows* rows_;
    std::size_t index_;
};

// One row of a store, read in place; its cells are SQLiteCells.
class SQLiteRowView {
public:
    SQLiteRowView(const SQLiteRows& rows, std::size_t first, std::size_t count)
        : rows_(&rows), first_(first), count_(count) {}

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    SQLiteCell operator[](std::size_t column) const { return SQLiteCell(*rows_, first_ + column); }
    SQLiteCell front() const { return (*this)[0]; }
    SQLiteCell back() const { return (*this)[count_ - 1]; }
    // Throws std::out_of_range past the last cell.
    SQLiteCell at(std::size_t column) const;

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = SQLiteCell;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = SQLiteCell;
        iterator() = default;
        iterator(const SQLiteRows* rows, std::size_t index) : rows_(rows), index_(index) {}
        SQLiteCell operator*() const { return SQLiteCell(*rows_, index_); }
        iterator& operator++() { return ++index_, *this; }
        iterator operator++(int) {
            auto old = *this;
            ++index_;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.index_ == b.index_; }

    private:
        const SQLiteRows* rows_ = nullptr;
        std::size_t index_ = 0;
    };
    iterator begin() const { return {rows_, first_}; }
    iterator end() const { return {rows_, first_ + count_}; }

    // The cells as values.
    std::vector<SQLiteValue> values() const;
    operator std::vector<SQLiteValue>() const { return values(); }  // NOLINT: a row reads as values

    friend bool operator==(const SQLiteRowView& a, const std::vector<SQLiteValue>& b);
    friend bool operator==(const SQLiteRowView& a, const SQLiteRowView& b);

private:
    const SQLiteRows* rows_;
    std::size_t first_;
    std::size_t count_;
};

// The rows of a result, kept compactly: per cell a one-byte type and eight bytes (an integer,
// a double, or where a text's or blob's bytes start); the bytes themselves, each behind its
// length, in a few large blocks. Nothing is moved as the store grows: blocks are added, each
// twice the size of the one before. Rows read as SQLiteRowViews and cells as SQLiteCells;
// rows and cells given as SQLiteValues are stored by value.
class SQLiteRows {
public:
    using Row = std::vector<SQLiteValue>;

    SQLiteRows() = default;
    SQLiteRows(const std::vector<Row>& rows);  // NOLINT: rows of values convert
    SQLiteRows(std::initializer_list<Row> rows) : SQLiteRows(std::vector<Row>(rows)) {}

    std::size_t size() const { return rowCount_; }
    bool empty() const { return rowCount_ == 0; }
    std::size_t cellCount() const { return cellCount_; }

    SQLiteRowView operator[](std::size_t row) const { return SQLiteRowView(*this, rowStart(row), rowLength(row)); }
    SQLiteRowView front() const { return (*this)[0]; }
    SQLiteRowView back() const { return (*this)[rowCount_ - 1]; }
    // Throws std::out_of_range past the last row.
    SQLiteRowView at(std::size_t row) const;
    SQLiteCell cell(std::size_t row, std::size_t column) const { return SQLiteCell(*this, rowStart(row) + column); }

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = SQLiteRowView;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = SQLiteRowView;
        iterator() = default;
        iterator(const SQLiteRows* rows, std::size_t row) : rows_(rows), row_(row) {}
        SQLiteRowView operator*() const { return (*rows_)[row_]; }
        iterator& operator++() { return ++row_, *this; }
        iterator operator++(int) {
            auto old = *this;
            ++row_;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.row_ == b.row_; }

    private:
        const SQLiteRows* rows_ = nullptr;
        std::size_t row_ = 0;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, rowCount_}; }

    // Building row by row: cells are appended, then the row is closed.
    void appendNull();
    void appendInteger(std::int64_t number);
    void appendReal(double number);
    // A text of the given storage class; a number text keeps its number when that gives the
    // same text back.
    void appendText(std::string_view text, SQLiteTextType type = SQLiteTextType::text);
    void appendBlob(std::span<const std::uint8_t> bytes);
    void appendValue(const SQLiteValue& value);
    void appendCell(const SQLiteCell& cell);
    void endRow();
    // Drops the cells appended since the last closed row.
    void discardOpenRow();

    void push_back(const Row& row);
    void push_back(const SQLiteRowView& row);
    // Appends every row of the other store (the store itself included).
    void append(const SQLiteRows& other);
    // Replaces one cell of a stored row (the row keeps its length).
    void setCell(std::size_t row, std::size_t column, const SQLiteValue& value);
    // Removes the rows at those positions; the rest keep their order. Positions past the last
    // row are ignored.
    void removeRows(const std::set<std::size_t>& positions);
    // The rows first … first + count - 1 as a store of their own.
    SQLiteRows slice(std::size_t first, std::size_t count) const;
    void clear();
    // Drops every row but keeps the allocated blocks, so that a store refilled one row at a time
    // allocates nothing more.
    void clearKeepingBlocks();

    std::vector<Row> values() const;

    // The bytes held, for measuring: cells and blocks as allocated.
    std::size_t allocatedBytes() const;

    friend bool operator==(const SQLiteRows& a, const SQLiteRows& b);
    friend bool operator==(const SQLiteRows& a, const std::vector<Row>& b);

private:
    friend class SQLiteCell;

    static constexpr std::size_t firstCellBlock = 16;

    std::size_t rowStart(std::size_t row) const { return rowStarts_.empty() ? row * width_ : rowStarts_[row]; }
    std::size_t rowLength(std::size_t row) const {
        if (rowStarts_.empty()) return width_;
        return (row + 1 < rowCount_ ? rowStarts_[row + 1] : cellCount_) - rowStarts_[row];
    }

    // Cell blocks: block k holds firstCellBlock << k cells.
    static std::size_t cellBlock(std::size_t index, std::size_t& offset) {
        const std::size_t scaled = index / firstCellBlock + 1;
        const std::size_t block = static_cast<std::size_t>(std::bit_width(scaled)) - 1;
        offset = index - firstCellBlock * ((std::size_t{1} << block) - 1);
        return block;
    }
    SQLiteCellType typeAt(std::size_t index) const {
        std::size_t offset;
        const std::size_t block = cellBlock(index, offset);
        return static_cast<SQLiteCellType>(types_[block][offset]);
    }
    std::uint64_t payloadAt(std::size_t index) const {
        std::size_t offset;
        const std::size_t block = cellBlock(index, offset);
        return payloads_[block][offset];
    }
    std::string_view bytesAt(std::size_t index) const;
    void pushCell(SQLiteCellType type, std::uint64_t payload);
    void putCell(std::size_t index, SQLiteCellType type, std::uint64_t payload);
    std::uint64_t storeBytes(const void* data, std::size_t size);
    void appendStored(SQLiteCellType type, std::uint64_t payload, std::string_view bytes);

    std::vector<std::vector<std::uint8_t>> types_;
    std::vector<std::vector<std::uint64_t>> payloads_;
    std::vector<std::string> blocks_;     // text and blob bytes, each behind its varint length
    std::vector<std::size_t> rowStarts_;  // only once rows differ in length
    std::size_t width_ = 0;
    std::size_t rowCount_ = 0;
    std::size_t cellCount_ = 0;
    std::size_t openRowStart_ = 0;
};

}  // namespace cobblemere
