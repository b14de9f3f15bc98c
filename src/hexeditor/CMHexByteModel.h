#pragma once

#include "hexeditor/CMHexDataElement.h"

#include <optional>
#include <string>
#include <string_view>

namespace cobblemere {

// The bytes of the hex grid and the state that edits them: the editing position, the
// selection bounds, overwrite, insert, delete, copy and paste. The grid view draws it.
class CMHexByteModel {
public:
    enum class Column { hex = 1, text = 2 };
    struct SelectionRange {
        std::int64_t lower;
        std::int64_t upper;  // lower > upper: an empty range
        bool isEmpty() const { return lower > upper; }
    };

    const std::vector<CMHexDataElement>& elements() const { return elements_; }
    std::int64_t count() const { return static_cast<std::int64_t>(elements_.size()); }
    std::vector<std::uint8_t> editedData() const { return gatherHexDataElements(elements_); }

    // New bytes replace the old ones; the selection and the editing position go with them, so
    // no bound can point past the new bytes.
    void replaceBytes(std::span<const std::uint8_t> bytes);
    void replaceElements(std::vector<CMHexDataElement> elements);

    bool isReadonlyMode = false;

    // Editing position: the item whose byte is being typed over (a byte or the trail item).
    std::optional<std::int64_t> editingItem;

    // Sets the shown byte of item (a byte, not the trail item). False when nothing changed.
    bool overwrite(std::int64_t item, std::uint8_t byte);
    // Inserts element before item (count appends). False when item is out of range.
    bool insert(std::int64_t item, CMHexDataElement element);
    // Removes the byte before item. False at the first byte or out of range.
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

    // The selected bytes as "%02X" pairs joined by single spaces (hex column) or as ASCII text
    // (text column; the empty text when a byte is not ASCII). Nothing without a non-empty
    // selection.
    std::optional<std::string> copySelection(Column column) const;
    // Removes the selected bytes and clears the selection. False when nothing was selected.
    bool deleteSelection();
    // Pastes text as new bytes: hex text in the hex column, its UTF-8 bytes in the text column.
    // A non-empty selection is replaced (and cleared); otherwise the bytes go before item.
    // Text that yields no bytes changes nothing, so a selection is never replaced by nothing.
    // False when nothing changed.
    bool paste(std::string_view text, Column column, std::int64_t item);

    // Hex text split at every single space, read until the first piece that is not one byte.
    static std::vector<std::uint8_t> readHexText(std::string_view text);
    // Whether the first 14 characters of text, split at every space, are each one hex byte.
    static bool isHexPasteText(std::string_view text);
    // The offset text of a line: its first item in upper-case hex without leading zeros.
    static std::string lineOffsetText(std::int64_t line, std::int64_t bytesPerLine);

private:
    std::vector<CMHexDataElement> elements_;
};

}  // namespace cobblemere
