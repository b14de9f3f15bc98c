#pragma once

#include "hexeditor/CMHexDataElement.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cobblemere {

// The bytes of the hex grid and the state that edits them: the editing position, the
// selection bounds, overwrite, insert, delete, copy and paste. The grid view draws it.
//
// The loaded bytes are kept once, as handed in; typed and pasted bytes go to a second buffer,
// and a list of pieces says which run of which buffer each stretch of the shown bytes comes
// from. An edit touches a few pieces, never the loaded bytes, so an insertion at the front of
// a large value costs as little as one at its end.
class CMHexByteModel {
public:
    using Bytes = std::vector<std::uint8_t>;
    using SharedBytes = std::shared_ptr<const Bytes>;
    enum class Column { hex = 1, text = 2 };
    struct SelectionRange {
        std::int64_t lower;
        std::int64_t upper;  // lower > upper: an empty range
        bool isEmpty() const { return lower > upper; }
    };

    CMHexByteModel();

    std::int64_t count() const { return count_; }
    // The shown bytes, in order.
    Bytes editedData() const;
    // Item's byte as an element (loaded value, edit, character); item must be a byte.
    CMHexDataElement element(std::int64_t item) const;
    std::uint8_t shownByte(std::int64_t item) const;
    bool isEdited(std::int64_t item) const;
    // Visits the shown bytes of items from ..< to in runs: each run's bytes and whether they
    // are edits. The range is cut to the bytes.
    void visitRuns(std::int64_t from, std::int64_t to,
                   const std::function<void(std::span<const std::uint8_t>, bool edited)>& visit) const;

    // New bytes replace the old ones; the selection and the editing position go with them, so
    // no bound can point past the new bytes. The shared form keeps the caller's buffer.
    void replaceBytes(std::span<const std::uint8_t> bytes);
    void replaceBytes(SharedBytes bytes);

    bool isReadonlyMode = false;

    // Editing position: the item whose byte is being typed over (a byte or the trail item).
    std::optional<std::int64_t> editingItem;

    // Sets the shown byte of item (a byte, not the trail item); writing the loaded value back
    // removes the edit. False when nothing changed.
    bool overwrite(std::int64_t item, std::uint8_t byte);
    // Inserts a new (edited) byte before item (count appends); the editing position follows
    // the byte it was on. False when item is out of range.
    bool insert(std::int64_t item, std::uint8_t byte);
    // Removes the byte before item; the editing position follows its byte. False at the first
    // byte or out of range.
    bool deleteBackward(std::int64_t item);

    std::optional<std::int64_t> beginOfSelection;
    std::optional<std::int64_t> endOfSelection;
    // The trail item cannot be a bound; false when item is not a byte.
    bool setBeginOfSelection(std::int64_t item);
    bool setEndOfSelection(std::int64_t item);
    // False with no bytes.
    bool selectAll();
    void clearSelection();
    // Nothing without a bound; one bound alone selects that byte.
    std::optional<SelectionRange> selection() const;
    bool isInSelection(std::int64_t item) const;

    // The selected bytes as "%02X" pairs joined by single spaces (hex column) or as the text
    // column shows them. Nothing without a non-empty selection.
    std::optional<std::string> copySelection(Column column) const;
    // Removes the selected bytes and clears the selection. False when nothing was selected.
    bool deleteSelection();
    // Pastes text as new bytes: hex text in the hex column, its UTF-8 bytes in the text column.
    // A non-empty selection is replaced (and cleared); otherwise the bytes go before item.
    // Text that yields no bytes changes nothing, so a selection is never replaced by nothing.
    // False when nothing changed.
    bool paste(std::string_view text, Column column, std::int64_t item);

    // Reads one hex byte: one or two hex digits, nothing else (no sign, no prefix).
    static std::optional<std::uint8_t> readHexByte(std::string_view text);
    // Hex text split at every single space, read until the first piece that is not one byte.
    static Bytes readHexText(std::string_view text);
    // Whether the first 14 characters of text, split at every space, are each one hex byte.
    static bool isHexPasteText(std::string_view text);
    // The offset text of a line: its first item in upper-case hex without leading zeros.
    static std::string lineOffsetText(std::int64_t line, std::int64_t bytesPerLine);

    // Pieces in use (for tests and benchmarks: edits must not multiply them needlessly).
    std::size_t pieceCount() const { return pieces_.size(); }

private:
    struct Piece {
        bool added = false;      // from the added buffer, else from the loaded bytes
        std::int64_t start = 0;  // into its buffer
        std::int64_t length = 0;
        std::int64_t loadedStart = -1;  // an added piece over loaded bytes: where those are
    };
    struct Location {
        std::size_t piece;
        std::int64_t offset;
    };

    Location locate(std::int64_t item) const;
    // Makes a piece begin at item and returns its index (pieces_.size() at the end).
    std::size_t splitAt(std::int64_t item);
    void insertRun(std::int64_t item, std::span<const std::uint8_t> bytes);
    void eraseRange(std::int64_t from, std::int64_t to);
    // Joins piece i with its neighbours where they continue each other.
    void mergeAround(std::size_t i);
    void recomputeEnds(std::size_t from);
    const std::uint8_t* pieceData(const Piece& p) const;

    SharedBytes loaded_;
    Bytes added_;
    std::vector<Piece> pieces_;
    std::vector<std::int64_t> ends_;  // item after the last byte of each piece
    std::int64_t count_ = 0;
};

}  // namespace cobblemere
