#include "hexeditor/CMHexByteModel.h"
#include "hexeditor/CMHexEditorLayout.h"

#include <gtest/gtest.h>

namespace cobblemere {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(CMHexDataElement, CharacterIsTheLatin1CharacterOfTheShownByte) {
    struct Case { std::uint8_t byte; std::string text; };
    for (const auto& c : std::vector<Case>{{0x41, "A"}, {0x7E, "~"}, {0xE9, "\xC3\xA9"}, {0xA0, "\xC2\xA0"},
                                            {0x0A, "\n"}, {0x00, std::string(1, '\0')}}) {
        EXPECT_EQ(CMHexDataElement::loaded(c.byte).asciiCharacter, c.text) << int(c.byte);
    }
    auto e = CMHexDataElement::loaded(0x41);
    e.setByte(0x42);
    EXPECT_EQ(e.asciiCharacter, "B");
    EXPECT_TRUE(e.isEdited());
    e.setByte(0x41);  // the loaded value written back is no edit
    EXPECT_FALSE(e.isEdited());
    EXPECT_EQ(e.asciiCharacter, "A");
}

TEST(CMHexDataElement, LoadedAndInsertedFormsAndGathering) {
    Bytes bytes{0x01, 0x02, 0x10};
    auto loaded = loadedHexDataElements(bytes);
    auto inserted = insertedHexDataElements(bytes);
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[1].originalValue, 0x02);
    EXPECT_FALSE(loaded[1].editedValue);
    EXPECT_FALSE(inserted[1].originalValue);
    EXPECT_EQ(inserted[1].editedValue, 0x02);
    EXPECT_TRUE(loadedHexDataElements({}).empty());
    EXPECT_TRUE(gatherHexDataElements({}).empty());

    std::vector<CMHexDataElement> mixed{loaded[0], loaded[1], inserted[2]};
    mixed[1].setByte(0xFF);
    EXPECT_EQ(gatherHexDataElements(mixed), (Bytes{0x01, 0xFF, 0x10}));
}

TEST(CMHexEditorLayout, BytesPerLineFollowsTheWidth) {
    struct Case { double width; std::int64_t perLine; };
    for (auto c : std::vector<Case>{{320, 5}, {375, 6}, {414, 7}, {768, 14}, {1024, 19}, {108, 1}, {107, 0},
                                    {0, 0}, {-50, 0}}) {
        EXPECT_EQ(CMHexEditorLayout::bytesPerLineForWidth(c.width), c.perLine) << c.width;
    }
}

TEST(CMHexEditorLayout, LinesAndContentHeight) {
    struct Case { std::int64_t bytes; double width; std::int64_t lines; };
    for (auto c : std::vector<Case>{{0, 375, 1}, {6, 375, 2}, {100, 375, 17}, {5, 375, 1}}) {
        CMHexEditorLayout layout;
        layout.computeMetrics({0, 0, c.width, 600}, c.bytes + 1);
        EXPECT_EQ(layout.dataCount(), c.bytes + 1);
        EXPECT_EQ(layout.lineCount(), c.lines) << c.bytes;
        EXPECT_EQ(layout.contentHeight(), 26.0 * c.lines);
    }
}

TEST(CMHexEditorLayout, NarrowOrUnlaidWidthPlacesNothing) {
    CMHexEditorLayout layout;  // before the first computation
    EXPECT_EQ(layout.lineCount(), 0);
    EXPECT_TRUE(layout.layoutAttributesForElementsInRect({0, 0, 500, 500}).empty());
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
    auto summary = [&](CMHexRect r) {
        std::vector<std::pair<int, std::int64_t>> out;
        for (auto& a : layout.layoutAttributesForElementsInRect(r)) out.emplace_back(a.section, a.item);
        return out;
    };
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
    ASSERT_TRUE(model.insert(3, CMHexDataElement::inserted(0xAA)));
    EXPECT_EQ(model.count(), 11);
    EXPECT_EQ(model.elements()[3].editedValue, 0xAA);
    EXPECT_EQ(model.editingItem, 4);  // still the byte being edited
    ASSERT_TRUE(model.deleteBackward(4));
    EXPECT_EQ(model.editingItem, 3);
    EXPECT_EQ(model.editedData(), ten);
    EXPECT_FALSE(model.deleteBackward(0));
    EXPECT_TRUE(model.insert(model.count(), CMHexDataElement::inserted(0x10)));  // trail item appends
    EXPECT_EQ(model.editedData().back(), 0x10);
    EXPECT_FALSE(model.insert(model.count() + 1, CMHexDataElement::inserted(1)));
    EXPECT_TRUE(model.overwrite(0, 0x7F));
    EXPECT_FALSE(model.overwrite(model.count(), 1));  // the trail item holds no byte
    EXPECT_EQ(model.elements()[0].asciiCharacter, "\x7F");
}

TEST(CMHexByteModel, SelectionBoundsAndCopyForms) {
    CMHexByteModel model;
    model.replaceBytes(Bytes{0x48, 0x65, 0x6C, 0x6C, 0x6F});
    EXPECT_FALSE(model.setBeginOfSelection(5));  // the trail item
    model.setBeginOfSelection(2);
    model.setEndOfSelection(4);
    EXPECT_EQ(model.copySelection(CMHexByteModel::Column::hex), "6C 6C 6F");
    EXPECT_EQ(model.copySelection(CMHexByteModel::Column::text), "llo");

    model.clearSelection();
    model.setEndOfSelection(1);  // one bound alone selects one byte
    EXPECT_TRUE(model.isInSelection(1));
    EXPECT_FALSE(model.isInSelection(0));

    model.setBeginOfSelection(4);  // begin after end: nothing is selected
    EXPECT_FALSE(model.isInSelection(2));
    EXPECT_FALSE(model.copySelection(CMHexByteModel::Column::hex));
    EXPECT_FALSE(model.deleteSelection());
    EXPECT_EQ(model.count(), 5);

    CMHexByteModel latin;
    latin.replaceBytes(Bytes{0x48, 0xE9});
    latin.selectAll();
    EXPECT_EQ(latin.copySelection(CMHexByteModel::Column::text), "");
    EXPECT_EQ(latin.copySelection(CMHexByteModel::Column::hex), "48 E9");
    EXPECT_FALSE(CMHexByteModel().selectAll());
}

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
    struct Case { std::string text; Bytes bytes; bool hexPaste; };
    for (const auto& c : std::vector<Case>{
             {"41 42", {0x41, 0x42}, true},
             {"41  42", {0x41}, false},
             {"41 ZZ 42", {0x41}, false},
             {"0x41", {}, false},
             {"4142", {}, false},
             {"41 42 43 44 45 ZZ", {0x41, 0x42, 0x43, 0x44, 0x45}, true},
             {"ff +0a", {0xFF, 0x0A}, true},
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
    ASSERT_TRUE(model.paste("AA BB", CMHexByteModel::Column::hex, 3));
    EXPECT_EQ(model.editedData(), (Bytes{0, 1, 0xAA, 0xBB, 6}));
    EXPECT_FALSE(model.selection());
    EXPECT_FALSE(model.elements()[2].originalValue);

    ASSERT_TRUE(model.paste("h\xC3\xA9", CMHexByteModel::Column::text, 5));  // UTF-8 bytes, appended
    EXPECT_EQ(model.editedData(), (Bytes{0, 1, 0xAA, 0xBB, 6, 'h', 0xC3, 0xA9}));
}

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

TEST(CMHexByteModel, LineOffsets) {
    EXPECT_EQ(CMHexByteModel::lineOffsetText(10, 16), "A0");
    EXPECT_EQ(CMHexByteModel::lineOffsetText(0, 16), "0");
    EXPECT_EQ(CMHexByteModel::lineOffsetText(2, 4), "8");
}

}  // namespace
}  // namespace cobblemere
