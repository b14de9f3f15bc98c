/*
 * Colours SQL block by block and answers token queries from what the colouring stored.
 * highlightBlock() keeps each block's spans as its user data, and tokenAt() reads them back,
 * colouring first where they are absent. Two passes run over the event loop: recolour() repaints
 * blocks in new colours, and slice colouring moves uncolouredFrom_ forward through a new text.
 * Each pass has a counter that makes callbacks left from an earlier run do nothing. For a new
 * text, beginColouringInSlices() comes before the replacement and continueColouring() after it.
 */
#include "editor/ui/SQLSyntaxHighlighter.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <QTextOption>
#include <vector>

#include "editor/SQLLineHighlighter.h"
#include "foundation/ui/TextAppearanceQt.h"

namespace cobblemere {

namespace {

// The spans of one block, in UTF-16 positions within the block.
class SQLBlockTokens : public QTextBlockUserData {
public:
    std::vector<SQLHighlightSpan> spans;
};

// UTF-16 units of the UTF-8 sequence that begins with `lead`.
int utf16UnitsOfLead(unsigned char lead) {
    // Sequences of four bytes encode characters above U+FFFF, which UTF-16 writes as a surrogate
    // pair; shorter sequences take one unit.
    if (lead < 0x80) return 1;
    if (lead >= 0xF0) return 2;
    return 1;
}

std::size_t utf8SequenceLength(unsigned char lead) {
    // A stray continuation byte counts as a sequence of one, so a walk that adds this length
    // always moves forward.
    if (lead < 0x80) return 1;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

bool isLineBreakInBlock(QChar c) {
    // These characters can stand inside a block, where Qt does not start a new one, yet they still
    // end a line for lastLineBreakBefore().
    return c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x0085) || c == QChar(0x2028) || c == QChar(0x2029);
}

}  // namespace

SQLSyntaxHighlighter::SQLSyntaxHighlighter(QTextDocument* document, const CMTextAppearance& appearance)
    : QSyntaxHighlighter(document), appearance_(appearance) {
    makeFormats();
}

void SQLSyntaxHighlighter::setTextAppearance(const CMTextAppearance& appearance) {
    appearance_.setTextAppearanceTo(appearance);
    makeFormats();
    // A new pass number and -1 together cancel a background pass, which is not needed because the
    // whole document is coloured below.
    ++recolourPass_;
    recolourNext_ = -1;
    ++applyingColours_;
    rehighlight();
    --applyingColours_;
}

// With blocks 10 to 50 visible, those are coloured before this returns, and the background pass
// then starts at block 0 and steps over them. A negative first block becomes 0, and the last is
// raised to at least the first.
void SQLSyntaxHighlighter::recolour(const CMTextAppearance& appearance, int firstBlock, int lastBlock) {
    appearance_.setTextAppearanceTo(appearance);
    makeFormats();
    const unsigned pass = ++recolourPass_;
    QTextDocument* doc = document();
    if (!doc) return;
    recolourSkipFrom_ = std::max(0, firstBlock);
    recolourSkipTo_ = std::max(recolourSkipFrom_, lastBlock);
    ++applyingColours_;
    for (QTextBlock block = doc->findBlockByNumber(recolourSkipFrom_);
         block.isValid() && block.blockNumber() <= recolourSkipTo_; block = block.next()) {
        // Only colours have changed, so the block ends in the same state as before and Qt does not
        // go on into the blocks after it.
        rehighlightBlock(block);
    }
    --applyingColours_;
    recolourNext_ = 0;
    QTimer::singleShot(0, this, [this, pass] { recolourSomeBlocks(pass); });
}

void SQLSyntaxHighlighter::recolourSomeBlocks(unsigned pass) {
    // A callback booked before a newer recolour() or setTextAppearance() carries an old pass
    // number and ends here.
    if (pass != recolourPass_ || recolourNext_ < 0) return;
    QTextDocument* doc = document();
    if (!doc) {
        recolourNext_ = -1;
        return;
    }
    // Skipped blocks do not count towards the 400. In a document of 1000 blocks with 0 to 49
    // already coloured, the turns cover 50 to 449, 450 to 849 and 850 to 999.
    constexpr int blocksPerTurn = 400;
    int done = 0;
    QTextBlock block = doc->findBlockByNumber(recolourNext_);
    ++applyingColours_;
    {
        // The cursor's scope ends before applyingColours_ is lowered, so what the document signals
        // when the edit block closes still counts as colouring and not as an edit.
        QTextCursor cursor(doc);
        cursor.beginEditBlock();
        for (; block.isValid() && done < blocksPerTurn; block = block.next()) {
            const int number = block.blockNumber();
            if (number >= recolourSkipFrom_ && number <= recolourSkipTo_) continue;
            rehighlightBlock(block);
            ++done;
        }
        cursor.endEditBlock();
    }
    --applyingColours_;
    if (!block.isValid()) {
        recolourNext_ = -1;
        return;
    }
    // The position is kept as a number and looked up again next turn, because the document may be
    // edited in between.
    recolourNext_ = block.blockNumber();
    QTimer::singleShot(0, this, [this, pass] { recolourSomeBlocks(pass); });
}

void SQLSyntaxHighlighter::beginColouringInSlices() {
    // With the mark at 0, highlightBlock() returns at once for every block Qt passes to it while
    // the new text goes in. The raised generation stops slices still booked for the old text.
    uncolouredFrom_ = 0;
    ++colouringGeneration_;
}

void SQLSyntaxHighlighter::continueColouring() {
    if (!isColouringInSlices()) return;
    // In a text of 2500 blocks the slices end at 999, 1999 and 2999. The last one passes the block
    // count, which sets uncolouredFrom_ to INT_MAX and ends the chain.
    colourThrough(uncolouredFrom_ + blocksPerSlice - 1);
    if (!isColouringInSlices()) return;
    const unsigned generation = colouringGeneration_;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == colouringGeneration_) continueColouring();
    });
}

// Moves the mark to lastBlock + 1 before it calls Qt, because highlightBlock() leaves blocks at or
// beyond the mark plain. If the first waiting block no longer exists, the text has become shorter
// and nothing is left to colour.
void SQLSyntaxHighlighter::colourThrough(int lastBlock) {
    QTextDocument* doc = document();
    if (!doc || !isColouringInSlices() || lastBlock < uncolouredFrom_) return;
    const QTextBlock first = doc->findBlockByNumber(uncolouredFrom_);
    if (!first.isValid()) {
        uncolouredFrom_ = INT_MAX;
        return;
    }
    // Qt colours on from the first block for as long as block states change, and every block
    // coloured for the first time changes its state: one call colours the slice, up to the
    // first block left uncoloured. (A call per block would lay out every block it reaches.)
    uncolouredFrom_ = lastBlock + 1;
    ++applyingColours_;
    rehighlightBlock(first);
    --applyingColours_;
    if (uncolouredFrom_ >= doc->blockCount()) uncolouredFrom_ = INT_MAX;
}

void SQLSyntaxHighlighter::makeFormats() {
    const auto format = [](const CMColor& color) {
        QTextCharFormat f;
        f.setForeground(toQColor(color));
        return f;
    };
    // highlightBlock() indexes this array with a span's token class, so a new class needs both an
    // entry here and room in formats_.
    formats_[static_cast<std::size_t>(CMTokenClass::unknown)] = format(appearance_.textColor);
    formats_[static_cast<std::size_t>(CMTokenClass::number)] = format(appearance_.numberColor);
    formats_[static_cast<std::size_t>(CMTokenClass::comment)] = format(appearance_.commentColor);
    formats_[static_cast<std::size_t>(CMTokenClass::string)] = format(appearance_.stringColor);
    formats_[static_cast<std::size_t>(CMTokenClass::keyword)] = format(appearance_.keywordColor);
}

void SQLSyntaxHighlighter::applyTabWidth(QTextDocument* document, const QFont& font, int tabWidth) {
    QTextOption option = document->defaultTextOption();
    // The fractional metrics keep the width of a blank unrounded: at 4.5 pixels, a tab width of 4
    // gives stops 18 pixels apart.
    option.setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * tabWidth);
    document->setDefaultTextOption(option);
}

void SQLSyntaxHighlighter::highlightBlock(const QString& text) {
    // Not reached by the colouring yet: plain, ending in the normal state, until its slice.
    if (currentBlock().blockNumber() >= uncolouredFrom_) return;
    // The line highlighter counts in UTF-8 bytes while Qt counts in UTF-16 units, so each span is
    // converted below. For the first block previousBlockState() is -1, which sqlLineStateFromInt()
    // has to accept.
    const QByteArray utf8 = text.toUtf8();
    std::vector<SQLHighlightSpan> spans;
    const SQLLineState end = SQLLineHighlighter::highlightLine(std::string_view(utf8.constData(), utf8.size()),
                                                               sqlLineStateFromInt(previousBlockState()), spans);
    // Byte offsets to UTF-16 positions, walking the bytes once.
    std::size_t byte = 0;
    int unit = 0;
    // Moves forward only, so the spans must arrive in ascending order without overlap. If a line
    // begins with a four-byte character, a span starting at byte 4 starts at unit 2.
    const auto advanceTo = [&](std::size_t target) {
        while (byte < target && byte < static_cast<std::size_t>(utf8.size())) {
            const auto lead = static_cast<unsigned char>(utf8[static_cast<qsizetype>(byte)]);
            unit += utf16UnitsOfLead(lead);
            byte += utf8SequenceLength(lead);
        }
        return unit;
    };
    // Created even when the line has no spans, because tokenAt() takes missing user data to mean
    // that the block was never coloured.
    auto* data = new SQLBlockTokens;
    data->spans.reserve(spans.size());
    for (const SQLHighlightSpan& span : spans) {
        const int start = advanceTo(span.start);
        const int stop = advanceTo(span.start + span.length);
        setFormat(start, stop - start, formats_[static_cast<std::size_t>(span.tokenClass)]);
        data->spans.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(stop - start),
                               span.tokenType, span.tokenClass});
    }
    // The block takes ownership of the data, and Qt deletes it when it is replaced or the block
    // goes away.
    setCurrentBlockUserData(data);
    setCurrentBlockState(static_cast<int>(end));
}

std::size_t SQLSyntaxHighlighter::textLength() const {
    // Qt counts the final paragraph separator as a character, so an empty document has a count of
    // 1 and a length of 0.
    return document() ? static_cast<std::size_t>(std::max(0, document()->characterCount() - 1)) : 0;
}

std::optional<CMPositionedToken> SQLSyntaxHighlighter::tokenAt(std::size_t position) const {
    if (position >= textLength()) return std::nullopt;
    const QTextBlock block = document()->findBlock(static_cast<int>(position));
    if (!block.isValid()) return std::nullopt;
    // A block that slice colouring has not reached is coloured now, together with all waiting
    // blocks before it. Any other block without data causes the whole document to be coloured
    // again.
    if (!block.userData()) {
        auto* self = const_cast<SQLSyntaxHighlighter*>(this);
        if (block.blockNumber() >= uncolouredFrom_)
            self->colourThrough(block.blockNumber());
        else
            self->rehighlight();
    }
    const auto* data = static_cast<const SQLBlockTokens*>(block.userData());
    const std::size_t offset = position - static_cast<std::size_t>(block.position());
    const QString text = block.text();
    // The position is the break after the block's text. In "ab", newline, "cd", position 2 has
    // offset 2 in a block of size 2, and the answer is a newline of length 1. It is a space, or
    // part of the token that continues across the break.
    if (offset >= static_cast<std::size_t>(text.size()) || !data) {
        const SQLLineState state = sqlLineStateFromInt(block.userState());
        const TokenType type = state == SQLLineState::normal ? TK_SPACE : SQLLineHighlighter::continuedTokenType(state);
        return CMPositionedToken{position, 1, std::make_shared<SQLiteToken>("\n", type)};
    }
    // The first span ending beyond the offset is taken, which relies on ascending order. The
    // result covers the whole token: at offset 8 in a block starting at 100, a span from 7 of
    // length 4 gives position 107 and length 4.
    for (const SQLHighlightSpan& span : data->spans) {
        if (offset < span.start + span.length) {
            return CMPositionedToken{
                static_cast<std::size_t>(block.position()) + span.start, span.length,
                std::make_shared<SQLiteToken>(text.mid(static_cast<qsizetype>(span.start), span.length).toStdString(),
                                              span.tokenType)};
        }
    }
    return std::nullopt;
}

std::string SQLSyntaxHighlighter::textInRange(std::size_t location, std::size_t length) const {
    const std::size_t total = textLength();
    location = std::min(location, total);
    // The location is limited first, so this subtraction cannot wrap. With 10 characters in all,
    // location 8 and length 5 give the last 2.
    length = std::min(length, total - location);
    QTextCursor cursor(document());
    cursor.setPosition(static_cast<int>(location));
    cursor.setPosition(static_cast<int>(location + length), QTextCursor::KeepAnchor);
    // selectedText() puts U+2029 where one block ends and the next begins, so it is turned back
    // into a newline.
    return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')).toStdString();
}

std::optional<std::size_t> SQLSyntaxHighlighter::lastLineBreakBefore(std::size_t position) const {
    position = std::min(position, textLength());
    const QTextBlock block = document()->findBlock(static_cast<int>(position));
    if (!block.isValid()) return std::nullopt;
    const QString text = block.text();
    const auto blockStart = static_cast<std::size_t>(block.position());
    // Looks at the character before i, so a break exactly at the given position is not counted.
    for (std::size_t i = std::min(position - blockStart, static_cast<std::size_t>(text.size())); i > 0; --i)
        if (isLineBreakInBlock(text[static_cast<qsizetype>(i - 1)])) return blockStart + i - 1;
    // The break between two blocks lies just before the later block's start. In "ab", newline,
    // "cd", position 4 is in the block starting at 3, so the answer is 2.
    if (blockStart > 0) return blockStart - 1;
    return std::nullopt;
}

}  // namespace cobblemere
