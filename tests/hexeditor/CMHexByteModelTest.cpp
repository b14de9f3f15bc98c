/*
 * Tests the hex editor's byte model and its layout directly, with no view. The layout turns a
 * width and an item count into lines and frames for three sections: line offsets, hex cells and
 * text cells. Its count is one more than the bytes, because the trail item after the last byte is
 * a place where bytes can be added. The model is loaded with replaceBytes(), changed by typing,
 * pasting and deleting, and read back through editedData(). Besides fixed examples, a long random
 * run compares it with a simple list that is plainly right.
 */
#include "hexeditor/CMHexByteModel.h"
#include "hexeditor/CMHexEditorLayout.h"

#include <gtest/gtest.h>

#include <random>

namespace cobblemere {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The text form is the byte's Latin-1 character in UTF-8, so 0xE9 takes two bytes. The shown form
// differs only for the control characters 0x0A, 0x00 and 0x85, which become a dot. The zero byte
// needs a string built with a length, since a plain literal would end at it.
TEST(CMHexDataElement, CharacterIsTheLatin1CharacterOfTheShownByte) {
    struct Case {
        std::uint8_t byte;
        std::string text;
        std::string shown;
    };
    for (const auto& c : std::vector<Case>{{0x41, "A", "A"},
                                           {0x7E, "~", "~"},
                                           {0xE9, "\xC3\xA9", "\xC3\xA9"},
                                           {0xA0, "\xC2\xA0", "\xC2\xA0"},
                                           {0x0A, "\n", "."},
                                           {0x00, std::string(1, '\0'), "."},
                                           {0x85, "\xC2\x85", "."}}) {
        EXPECT_EQ(hexCharacterForByte(c.byte), c.text) << int(c.byte);
        EXPECT_EQ(hexShownCharacter(c.byte), c.shown) << int(c.byte);
    }
}

TEST(CMHexEditorLayout, BytesPerLineFollowsTheWidth) {
    struct Case {
        double width;
        std::int64_t perLine;
    };
    // These widths fit 59 fixed pixels plus 49 for each byte, 33 in the hex column and 16 in the
    // text column. For 375, 316 / 49 gives 6 whole bytes; 108 holds exactly one and 107 none. A
    // negative width gives 0 as well.
    for (auto c :
         std::vector<Case>{{320, 5}, {375, 6}, {414, 7}, {768, 14}, {1024, 19}, {108, 1}, {107, 0}, {0, 0}, {-50, 0}}) {
        EXPECT_EQ(CMHexEditorLayout::bytesPerLineForWidth(c.width), c.perLine) << c.width;
    }
}

TEST(CMHexEditorLayout, LinesAndContentHeight) {
    struct Case {
        std::int64_t bytes;
        double width;
        std::int64_t lines;
    };
    // At 375 there are six items to a line. Six bytes make seven items with the trail item and
    // need a second line, while five bytes fill one line exactly; an empty file still has one line
    // for its trail item.
    for (auto c : std::vector<Case>{{0, 375, 1}, {6, 375, 2}, {100, 375, 17}, {5, 375, 1}}) {
        CMHexEditorLayout layout;
        layout.computeMetrics({0, 0, c.width, 600}, c.bytes + 1);
        EXPECT_EQ(layout.dataCount(), c.bytes + 1);
        EXPECT_EQ(layout.lineCount(), c.lines) << c.bytes;
        // Each line takes 26 pixels: a cell of 24 and a gap of 2 above it.
        EXPECT_EQ(layout.contentHeight(), 26.0 * c.lines);
    }
}

TEST(CMHexEditorLayout, NarrowOrUnlaidWidthPlacesNothing) {
    CMHexEditorLayout layout;  // before the first computation
    EXPECT_EQ(layout.lineCount(), 0);
    EXPECT_TRUE(layout.layoutAttributesForElementsInRect({0, 0, 500, 500}).empty());
    // All are below 108, the least width that holds one byte. With zero bytes per line the layout
    // must avoid dividing by that count and report no lines at all.
    for (double width : {0.0, 50.0, 107.0}) {
        layout.computeMetrics({0, 0, width, 400}, 101);
        EXPECT_EQ(layout.bytesPerLine(), 0);
        EXPECT_EQ(layout.lineCount(), 0);
        EXPECT_EQ(layout.contentHeight(), 0);
        EXPECT_FALSE(layout.layoutAttributesForItem(1, 0));
        EXPECT_TRUE(layout.layoutAttributesForElementsInRect({0, 0, 500, 500}).empty());
    }
}

TEST(CMHexEditorLayout, FramesOfTheThreeColumns) {
    CMHexEditorLayout layout;
    layout.computeMetrics({0, 0, 375, 600}, 101);
    std::vector<double> hexX, textX;
    for (int c = 0; c < 6; ++c) {
        hexX.push_back(layout.layoutAttributesForItem(1, c)->frame.x);
        textX.push_back(layout.layoutAttributesForItem(2, c)->frame.x);
    }
    // Hex cells are 28 wide and 33 apart, text cells 14 wide and 16 apart.
    EXPECT_EQ(hexX, (std::vector<double>{56, 89, 122, 155, 188, 221}));
    EXPECT_EQ(textX, (std::vector<double>{258, 274, 290, 306, 322, 338}));
    EXPECT_EQ(layout.layoutAttributesForItem(1, 7)->frame, (CMHexRect{89, 28, 28, 24}));
    EXPECT_EQ(layout.layoutAttributesForItem(2, 7)->frame, (CMHexRect{274, 28, 14, 24}));
    EXPECT_EQ(layout.layoutAttributesForItem(0, 3)->frame, (CMHexRect{2, 80, 50, 24}));
    EXPECT_FALSE(layout.layoutAttributesForItem(3, 0));
    EXPECT_FALSE(layout.layoutAttributesForItem(1, 101));
    EXPECT_FALSE(layout.layoutAttributesForItem(0, 17));
}

TEST(CMHexEditorLayout, RectangleQueriesReturnWholeLines) {
    CMHexEditorLayout layout;
    layout.computeMetrics({0, 0, 375, 600}, 101);
    // Reduces each result to its section and item, in the order the layout returns them.
    auto summary = [&](CMHexRect r) {
        std::vector<std::pair<int, std::int64_t>> out;
        for (auto& a : layout.layoutAttributesForElementsInRect(r)) out.emplace_back(a.section, a.item);
        return out;
    };
    // The rectangle is only 10 wide and touches just the offset column, yet the hex and text cells
    // of the line come with it.
    auto line0 = summary({0, 0, 10, 25});
    ASSERT_EQ(line0.size(), 13u);  // one offset cell, six hex cells, six text cells
    EXPECT_EQ(line0.front(), (std::pair<int, std::int64_t>{0, 0}));
    EXPECT_EQ(line0[1], (std::pair<int, std::int64_t>{1, 0}));
    EXPECT_EQ(line0.back(), (std::pair<int, std::int64_t>{2, 5}));
    EXPECT_EQ(summary({0, 26, 10, 25}).size(), 26u);  // lines 0 and 1
    auto tail = summary({0, 26 * 16 + 2, 10, 1000});  // last line: bytes 96..99 and the trail item
    EXPECT_EQ(tail.size(), 1u + 5 + 5);
}

TEST(CMHexByteModel, InsertDeleteAndTheEditingPosition) {
    CMHexByteModel model;
    Bytes ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    model.replaceBytes(ten);
    model.editingItem = 3;
    ASSERT_TRUE(model.insert(3, 0xAA));
    // The item equal to count() is the trail item, so an insert may name it but an overwrite may
    // not.
    EXPECT_EQ(model.count(), 11);
    EXPECT_EQ(model.element(3).editedValue, 0xAA);
    EXPECT_EQ(model.editingItem, 4);  // still the byte being edited
    // Removes the byte before item 4, which is the one just inserted, and the edited item moves
    // back along with its byte.
    ASSERT_TRUE(model.deleteBackward(4));
    EXPECT_EQ(model.editingItem, 3);
    EXPECT_EQ(model.editedData(), ten);
    // There is no byte before item 0, so nothing is deleted.
    EXPECT_FALSE(model.deleteBackward(0));
    EXPECT_TRUE(model.insert(model.count(), 0x10));  // trail item appends
    EXPECT_EQ(model.editedData().back(), 0x10);
    EXPECT_FALSE(model.insert(model.count() + 1, 1));
    EXPECT_TRUE(model.overwrite(0, 0x7F));
    EXPECT_FALSE(model.overwrite(model.count(), 1));  // the trail item holds no byte
    // The element keeps the byte's real character, even for a control character.
    EXPECT_EQ(model.element(0).asciiCharacter, "\x7F");
}

TEST(CMHexByteModel, SelectionBoundsAndCopyForms) {
    CMHexByteModel model;
    model.replaceBytes(Bytes{0x48, 0x65, 0x6C, 0x6C, 0x6F});
    // Five bytes are items 0 to 4, so item 5 cannot bound a selection.
    EXPECT_FALSE(model.setBeginOfSelection(5));  // the trail item
    model.setBeginOfSelection(2);
    model.setEndOfSelection(4);
    // Both bounds belong to the selection: items 2 to 4 are three bytes.
    EXPECT_EQ(model.copySelection(CMHexByteModel::Column::hex), "6C 6C 6F");
    EXPECT_EQ(model.copySelection(CMHexByteModel::Column::text), "llo");

    model.clearSelection();
    model.setEndOfSelection(1);  // one bound alone selects one byte
    EXPECT_TRUE(model.isInSelection(1));
    EXPECT_FALSE(model.isInSelection(0));

    // The end is still 1 from above. The bounds are not swapped to make a selection, so copying
    // and deleting both refuse and the bytes stay.
    model.setBeginOfSelection(4);  // begin after end: nothing is selected
    EXPECT_FALSE(model.isInSelection(2));
    EXPECT_FALSE(model.copySelection(CMHexByteModel::Column::hex));
    EXPECT_FALSE(model.deleteSelection());
    EXPECT_EQ(model.count(), 5);

    CMHexByteModel latin;
    latin.replaceBytes(Bytes{0x48, 0xE9});
    latin.selectAll();
    // Bytes without an ASCII form are copied as the column shows them, not as nothing.
    EXPECT_EQ(latin.copySelection(CMHexByteModel::Column::text), "H\xC3\xA9");
    EXPECT_EQ(latin.copySelection(CMHexByteModel::Column::hex), "48 E9");
    // An empty model has no byte to select.
    EXPECT_FALSE(CMHexByteModel().selectAll());
}

// The old bounds and the edited item reach up to 9, while the new data has items 0 and 1 only; if
// they were kept, the next delete would go past the end.
TEST(CMHexByteModel, ReplacingTheBytesClearsSelectionAndEditing) {
    CMHexByteModel model;
    model.replaceBytes(Bytes(10, 1));
    model.selectAll();
    model.editingItem = 9;
    model.replaceBytes(Bytes{1, 2});
    EXPECT_FALSE(model.selection());
    EXPECT_FALSE(model.editingItem);
    EXPECT_FALSE(model.deleteSelection());
    EXPECT_EQ(model.count(), 2);
}

TEST(CMHexByteModel, ReadingHexText) {
    struct Case {
        std::string text;
        Bytes bytes;
        bool hexPaste;
    };
    // Reading takes parts of exactly two hex digits with one space between them and stops at the
    // first that differs, keeping what came before. Two spaces make an empty part, and signs,
    // prefixes or a third digit do not pass. Whether text counts as a hex paste is judged apart
    // from this: a bad part after five good ones is accepted, but one after the first is not.
    for (const auto& c : std::vector<Case>{
             {"41 42", {0x41, 0x42}, true},
             {"41  42", {0x41}, false},
             {"41 ZZ 42", {0x41}, false},
             {"0x41", {}, false},
             {"4142", {}, false},
             {"41 42 43 44 45 ZZ", {0x41, 0x42, 0x43, 0x44, 0x45}, true},
             {"ff 0a", {0xFF, 0x0A}, true},
             {"ff +0a", {0xFF}, false},
             {"-0", {}, false},
             {"100", {}, false},
         }) {
        EXPECT_EQ(CMHexByteModel::readHexText(c.text), c.bytes) << c.text;
        EXPECT_EQ(CMHexByteModel::isHexPasteText(c.text), c.hexPaste) << c.text;
    }
}

TEST(CMHexByteModel, PasteReplacesASelectionOrInserts) {
    CMHexByteModel model;
    model.replaceBytes(Bytes{0, 1, 2, 3, 4, 5, 6});
    model.setBeginOfSelection(2);
    model.setEndOfSelection(5);
    // Items 2 to 5 are replaced as a whole; the item 3 given here plays no part while there is a
    // selection.
    ASSERT_TRUE(model.paste("AA BB", CMHexByteModel::Column::hex, 3));
    EXPECT_EQ(model.editedData(), (Bytes{0, 1, 0xAA, 0xBB, 6}));
    EXPECT_FALSE(model.selection());
    // A pasted byte was never loaded, so it has no original value even where it replaces a loaded
    // one.
    EXPECT_FALSE(model.element(2).originalValue);

    // Without a selection the item decides, and 5 is the count, so the text is appended. The
    // accented letter is two bytes in UTF-8, which makes three new bytes in all.
    ASSERT_TRUE(model.paste("h\xC3\xA9", CMHexByteModel::Column::text, 5));  // UTF-8 bytes, appended
    EXPECT_EQ(model.editedData(), (Bytes{0, 1, 0xAA, 0xBB, 6, 'h', 0xC3, 0xA9}));
}

// The text must be turned into bytes before the selection is removed. In the other order,
// unreadable text would delete the selected bytes and put nothing in their place.
TEST(CMHexByteModel, PasteThatYieldsNoBytesChangesNothing) {
    CMHexByteModel model;
    model.replaceBytes(Bytes{0, 1, 2, 3});
    model.setBeginOfSelection(1);
    model.setEndOfSelection(2);
    for (std::string text : {"", "ZZ", "0x41"}) {
        EXPECT_FALSE(model.paste(text, CMHexByteModel::Column::hex, 0)) << text;
        EXPECT_EQ(model.editedData(), (Bytes{0, 1, 2, 3}));
        EXPECT_TRUE(model.selection());
    }
    EXPECT_FALSE(model.paste("", CMHexByteModel::Column::text, 0));
}

// Random runs of edits agree with a plain list of (shown byte, loaded byte) pairs: the bytes,
// the edit marks, the elements and the selection bounds.
TEST(CMHexByteModel, RandomEditsAgreeWithAPlainByteList) {
    // A byte in the reference list. One without a loaded value was inserted and counts as edited
    // whatever it shows; a loaded one stops being edited when its first value is written back.
    struct Ref {
        std::uint8_t shown;
        std::optional<std::uint8_t> loaded;
        bool edited() const { return !loaded || *loaded != shown; }
    };
    // The fixed seed makes each failure repeatable from the run and step numbers printed with it.
    std::mt19937 random(20261212);
    for (int run = 0; run < 40; ++run) {
        // Every fourth run starts with at most three bytes, so that the empty model and both ends
        // are met often.
        std::uniform_int_distribution<int> sizeOf(0, run % 4 == 0 ? 3 : 300);
        Bytes initial(static_cast<std::size_t>(sizeOf(random)));
        for (auto& b : initial) b = static_cast<std::uint8_t>(random() % 4);  // few values: many write-backs
        CMHexByteModel model;
        model.replaceBytes(initial);
        std::vector<Ref> ref;
        for (auto b : initial) ref.push_back({b, b});
        // Gives a number from 0 to n - 1, or 0 when there is nothing to choose from.
        auto pick = [&](std::int64_t n) {
            return n <= 0 ? 0 : static_cast<std::int64_t>(random() % static_cast<unsigned>(n));
        };
        for (int step = 0; step < 300; ++step) {
            auto n = static_cast<std::int64_t>(ref.size());
            auto byte = static_cast<std::uint8_t>(random() % 4);
            switch (random() % 6) {
            case 0: {  // overwrite
                if (n == 0) break;
                auto i = pick(n);
                // Worked out before the reference changes, since overwrite() returns false when
                // the byte is already the one shown.
                bool changed = ref[i].shown != byte;
                ref[i].shown = byte;
                EXPECT_EQ(model.overwrite(i, byte), changed);
                break;
            }
            case 1: {  // insert, the trail item included
                auto i = pick(n + 1);
                ref.insert(ref.begin() + i, Ref{byte, std::nullopt});
                EXPECT_TRUE(model.insert(i, byte));
                break;
            }
            case 2: {  // delete backward
                auto i = pick(n + 1);
                EXPECT_EQ(model.deleteBackward(i), i >= 1);
                // Deleting backward from item i removes the byte at i - 1; at item 0 both sides
                // stay as they are.
                if (i >= 1) ref.erase(ref.begin() + i - 1);
                break;
            }
            case 3: {  // paste over a selection or at an item
                // A selection left over would be replaced by the paste instead of the bytes going
                // in at the chosen item.
                model.clearSelection();
                // For byte 3 the text is "03 13", which reads as 0x03 and 0x13, the same two
                // values as in the reference.
                std::string text = "0" + std::to_string(byte) + " 1" + std::to_string(byte);
                std::vector<Ref> added{{static_cast<std::uint8_t>(byte), std::nullopt},
                                       {static_cast<std::uint8_t>(0x10 + byte), std::nullopt}};
                if (n > 0 && random() % 2) {
                    // The end is at most n - 1 and is itself selected, hence the + 1 when erasing
                    // from the reference.
                    auto lo = pick(n), hi = lo + pick(n - lo);
                    model.setBeginOfSelection(lo);
                    model.setEndOfSelection(hi);
                    ref.erase(ref.begin() + lo, ref.begin() + hi + 1);
                    ref.insert(ref.begin() + lo, added.begin(), added.end());
                } else {
                    auto i = pick(n + 1);
                    ref.insert(ref.begin() + i, added.begin(), added.end());
                    model.paste(text, CMHexByteModel::Column::hex, i);
                    break;
                }
                // Item 0 is passed on purpose: the bytes must still land at the start of the
                // selection.
                EXPECT_TRUE(model.paste(text, CMHexByteModel::Column::hex, 0));
                EXPECT_FALSE(model.selection());
                break;
            }
            case 4: {  // delete a selection
                if (n == 0) break;
                auto lo = pick(n), hi = lo + pick(n - lo);
                model.setBeginOfSelection(lo);
                model.setEndOfSelection(hi);
                EXPECT_TRUE(model.deleteSelection());
                ref.erase(ref.begin() + lo, ref.begin() + hi + 1);
                break;
            }
            case 5: {  // replace with fewer bytes: no bound may be left behind
                // Only 6 of the 300 steps can get here, which leaves room for the other edits to
                // build up between two replacements.
                if (step % 50 != 0) break;
                model.selectAll();
                // From none to half as many bytes as before, so the bounds set by selectAll()
                // would lie past the new end.
                Bytes fewer(static_cast<std::size_t>(pick(n / 2 + 1)), 7);
                model.replaceBytes(fewer);
                EXPECT_FALSE(model.selection());
                ref.clear();
                for (auto b : fewer) ref.push_back({b, b});
                break;
            }
            }
            // The count is compared after every step to stop close to the faulty one; contents and
            // marks are compared once at the end of the run.
            ASSERT_EQ(model.count(), static_cast<std::int64_t>(ref.size())) << "run " << run << " step " << step;
        }
        Bytes shown;
        for (const auto& r : ref) shown.push_back(r.shown);
        ASSERT_EQ(model.editedData(), shown) << "run " << run;
        for (std::size_t i = 0; i < ref.size(); ++i) {
            auto e = model.element(static_cast<std::int64_t>(i));
            ASSERT_EQ(e.shownByte(), ref[i].shown);
            ASSERT_EQ(e.isEdited(), ref[i].edited()) << "run " << run << " item " << i;
            ASSERT_EQ(e.originalValue, ref[i].loaded) << "run " << run << " item " << i;
            // The model's own answer and the one from the element must agree with the reference.
            ASSERT_EQ(model.isEdited(static_cast<std::int64_t>(i)), ref[i].edited());
        }
    }
}

TEST(CMHexByteModel, WritingLoadedBytesBackJoinsThePieces) {
    CMHexByteModel model;
    Bytes bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    model.replaceBytes(bytes);
    // None of the loaded bytes 100 to 199 equals 0xEE, which is 238, so every one of these writes
    // is a change. The pieces are then the loaded bytes before, one run of 100 edits, and the
    // loaded bytes after.
    for (std::int64_t i = 100; i < 200; ++i) model.overwrite(i, 0xEE);
    EXPECT_EQ(model.pieceCount(), 3u);  // typing along a line makes one run of edits
    // Each item gets its loaded value back and is no longer an edit, so the three pieces must join
    // into one again.
    for (std::int64_t i = 100; i < 200; ++i) model.overwrite(i, static_cast<std::uint8_t>(i));
    EXPECT_EQ(model.pieceCount(), 1u);
    EXPECT_EQ(model.editedData(), bytes);
    // Every insert follows the one before, from 500 to 549, so they grow a single piece that
    // splits the loaded bytes in two.
    for (std::int64_t i = 0; i < 50; ++i) model.insert(500 + i, 0x41);
    EXPECT_EQ(model.pieceCount(), 3u);
    std::string runs;
    // The end is not included: 498 to 551 are 54 bytes, two loaded, the 50 inserted and two loaded
    // again.
    model.visitRuns(498, 552, [&](std::span<const std::uint8_t> run, bool edited) {
        runs += std::to_string(run.size()) + (edited ? "e " : " ");
    });
    EXPECT_EQ(runs, "2 50e 2 ");
}

TEST(CMHexByteModel, LineOffsets) {
    // The offset is the line number times the bytes per line, in capital hex digits without
    // leading zeros: 10 * 16 = 160 is A0.
    EXPECT_EQ(CMHexByteModel::lineOffsetText(10, 16), "A0");
    EXPECT_EQ(CMHexByteModel::lineOffsetText(0, 16), "0");
    EXPECT_EQ(CMHexByteModel::lineOffsetText(2, 4), "8");
}

}  // namespace
}  // namespace cobblemere
