/*
 * Reads one SQLite B-tree page out of the file's bytes, either as page links for a tree walk or as
 * labelled fields for display. Both routes start from geometry(), which clips the page to the data
 * and caps the cell count, and both check a cell's offset before reading it. The display route
 * builds the parts once and keeps them until forgetFields(); the link route builds no fields. When
 * display parts are read, damage is noted as a problem text, the bad item is clipped or left out,
 * and the rest of the page is still read.
 */
#include "hexeditor/inspector/SQLite3BTreePage.h"

#include "platform/LocalizedString.h"

namespace cobblemere {

namespace {

// Reads a big-endian integer of width bytes, so 0x01 0x2C gives 300. A byte outside the data
// counts as zero, which lets callers read from a damaged offset first and judge the result
// afterwards.
std::int64_t readBE(std::span<const std::uint8_t> data, std::int64_t at, int width) {
    std::int64_t v = 0;
    for (int i = 0; i < width; ++i) {
        auto p = static_cast<std::size_t>(at + i);
        v = (v << 8) | (at + i >= 0 && p < data.size() ? data[p] : 0);
    }
    return v;
}

}  // namespace

std::optional<SQLite3BTreePage::PageType> SQLite3BTreePage::pageTypeFromRaw(std::uint8_t raw) {
    switch (raw) {
    case 2:
        return PageType::indexInterior;
    case 5:
        return PageType::tableInterior;
    case 10:
        return PageType::indexLeaf;
    case 13:
        return PageType::tableLeaf;
    default:
        return std::nullopt;
    }
}

std::string SQLite3BTreePage::displayName(PageType type) {
    switch (type) {
    case PageType::indexInterior:
        return localizedString("Index Interior");
    case PageType::tableInterior:
        return localizedString("Table Interior");
    case PageType::indexLeaf:
        return localizedString("Index Leaf");
    case PageType::tableLeaf:
        return localizedString("Table Leaf");
    }
    return {};
}

std::optional<SQLite3BTreePage::PageType> SQLite3BTreePage::pageTypeAt(const SQLite3MainFileProtocol& dataSource,
                                                                       std::int64_t pageNumber,
                                                                       std::int64_t pageOffset) {
    std::int64_t at = headerOffset(pageNumber, pageOffset);
    const auto& data = dataSource.data();
    // The page header (8 bytes) must lie within the page and the data.
    if (at < 0 || at + 8 > static_cast<std::int64_t>(data.size()) || at + 8 > pageOffset + dataSource.pageSize())
        return std::nullopt;
    return pageTypeFromRaw(data[static_cast<std::size_t>(at)]);
}

std::unique_ptr<SQLite3BTreePage> SQLite3BTreePage::make(const SQLite3MainFileProtocol& dataSource,
                                                         std::int64_t pageNumber, std::int64_t pageOffset,
                                                         std::int64_t parentPage, std::int64_t indexAtParentPage,
                                                         std::string name) {
    // Checked before construction, so a page object starts out with a valid type and eight header
    // bytes inside the data.
    auto type = pageTypeAt(dataSource, pageNumber, pageOffset);
    if (!type) return nullptr;
    return std::unique_ptr<SQLite3BTreePage>(new SQLite3BTreePage(dataSource, pageNumber, pageOffset, parentPage,
                                                                  indexAtParentPage, std::move(name), *type));
}

SQLite3BTreePage::SQLite3BTreePage(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber,
                                   std::int64_t pageOffset, std::int64_t parentPage, std::int64_t indexAtParentPage,
                                   std::string name, PageType type)
    : SQLite3MainFilePage(dataSource, pageNumber, pageOffset),
      parentPage_(parentPage),
      indexAtParentPage_(indexAtParentPage),
      name_(std::move(name)),
      type_(type) {}

// Works out the page's limits for links() and readParts(). Afterwards the pointer array of
// cellCount entries ends at or before usableEnd, and each correction made to get there has a
// problem text.
SQLite3BTreePage::Geometry SQLite3BTreePage::geometry() const {
    Geometry g;
    const auto& data = dataSource().data();
    std::int64_t dataSize = static_cast<std::int64_t>(data.size());
    g.header = headerOffset(pageNumber(), pageOffset());
    g.pointers = g.header + (isInterior(type_) ? 12 : 8);
    g.usableEnd = std::min(pageOffset() + dataSource().usableSize(), dataSize);
    if (g.usableEnd < pageOffset() + dataSource().usableSize())
        g.problems.push_back(localizedString("The page runs past the end of the file."));
    // Possible, for one, when an interior page, whose header has 12 bytes, is cut off after the
    // eight checked at creation. Pulling pointers back to usableEnd gives an empty array, so the
    // loops over cells do nothing.
    if (g.pointers > g.usableEnd) {
        g.pointers = g.usableEnd;
        g.cellCount = 0;
        g.problems.push_back(localizedString("The page header runs past the end of the page."));
        return g;
    }
    std::int64_t stored = readBE(data, g.header + 3, 2);
    // Each pointer takes two bytes: on a whole 4096-byte leaf page other than page 1, with all
    // bytes usable, (4096 - 8) / 2 = 2044 fit. The stored count can reach 65535, so it must be
    // capped before anything loops over it.
    std::int64_t fits = (g.usableEnd - g.pointers) / 2;
    g.cellCount = std::min(stored, fits);
    if (stored > fits)
        g.problems.push_back(localizedFormat("The page claims %@ cells, but only %@ cell pointers fit in it.",
                                             {std::to_string(stored), std::to_string(fits)}));
    return g;
}

// The value is relative to the start of the page, not to its header, so callers add pageOffset().
// On page 1 the difference is 100 bytes.
std::int64_t SQLite3BTreePage::cellPointerValue(std::int64_t index, const Geometry& g) const {
    return readBE(dataSource().data(), g.pointers + 2 * index, 2);
}

// Visits the cells in pointer order and collects child pages and overflow chains straight from the
// bytes. It neither reads nor fills parts_, so walking a large file leaves no fields behind.
SQLite3BTreePage::Links SQLite3BTreePage::links() const {
    Links links;
    Geometry g = geometry();
    links.problems = g.problems;
    const auto& data = dataSource().data();
    std::int64_t pointersEnd = g.pointers + 2 * g.cellCount;
    bool interior = isInterior(type_);
    for (std::int64_t i = 0; i < g.cellCount; ++i) {
        std::int64_t cell = pageOffset() + cellPointerValue(i, g);
        // A cell may not start inside the headers or pointer array, nor at or past the usable end.
        // It is passed over without a problem text here; readParts() reports the same condition.
        if (cell < pointersEnd || cell >= g.usableEnd) continue;
        if (interior) {
            if (cell + 4 > g.usableEnd) continue;
            links.children.push_back(readBE(data, cell, 4));
        }
        // Table interior cells hold just a child pointer and a rowid, so they have no payload that
        // could overflow. In an index interior cell the payload size follows the child pointer.
        if (type_ == PageType::tableInterior) continue;
        std::int64_t payloadCell = type_ == PageType::indexInterior ? cell + 4 : cell;
        auto layout = readSQLite3LeafCell(data, payloadCell, g.usableEnd, dataSource().usableSize(),
                                          type_ == PageType::tableLeaf);
        if (layout && layout->overflowPage != 0) {
            links.overflows.push_back(
                {i, layout->overflowPage,
                 sqlite3OverflowPageCount(dataSource().usableSize(), static_cast<std::uint64_t>(layout->payloadSize),
                                          layout->nLocal)});
        }
    }
    // Added last because it leads to the keys above those of all cells, which keeps the children
    // in key order.
    if (interior) links.children.push_back(readBE(data, g.header + 8, 4));
    return links;
}

// Reads the parts on first use and returns the same object until forgetFields(). References got
// from the accessors point into it and do not outlive that call.
const SQLite3BTreePage::Parts& SQLite3BTreePage::parts() const {
    if (!parts_) parts_ = readParts();
    return *parts_;
}

void SQLite3BTreePage::forgetFields() const {
    SQLite3MainFilePage::forgetFields();
    parts_.reset();
}

// Builds the display fields area by area: header, pointers, unallocated space, freeblocks, then
// cells. The later areas rely on the limits from geometry() and on pointersEnd, so a faulty cell
// or chain costs only itself and a problem text.
std::unique_ptr<SQLite3BTreePage::Parts> SQLite3BTreePage::readParts() const {
    auto result = std::make_unique<Parts>();
    Parts& p = *result;
    Geometry g = geometry();
    p.problems = g.problems;
    const auto& buffer = dataSource().buffer();
    const auto& data = *buffer;
    if (pageNumber() == 1) p.databaseHeader = SQLite3MainFileHeader::make(buffer, pageOffset());

    const std::int64_t h = g.header;
    // The accessors pick these five out by position, pageType() at 0 through
    // numberOfFragmentedFreeBytes() at 4, so their order is fixed.
    p.header.push_back(SQLite3Bytes::makeUInt8Field(buffer, h, h + 1, localizedString("B-tree Page Type")));
    p.header.push_back(
        SQLite3Bytes::makeUInt16Field(buffer, h + 1, h + 3, localizedString("Offset to First Freeblock")));
    p.header.push_back(SQLite3Bytes::makeUInt16Field(buffer, h + 3, h + 5, localizedString("Number of Cells")));
    p.header.push_back(
        SQLite3Bytes::makeUInt16Field(buffer, h + 5, h + 7, localizedString("Offset to Cell Content Area")));
    p.header.push_back(SQLite3Bytes::makeUInt8Field(buffer, h + 7, h + 8, localizedString("Fragmented Free Bytes")));
    if (isInterior(type_))
        p.rightMostPointer =
            SQLite3Bytes::makeUInt32Field(buffer, h + 8, h + 12, localizedString("Right-most Pointer"));

    for (std::int64_t i = 0; i < g.cellCount; ++i) {
        std::int64_t at = g.pointers + 2 * i;
        p.cellPointers.push_back(SQLite3Bytes::makeUInt16Field(
            buffer, at, at + 2, localizedString("Cell Pointer") + "[" + std::to_string(i) + "]"));
    }
    std::int64_t pointersEnd = g.pointers + 2 * g.cellCount;

    // Unallocated space: from the end of the pointer array to the cell content area (0 stands for 65536).
    std::int64_t content = readBE(data, h + 5, 2);
    if (content == 0) content = 65536;
    std::int64_t contentStart = pageOffset() + content;
    // Both clamps keep pointersEnd <= contentStart <= usableEnd, so the region below is at worst
    // empty and never has its end before its start.
    if (contentStart < pointersEnd) {
        p.problems.push_back(localizedString("The cell content area begins inside the cell pointer array."));
        contentStart = pointersEnd;
    }
    if (contentStart > g.usableEnd) {
        p.problems.push_back(localizedString("The cell content area begins past the end of the page."));
        contentStart = g.usableEnd;
    }
    p.unallocatedRegion =
        SQLite3Bytes::makeDataField(buffer, pointersEnd, contentStart, localizedString("Unallocated Space"));

    // Freeblock chain: each block must lie after the pointer array, inside the usable page, and
    // further on than the one before, so a damaged chain cannot loop.
    std::int64_t relativeEnd = g.usableEnd - pageOffset();
    std::int64_t next = readBE(data, h + 1, 2);
    std::int64_t previous = -1;
    while (next != 0) {
        std::int64_t block = pageOffset() + next;
        // Read before the block is checked; outside the data readBE gives zero, and a size of zero
        // fails the test that follows.
        std::int64_t size = readBE(data, block + 2, 2);
        // A block holds a two-byte next offset and a two-byte size, hence the minimum of 4. A
        // chain 500, 700, 500 stops at the third step, because 500 is not beyond the previous 700.
        if (next <= previous || block < pointersEnd || next + 4 > relativeEnd || size < 4 ||
            next + size > relativeEnd) {
            p.problems.push_back(
                localizedFormat("The freeblock chain is damaged at page offset %@.", {std::to_string(next)}));
            break;
        }
        p.freeblocks.push_back(SQLite3Bytes::makeDataField(buffer, block, block + size, localizedString("Free Block")));
        previous = next;
        next = readBE(data, block, 2);
    }

    for (std::int64_t i = 0; i < g.cellCount; ++i) {
        std::int64_t offset = cellPointerValue(i, g);
        std::int64_t cell = pageOffset() + offset;
        if (cell < pointersEnd || cell >= g.usableEnd) {
            p.problems.push_back(localizedFormat("Cell %@ points outside the cell content area (offset %@).",
                                                 {std::to_string(i), std::to_string(offset)}));
            // A skipped cell leaves no gap, so a position in p.cells can be lower than the index
            // of its pointer. The problem texts use the pointer index.
            continue;
        }
        switch (type_) {
        case PageType::tableInterior:
            if (cell + 4 > g.usableEnd) {
                p.problems.push_back(localizedFormat("Cell %@ runs past the end of the page.", {std::to_string(i)}));
                continue;
            }
            p.cells.push_back(std::make_unique<SQLite3BTreePageTableInteriorCell>(dataSource(), cell, g.usableEnd));
            break;
        case PageType::indexInterior: {
            // The four pointer bytes are tested first, then the rest is read like an index leaf
            // cell. Both failures end in the same empty layout.
            auto layout = cell + 4 <= g.usableEnd
                              ? readSQLite3LeafCell(data, cell + 4, g.usableEnd, dataSource().usableSize(), false)
                              : std::nullopt;
            if (!layout) {
                p.problems.push_back(localizedFormat("Cell %@ runs past the end of the page.", {std::to_string(i)}));
                continue;
            }
            if (layout->cutShort)
                p.problems.push_back(
                    localizedFormat("The payload of cell %@ runs past the end of the page.", {std::to_string(i)}));
            p.cells.push_back(std::make_unique<SQLite3BTreePageIndexInteriorCell>(dataSource(), cell, *layout));
            break;
        }
        case PageType::indexLeaf:
        case PageType::tableLeaf: {
            bool table = type_ == PageType::tableLeaf;
            auto layout = readSQLite3LeafCell(data, cell, g.usableEnd, dataSource().usableSize(), table);
            if (!layout) {
                p.problems.push_back(localizedFormat("Cell %@ runs past the end of the page.", {std::to_string(i)}));
                continue;
            }
            if (layout->cutShort)
                p.problems.push_back(
                    localizedFormat("The payload of cell %@ runs past the end of the page.", {std::to_string(i)}));
            if (table)
                p.cells.push_back(std::make_unique<SQLite3BTreePageTableLeafCell>(dataSource(), *layout));
            else
                p.cells.push_back(std::make_unique<SQLite3BTreePageIndexLeafCell>(dataSource(), *layout));
            break;
        }
        }
    }
    return result;
}

std::vector<SQLite3Bytes> SQLite3BTreePage::freshFields() const {
    auto out = collectFreshFields(*this);
    out.shrink_to_fit();
    return out;
}

// Appends the page as a flat list in which a section entry comes before the fields it covers. The
// right-most pointer is the exception: it follows the header fields but lies outside the Page
// Header span.
void SQLite3BTreePage::appendFreshFields(std::vector<SQLite3Bytes>& out) const {
    // Parts read only for this are not kept: their fields are moved out rather than copied.
    std::unique_ptr<Parts> own = parts_ ? nullptr : readParts();
    Parts& p = own ? *own : *parts_;
    // Moves fields only out of a temporary; the cached parts must stay whole because the accessors
    // hand out references into them.
    auto take = [&](std::vector<SQLite3Bytes>& fields) {
        if (own)
            appendFields(out, std::move(fields));
        else
            out.insert(out.end(), fields.begin(), fields.end());
    };
    // Room for the usual case: a handful of fields per cell beside its pointer.
    out.reserve(out.size() + 48 + 2 * p.cellPointers.size() + p.freeblocks.size() + 12 * p.cells.size());
    if (p.databaseHeader && !p.databaseHeader->sqlite3BytesArray().empty()) {
        const auto& hf = p.databaseHeader->sqlite3BytesArray();
        out.push_back(SQLite3Bytes::makeSpanningSection(localizedString("Database Header"), hf.front(), hf.back()));
        out.insert(out.end(), hf.begin(), hf.end());
    }
    // A section is made before take() because take() may move from the very fields whose span it
    // needs.
    out.push_back(SQLite3Bytes::makeSpanningSection(localizedString("Page Header"), p.header.front(), p.header.back()));
    take(p.header);
    if (p.rightMostPointer) out.push_back(own ? std::move(*p.rightMostPointer) : *p.rightMostPointer);
    if (!p.cellPointers.empty()) {
        out.push_back(SQLite3Bytes::makeSpanningSection(localizedString("Cell Pointers"), p.cellPointers.front(),
                                                        p.cellPointers.back()));
        take(p.cellPointers);
    }
    if (!p.unallocatedRegion->bytes().empty()) {
        out.push_back(SQLite3Bytes::makeSpanningSection(localizedString("Unallocated Region"), *p.unallocatedRegion,
                                                        *p.unallocatedRegion));
        out.push_back(own ? std::move(*p.unallocatedRegion) : *p.unallocatedRegion);
    }
    if (!p.freeblocks.empty()) {
        out.push_back(SQLite3Bytes::makeSectionField(nullptr, 0, 0, localizedString("Free Blocks")));
        take(p.freeblocks);
    }
    for (std::size_t i = 0; i < p.cells.size(); ++i) {
        // The cell's section spans its fields, known once they are appended after it.
        const std::size_t section = out.size();
        out.push_back(SQLite3Bytes::makeSectionField(nullptr, 0, 0, {}));
        p.cells[i]->appendFreshFields(out);
        // Addressed by index, since appending may have moved the vector's storage. out[section +
        // 1] exists because each cell type appends at least one field.
        out[section] = SQLite3Bytes::makeSpanningSection(localizedString("Cell") + "[" + std::to_string(i) + "]",
                                                         out[section + 1], out.back());
    }
}

std::string SQLite3BTreePage::pageTitle() const {
    std::string t = displayName(type_);
    if (parentPage_ == 0 && !name_.empty()) return localizedString("Root ") + t;
    return t;
}

// A named table leaf that is child 3 of page 2 reads as Table Leaf, its name, then Page2.Child[3].
// The parent part is left out for parent page 0, the default for a page made without one.
std::string SQLite3BTreePage::pageBriefInfo() const {
    std::string child;
    if (parentPage_ >= 1)
        child =
            localizedFormat(", Page%@.Child[%@]", {std::to_string(parentPage_), std::to_string(indexAtParentPage_)});
    std::string namePart = name_.empty() ? std::string() : ", " + name_;
    return pageTitle() + namePart + child;
}

}  // namespace cobblemere
