/*
 * Runs the SQL highlighter on real QTextDocuments and reads back the colours in each block's
 * layout, the number of blocks coloured after an edit, and tokens and text by document position.
 * theme() gives each token class its own grey level and colourMap turns the greys back into
 * letters, so expected colouring can be written as a string. A counting subclass shows how far an
 * edit spreads when it opens or closes a comment over many lines.
 */
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QFontMetricsF>
#include <QTextOption>

#include "editor/CMInsertNewLineWithIndent.h"
#include "editor/ui/SQLSyntaxHighlighter.h"
#include "foundation/ui/TextAppearanceQt.h"

namespace cobblemere {
namespace {

// Counts the blocks Qt asks to colour.
class CountingHighlighter : public SQLSyntaxHighlighter {
public:
    using SQLSyntaxHighlighter::SQLSyntaxHighlighter;
    int blocksColoured = 0;

protected:
    // Counts calls, not distinct blocks: a block coloured twice adds two.
    void highlightBlock(const QString& text) override {
        ++blocksColoured;
        SQLSyntaxHighlighter::highlightBlock(text);
    }
};

// The greys 1 to 5 are indexes into the letters of colourMap, so the two must change together.
CMTextAppearance theme() {
    CMTextAppearance appearance = CMTextAppearance::lightAppearance();
    appearance.textColor = CMColor::fromBytes(1, 1, 1);
    appearance.keywordColor = CMColor::fromBytes(2, 2, 2);
    appearance.numberColor = CMColor::fromBytes(3, 3, 3);
    appearance.stringColor = CMColor::fromBytes(4, 4, 4);
    appearance.commentColor = CMColor::fromBytes(5, 5, 5);
    return appearance;
}

// One letter per UTF-16 unit of the block: t text, k keyword, n number, s string, c comment.
QString colourMap(const QTextBlock& block) {
    // A block's length includes its separator, hence the 1 taken off. Units that no format covers
    // keep their question mark.
    QString map(block.length() - 1, QLatin1Char('?'));
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        const int grey = range.format.foreground().color().red();
        const char letter = "?tknsc"[std::clamp(grey, 0, 5)];
        for (int i = range.start; i < range.start + range.length; ++i) map[i] = QLatin1Char(letter);
    }
    return map;
}

QStringList colourMaps(const QTextDocument& document) {
    QStringList maps;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) maps << colourMap(block);
    return maps;
}

TEST(SQLSyntaxHighlighter, ColoursTokenClassesWithTheThemeAcrossBlocks) {
    QTextDocument document(QString::fromUtf8("SELECT 'é', 1 -- c\n/* a\nb */ \"n\"\nx"));
    SQLSyntaxHighlighter highlighter(&document, theme());
    highlighter.rehighlight();
    EXPECT_EQ(colourMaps(document), (QStringList{"kkkkkktsssttntcccc", "cccc", "cccctsss", "t"}));

    CMTextAppearance changed = theme();
    changed.keywordColor = CMColor::fromBytes(4, 4, 4);  // keywords now in the string colour
    // No rehighlight() follows: setting the appearance must recolour by itself.
    highlighter.setTextAppearance(changed);
    EXPECT_EQ(colourMap(document.begin()).left(6), "ssssss");
}

TEST(SQLSyntaxHighlighter, EditingRecoloursOnlyUntilTheBlockStateSettles) {
    QString text;
    // The last line break leaves an empty block, so the document has 101 blocks, 0 to 100.
    for (int i = 0; i < 100; ++i) text += "SELECT a FROM t;\n";
    QTextDocument document(text);
    document.documentLayout();  // edits are announced to highlighters only once a layout exists
    CountingHighlighter highlighter(&document, theme());
    highlighter.rehighlight();

    QTextCursor cursor(document.findBlockByNumber(50));
    highlighter.blocksColoured = 0;
    cursor.insertText("x");
    // The x leaves the block's end state as it was, so block 51 need not be looked at again.
    EXPECT_EQ(highlighter.blocksColoured, 1);

    QTextCursor top(&document);
    highlighter.blocksColoured = 0;
    top.insertText("/*");
    // The unclosed comment changes the end state of each block down to the last.
    EXPECT_EQ(highlighter.blocksColoured, 101);
    EXPECT_EQ(colourMap(document.findBlockByNumber(70)), QString(16, QLatin1Char('c')));

    highlighter.blocksColoured = 0;
    QTextCursor close(document.findBlockByNumber(10));
    close.insertText("*/");
    // Closing it in block 10 changes the state from there on, blocks 10 to 100, which makes 91;
    // block 9 stays a comment.
    EXPECT_EQ(highlighter.blocksColoured, 91);
    EXPECT_EQ(colourMap(document.findBlockByNumber(70)), QString("kkkkkktttkkkkttt"));
    EXPECT_EQ(colourMap(document.findBlockByNumber(9)), QString(16, QLatin1Char('c')));
}

TEST(SQLSyntaxHighlighter, ServesTokensAndIndentationInDocumentPositions) {
    QTextDocument document(QString::fromUtf8("SELECT 'é',\n  foo(a,"));
    SQLSyntaxHighlighter highlighter(&document, theme());
    highlighter.rehighlight();
    // Position 7 follows "SELECT ". The length is 3 units although é takes two bytes in UTF-8.
    const auto token = highlighter.tokenAt(7);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->token->token, "'é'");
    EXPECT_EQ(token->location, 7u);
    EXPECT_EQ(token->length, 3u);
    EXPECT_EQ(highlighter.tokenAt(11)->token->tokenType, TK_SPACE);  // the block break
    EXPECT_EQ(highlighter.textInRange(9, 5), "',\n  ");
    // characterCount() includes the final separator, so one less is the position after the last
    // comma.
    const auto end = static_cast<std::size_t>(document.characterCount() - 1);
    EXPECT_EQ(CMInsertNewLineWithIndent(highlighter, 4, 4).newLineIndentWidth(end, 0), 6);
    EXPECT_EQ(CMInsertNewLineWithIndent(highlighter, 4, 4).linePrefixBefore(end), "\n  foo(a,");
}

TEST(SQLSyntaxHighlighter, TabStopsFollowTheTabWidthInBlanksOfTheFont) {
    QTextDocument document;
    const QFont font = toQFont(CMTextAppearance::defaultTextFont());
    SQLSyntaxHighlighter::applyTabWidth(&document, font, 3);
    EXPECT_DOUBLE_EQ(document.defaultTextOption().tabStopDistance(),
                     QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * 3);
}

}  // namespace
}  // namespace cobblemere
