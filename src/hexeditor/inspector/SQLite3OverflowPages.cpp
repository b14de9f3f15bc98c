/*
 * Describes the pages that hold no b-tree node: overflow pages, freelist trunks and leaves, and
 * pointer maps. Each class takes its place in the file from the constructor, gives a short title
 * in pageBriefInfo and builds its byte ranges in freshFields from the data source's shared buffer.
 * Trunk pages differ in decoding their pointers during construction, because the code that cuts
 * the file follows them at once. Pointer-map pages hand each 5-byte entry to a small helper object
 * that lives for one loop step.
 */
#include "hexeditor/inspector/SQLite3OverflowPages.h"

#include "platform/LocalizedString.h"

namespace cobblemere {

// ---- overflow page

SQLite3CellPayloadOverflowPage::SQLite3CellPayloadOverflowPage(const SQLite3MainFileProtocol& dataSource,
                                                               std::int64_t pageNumber, std::int64_t pageOffset,
                                                               std::int64_t overflowPageIndex,
                                                               std::int64_t overflowFromCellIndex,
                                                               std::int64_t overflowFromCellInPage)
    : SQLite3MainFilePage(dataSource, pageNumber, pageOffset),
      overflowPageIndex_(overflowPageIndex),
      overflowFromCellIndex_(overflowFromCellIndex),
      overflowFromCellInPage_(overflowFromCellInPage) {}

// Reads like Overflow[1] from Page12.Cell[3]. The overflow index starts at 1 for the first page of
// a chain, as cutIntoPages passes k + 1.
std::string SQLite3CellPayloadOverflowPage::pageBriefInfo() const {
    return localizedFormat("Overflow[%@] from Page%@.Cell[%@]",
                           {std::to_string(overflowPageIndex_), std::to_string(overflowFromCellInPage_),
                            std::to_string(overflowFromCellIndex_)});
}

// The two fields cover the page without a gap. For page 3 with 4096-byte pages, the link is 8192
// to 8196 and the content 8196 to 12288, which includes any reserved bytes at the page end.
std::vector<SQLite3Bytes> SQLite3CellPayloadOverflowPage::freshFields() const {
    std::vector<SQLite3Bytes> fields;
    const auto& data = dataSource().buffer();
    std::int64_t base = pageOffset();
    fields.push_back(SQLite3Bytes::makeUInt32Field(data, base, base + 4, localizedString("Next Overflow Page")));
    fields.push_back(SQLite3Bytes::makeDataField(data, base + 4, base + dataSource().pageSize(),
                                                 localizedString("Overflow Content")));
    return fields;
}

// ---- freelist trunk page

SQLite3FreelistTrunkPage::SQLite3FreelistTrunkPage(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber,
                                                   std::int64_t pageOffset, std::int64_t parentPage,
                                                   std::int64_t trunkPageIndex)
    : SQLite3MainFilePage(dataSource, pageNumber, pageOffset),
      parentPage_(parentPage),
      trunkPageIndex_(trunkPageIndex) {
    // Decoded here and not in freshFields, since cutIntoPages reads the next trunk and the leaf
    // numbers right after construction.
    const auto& data = dataSource.buffer();
    std::int64_t base = pageOffset;
    nextPage = SQLite3Bytes::makeUInt32Field(data, base, base + 4, localizedString("Next Trunk Page"));
    numberOfLeafPages =
        SQLite3Bytes::makeUInt32Field(data, base + 4, base + 8, localizedString("Number of Leaf Pages"));
    // Only the leaf numbers that fit in the usable page are read, whatever the stored count says.
    std::int64_t stored = *numberOfLeafPages->unsignedValue();
    // Two 4-byte numbers come before the list, so 4096 usable bytes have room for (4096 - 8) / 4 =
    // 1022 leaves.
    std::int64_t fits = std::max<std::int64_t>(0, (dataSource.usableSize() - 8) / 4);
    // With a stored count of 2000, 1022 leaves are read and this flag is set; cutIntoPages turns
    // it into a problem message.
    leafCountTooLarge = stored > fits;
    std::int64_t count = std::min(stored, fits);
    for (std::int64_t i = 0; i < count; ++i) {
        std::int64_t at = base + 8 + 4 * i;
        leafPagePointers.push_back(SQLite3Bytes::makeUInt32Field(
            data, at, at + 4, localizedString("Leaf Page") + "[" + std::to_string(i) + "]"));
    }
}

// The stored index starts at 0 and is shown from 1, so the first trunk reads Freelist Trunk 1,
// child of Page1.
std::string SQLite3FreelistTrunkPage::pageBriefInfo() const {
    return localizedString("Freelist Trunk ") + std::to_string(trunkPageIndex_ + 1) + ", " +
           localizedFormat("child of Page%@", {std::to_string(parentPage_)});
}

// Copies the fields decoded by the constructor, which stay in the members, so the list can be made
// again after it has been forgotten.
std::vector<SQLite3Bytes> SQLite3FreelistTrunkPage::freshFields() const {
    std::vector<SQLite3Bytes> fields;
    if (nextPage) fields.push_back(*nextPage);
    if (numberOfLeafPages) fields.push_back(*numberOfLeafPages);
    fields.insert(fields.end(), leafPagePointers.begin(), leafPagePointers.end());
    return fields;
}

// ---- freelist leaf page

SQLite3FreelistLeafPage::SQLite3FreelistLeafPage(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber,
                                                 std::int64_t pageOffset, std::int64_t parentPage,
                                                 std::int64_t indexAtParentPage)
    : SQLite3MainFilePage(dataSource, pageNumber, pageOffset),
      parentPage_(parentPage),
      indexAtParentPage_(indexAtParentPage) {}

// Unlike the trunk number, the child index is shown from 0 and matches the Leaf Page[i] label in
// the parent trunk.
std::string SQLite3FreelistLeafPage::pageBriefInfo() const {
    return localizedString("Freelist Leaf") +
           localizedFormat(", Page%@.Child[%@]", {std::to_string(parentPage_), std::to_string(indexAtParentPage_)});
}

// The whole page is one block of data, as a freelist leaf has no structure to decode.
std::vector<SQLite3Bytes> SQLite3FreelistLeafPage::freshFields() const {
    return {SQLite3Bytes::makeDataField(dataSource().buffer(), pageOffset(), pageOffset() + dataSource().pageSize(),
                                        localizedString("Content"))};
}

// ---- pointer map

SQLite3PtrmapPageEntry::SQLite3PtrmapPageEntry(const SQLite3MainFileProtocol& dataSource, std::int64_t entryOffset)
    : dataSource_(dataSource), entryOffset_(entryOffset) {}

// Turns the type byte of an entry into readable text; 0 and anything above 5 get the unknown mark.
std::string SQLite3PtrmapPageEntry::pageTypeSuffix(std::uint32_t type) {
    switch (type) {
    case 1:
        return localizedString(" (b-tree root page)");
    case 2:
        return localizedString(" (freelist page)");
    case 3:
        return localizedString(" (first page of overflow)");
    case 4:
        return localizedString(" (later page of overflow)");
    case 5:
        return localizedString(" (b-tree non-root page)");
    default:
        // The backslashes keep the question marks and the bracket from forming a trigraph where
        // the compiler honours those.
        return localizedString(" (?\?\?)");
    }
}

// Built on the first call and kept, so the returned reference stays good only as long as this
// entry object exists.
const std::vector<SQLite3Bytes>& SQLite3PtrmapPageEntry::sqlite3BytesArray() const {
    if (fields_) return *fields_;
    fields_.emplace();
    const auto& data = dataSource_.buffer();
    auto suffix = [](const SQLite3InternalType& v) {
        auto type = std::get_if<std::uint8_t>(&v);
        // A value that is not a single byte is passed as 0 and so shows as unknown.
        return pageTypeSuffix(type ? *type : 0);
    };
    // An entry is five bytes: the type in the first, the parent page number in the next four.
    fields_->push_back(
        SQLite3Bytes::makeUInt8Field(data, entryOffset_, entryOffset_ + 1, localizedString("Page Type"), true, suffix));
    fields_->push_back(
        SQLite3Bytes::makeUInt32Field(data, entryOffset_ + 1, entryOffset_ + 5, localizedString("Parent")));
    return *fields_;
}

SQLite3PtrmapPage::SQLite3PtrmapPage(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber,
                                     std::int64_t pageOffset, std::int64_t maxPageNumber)
    : SQLite3MainFilePage(dataSource, pageNumber, pageOffset),
      maxPageNumber_(maxPageNumber),
      usable_(dataSource.usableSize()),
      perPageEntryCapacity_(std::max<std::int64_t>(0, dataSource.usableSize() / 5)) {}

// Gives the range the map has room for: page 2 with 4096 usable bytes covers 3..821, and the next
// map follows at 822. The database may end sooner, which freshFields takes into account.
std::string SQLite3PtrmapPage::pageBriefInfo() const {
    return localizedFormat("Ptrmap page covering %@", {std::to_string(pageNumber() + 1) + ".." +
                                                       std::to_string(pageNumber() + perPageEntryCapacity_)});
}

std::vector<SQLite3Bytes> SQLite3PtrmapPage::freshFields() const {
    std::vector<SQLite3Bytes> fields;
    // A map on the last page of the database has nothing after it to describe.
    if (usable_ < 5 || maxPageNumber_ < pageNumber() + 1) return fields;
    // Entry k belongs to page pageNumber() + 1 + k. For a map on page 2 of a 10-page database that
    // makes 8 entries, for pages 3 to 10.
    std::int64_t count = std::min(maxPageNumber_ - pageNumber(), usable_ / 5);
    // Each entry adds three items: a section heading, the type and the parent.
    fields.reserve(static_cast<std::size_t>(count) * 3);
    for (std::int64_t k = 0; k < count; ++k) {
        // With the map at offset 4096, entry 3 starts at 4111.
        SQLite3PtrmapPageEntry entry(dataSource(), pageOffset() + 5 * k);
        const auto& ef = entry.sqlite3BytesArray();
        // The section spans from the type to the parent field and goes in ahead of them, so a
        // heading comes before its parts.
        fields.push_back(SQLite3Bytes::makeSpanningSection(localizedString("Entry") + "[" + std::to_string(k) + "]",
                                                           ef.front(), ef.back()));
        // Copied because ef refers into entry, which is gone at the end of this step.
        fields.insert(fields.end(), ef.begin(), ef.end());
    }
    return fields;
}

}  // namespace cobblemere
