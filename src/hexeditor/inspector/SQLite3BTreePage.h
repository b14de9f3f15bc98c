#pragma once

#include "hexeditor/inspector/SQLite3BTreePageCell.h"
#include "hexeditor/inspector/SQLite3MainFileHeader.h"

namespace cobblemere {

// One B-tree page: on page 1 the database header, then the page header, cell pointers,
// unallocated space, freeblocks and cells. The page's parts are read on first use, so a file
// of many pages costs little until its pages are looked at.
class SQLite3BTreePage : public SQLite3MainFilePage {
public:
    enum class PageType : std::uint8_t { indexInterior = 2, tableInterior = 5, indexLeaf = 10, tableLeaf = 13 };
    static std::optional<PageType> pageTypeFromRaw(std::uint8_t raw);
    static std::string displayName(PageType type);
    static bool isInterior(PageType type) { return type == PageType::indexInterior || type == PageType::tableInterior; }

    // Offset of the page header: 100 on page 1, after the database header.
    static std::int64_t headerOffset(std::int64_t pageNumber, std::int64_t pageOffset) {
        return pageOffset + (pageNumber == 1 ? SQLite3MainFileHeader::size : 0);
    }
    // The page type of the page whose first byte is at pageOffset; nothing for another byte.
    static std::optional<PageType> pageTypeAt(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber,
                                              std::int64_t pageOffset);

    // A page model when the page's type byte names a B-tree page, else nothing.
    static std::unique_ptr<SQLite3BTreePage> make(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber,
                                                  std::int64_t pageOffset, std::int64_t parentPage = 0,
                                                  std::int64_t indexAtParentPage = 0, std::string name = {});

    // What a walk of the trees needs, read without building the page's fields.
    struct OverflowStart {
        std::int64_t cellIndex;
        std::int64_t firstPage;
        std::int64_t pageCount;  // overflow pages the payload needs
    };
    struct Links {
        std::vector<std::int64_t> children;  // left child pointers in cell order, then the right-most pointer
        std::vector<OverflowStart> overflows;
        std::vector<std::string> problems;
    };
    Links links() const;

    std::int64_t parentPage() const { return parentPage_; }
    std::int64_t indexAtParentPage() const { return indexAtParentPage_; }
    const std::string& name() const { return name_; }
    PageType bTreePageType() const { return type_; }

    const std::optional<SQLite3MainFileHeader>& databaseHeader() const { return parts().databaseHeader; }
    const SQLite3Bytes& pageType() const { return parts().header[0]; }
    const SQLite3Bytes& firstFreeBlockOffset() const { return parts().header[1]; }
    const SQLite3Bytes& numberOfCells() const { return parts().header[2]; }
    const SQLite3Bytes& cellContentOffset() const { return parts().header[3]; }
    const SQLite3Bytes& numberOfFragmentedFreeBytes() const { return parts().header[4]; }
    const std::optional<SQLite3Bytes>& rightMostPointer() const { return parts().rightMostPointer; }
    const std::vector<SQLite3Bytes>& cellPointers() const { return parts().cellPointers; }
    const SQLite3Bytes& unallocatedRegion() const { return *parts().unallocatedRegion; }
    const std::vector<SQLite3Bytes>& freeblocks() const { return parts().freeblocks; }
    const std::vector<std::unique_ptr<SQLite3BTreePageCell>>& cells() const { return parts().cells; }
    // Damage found while reading the page (bad cell pointers, a looping freeblock chain ...).
    const std::vector<std::string>& problems() const { return parts().problems; }

    std::string pageTitle() const;
    std::string pageBriefInfo() const override;
    void forgetFields() const override;
    // Built from the page's parts; parts read only for this are not kept, so a described page
    // holds its fields once.
    std::vector<SQLite3Bytes> freshFields() const override;
    void appendFreshFields(std::vector<SQLite3Bytes>& out) const override;

private:
    SQLite3BTreePage(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber, std::int64_t pageOffset,
                     std::int64_t parentPage, std::int64_t indexAtParentPage, std::string name, PageType type);

    struct Parts {
        std::optional<SQLite3MainFileHeader> databaseHeader;
        std::vector<SQLite3Bytes> header;
        std::optional<SQLite3Bytes> rightMostPointer;
        std::vector<SQLite3Bytes> cellPointers;
        std::optional<SQLite3Bytes> unallocatedRegion;
        std::vector<SQLite3Bytes> freeblocks;
        std::vector<std::unique_ptr<SQLite3BTreePageCell>> cells;
        std::vector<std::string> problems;
    };
    const Parts& parts() const;
    std::unique_ptr<Parts> readParts() const;

    // Geometry shared by the field reading and the walk.
    struct Geometry {
        std::int64_t header;     // offset of the page header
        std::int64_t pointers;   // offset of the cell pointer array
        std::int64_t cellCount;  // pointers that fit in the page
        std::int64_t usableEnd;  // end of the usable part of the page (within the data)
        std::vector<std::string> problems;
    };
    Geometry geometry() const;
    std::int64_t cellPointerValue(std::int64_t index, const Geometry& g) const;

    std::int64_t parentPage_;
    std::int64_t indexAtParentPage_;
    std::string name_;
    PageType type_;
    mutable std::unique_ptr<Parts> parts_;
};

}  // namespace cobblemere
