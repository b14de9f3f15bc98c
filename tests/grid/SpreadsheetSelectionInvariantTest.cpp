/*
 * Puts a grid layout through random taps, arrow keys and handle drags and checks after each one
 * that the selection still obeys its rules. Twenty small grids take up to 400 steps each. A step
 * changes the selection held by the layout, and expectSound reads it back from there. The
 * selection carries over, so later steps start from states that earlier ones left behind. The seed
 * is fixed, and the grid and step numbers in the messages locate a failure.
 */
#include <gtest/gtest.h>

#include <random>

#include "GridTestSupport.h"
#include "grid/SpreadsheetKeyboardNavigation.h"
#include "grid/SpreadsheetSelectionDrag.h"

namespace cobblemere {
namespace {

using Type = SpreadsheetSelection::SelectionType;

// Whatever keys and drags produce, a selection stays in normal form, inside the grid, and whole
// columns or rows keep spanning the grid.
void expectSound(const SpreadsheetLayout& layout, const std::string& context) {
    const auto& s = layout.selection();
    if (!s) return;
    const auto& b = s->beginIndexPath;
    const auto& e = s->endIndexPath;
    ASSERT_LE(b.item, e.item) << context;
    ASSERT_LE(b.section, e.section) << context;
    // Item 0 is the column of leading cells, which columnCount() counts too. With 3 data columns a
    // selection may span items 1 to 3, while sections start at 0.
    ASSERT_GE(b.item, 1) << context;
    ASSERT_LE(e.item, layout.columnCount() - 1) << context;
    ASSERT_GE(b.section, 0) << context;
    ASSERT_LE(e.section, layout.rowCount() - 1) << context;
    if (s->selectionType == Type::columns) {
        ASSERT_EQ(b.section, 0) << context;
        ASSERT_EQ(e.section, layout.rowCount() - 1) << context;
    }
    if (s->selectionType == Type::rows) {
        ASSERT_EQ(b.item, 1) << context;
        ASSERT_EQ(e.item, layout.columnCount() - 1) << context;
    }
}

TEST(SpreadsheetSelectionInvariant, RandomKeysAndDragsKeepTheSelectionSound) {
    std::mt19937 random(20240917);
    const std::uint64_t modifiers[] = {0, spreadsheetShiftModifier,
                                       spreadsheetShiftModifier | spreadsheetCommandModifier};
    for (int grid = 0; grid < 20; ++grid) {
        std::int64_t dataColumns = 1 + static_cast<std::int64_t>(random() % 6);
        std::int64_t dataRows = 1 + static_cast<std::int64_t>(random() % 12);
        testing::GridFixture fixture(dataColumns, dataRows, {160, 160});
        SpreadsheetLayout& layout = fixture.layout;
        GridSize content = layout.collectionViewContentSize();
        // The points reach 10 beyond the content on each side, so drags past the edges are tried
        // as well.
        std::uniform_real_distribution<double> x(-10, content.width + 10);
        std::uniform_real_distribution<double> y(-10, content.height + 10);
        for (int step = 0; step < 400; ++step) {
            std::string context = "grid " + std::to_string(grid) + " step " + std::to_string(step);
            switch (random() % 4) {
            case 0: {  // a tap on a cell, a column header or a leading cell
                std::int64_t item = 1 + static_cast<std::int64_t>(random() % dataColumns);
                std::int64_t section = static_cast<std::int64_t>(random() % dataRows);
                SpreadsheetSelection tapped = SpreadsheetSelection::cell({item, section});
                // One tap in three takes a whole column, and half of the others a whole row, so
                // the three kinds come up about equally often.
                if (random() % 3 == 0)
                    tapped = {{item, 0}, {item, dataRows - 1}, Type::columns};
                else if (random() % 2 == 0)
                    tapped = {{1, section}, {dataColumns, section}, Type::rows};
                layout.setSelection(tapped, SpreadsheetSelectionChangeCause::touch);
                break;
            }
            case 1:
            case 2:
                handleArrowKeyPress(layout, dataRows, 79 + static_cast<int>(random() % 4), modifiers[random() % 3]);
                break;
            case 3: {
                SpreadsheetSelectionDragSession session(layout);
                auto handle = random() % 2 ? SpreadsheetDecorationKind::selectionDragButton1
                                           : SpreadsheetDecorationKind::selectionDragButton2;
                if (!session.begin(handle)) break;
                for (int move = 0; move < 6; ++move) {
                    // Each move is worked out from the selection at the start of the drag, not
                    // from the result of the move before.
                    updateSelectionForDrag(layout, session.selectionWhenDragBegan(),
                                           session.isDraggingBeginDragButton(),
                                           SpreadsheetSelectionChangeCause::dragHandle, {x(random), y(random)});
                    expectSound(layout, context + " move " + std::to_string(move));
                }
                session.end();
                break;
            }
            }
            expectSound(layout, context);
            // A failed ASSERT inside expectSound leaves that function only, so the loop has to
            // look for it here to stop at the first bad state.
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

}  // namespace
}  // namespace cobblemere
