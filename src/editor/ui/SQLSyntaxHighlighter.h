#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <array>
#include <climits>

#include "editor/CMTokenSource.h"
#include "foundation/preferences/CMTextAppearance.h"

class QTextDocument;

namespace cobblemere {

// Colours SQL in a QTextDocument: each block is coloured by the core line highlighter from the
// state the previous block ended in (kept as the block state), so Qt re-colours from an edited
// block only until a block's end state stops changing. Token classes become the theme's colours.
//
// It also reads back the tokens it laid down (CMTokenSource); there, positions are the
// document's UTF-16 positions, as QTextCursor counts them.
class SQLSyntaxHighlighter : public QSyntaxHighlighter, public CMTokenSource {
    Q_OBJECT
public:
    explicit SQLSyntaxHighlighter(QTextDocument* document,
                                  const CMTextAppearance& appearance = CMTextAppearance::currentAppearance());

    const CMTextAppearance& textAppearance() const { return appearance_; }
    // Takes over the theme's colours and re-colours the whole document.
    void setTextAppearance(const CMTextAppearance& appearance);
    // Takes over new colours (the tokens stay as they are): the blocks `firstBlock` to
    // `lastBlock` (the visible ones) at once, the rest a few hundred blocks per turn of the event
    // loop, so that a colour dragged in the theme editor keeps up on a long script. A newer
    // appearance restarts the pass.
    void recolour(const CMTextAppearance& appearance, int firstBlock, int lastBlock);
    // True while blocks outside the last recolour's range still wait for their colours.
    bool isRecolouring() const { return recolourNext_ >= 0; }

    // The whole text is about to be replaced: the new text is coloured from its start a slice
    // of blocks per turn of the event loop (continueColouring), the first slice at once, rather
    // than all of it before the replacement returns. Blocks not reached yet stay plain and end
    // in the normal state.
    void beginColouringInSlices();
    // Colours the next slice now and schedules the rest.
    void continueColouring();
    // True while blocks still wait for their first colouring.
    bool isColouringInSlices() const { return uncolouredFrom_ < INT_MAX; }
    // True while this highlighter lays down colours itself (a format change, not an edit).
    bool isApplyingColours() const { return applyingColours_ > 0; }
    // Blocks coloured per slice.
    static constexpr int blocksPerSlice = 1000;

    // Sets the document's tab stops to tabWidth blanks of the font.
    static void applyTabWidth(QTextDocument* document, const QFont& font, int tabWidth);

    // CMTokenSource, in UTF-16 positions of the document.
    std::size_t textLength() const override;
    std::optional<CMPositionedToken> tokenAt(std::size_t position) const override;
    std::string textInRange(std::size_t location, std::size_t length) const override;
    std::optional<std::size_t> lastLineBreakBefore(std::size_t position) const override;

protected:
    void highlightBlock(const QString& text) override;

private:
    void makeFormats();
    void recolourSomeBlocks(unsigned pass);
    // Colours the blocks from the first uncoloured one through `lastBlock`.
    void colourThrough(int lastBlock);

    CMTextAppearance appearance_;
    std::array<QTextCharFormat, 5> formats_;  // by CMTokenClass
    unsigned recolourPass_ = 0;
    int recolourNext_ = -1;                           // the next block number a background pass colours, -1 when done
    int recolourSkipFrom_ = 0, recolourSkipTo_ = -1;  // the blocks coloured at once
    int uncolouredFrom_ = INT_MAX;                    // the first block not coloured yet
    unsigned colouringGeneration_ = 0;
    int applyingColours_ = 0;
};

}  // namespace cobblemere
