/*
 * Finds the parts of a rollback journal, each a header followed by page records of equal size, and
 * lists them all as one run of pages. Loading and opening both end in make, which checks the first
 * header, then steps from header to header and stores just each part's offset and record count.
 * makePage later turns a list index back into a header or a record, and a record reads its bytes
 * when its title or fields are asked for. Parts and records refer back to the journal object, so
 * it must outlive them.
 */
#include "hexeditor/inspector/SQLite3JournalFile.h"

#include "hexeditor/inspector/SQLite3DummyPage.h"
#include "hexeditor/inspector/SQLite3FilePieces.h"
#include "hexeditor/inspector/SQLite3WALFile.h"
#include "platform/LocalizedString.h"

#include <algorithm>
#include <stdexcept>

namespace cobblemere {

namespace {

constexpr std::uint8_t journalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

// The first byte is widened to 64 bits before its shift, so a high value stays positive: ff ff ff
// ff reads as 4294967295, not -1. The caller must make sure that four bytes exist from at.
std::int64_t readBE32(const SQLite3ByteBuffer& d, std::int64_t at) {
    auto p = static_cast<std::size_t>(at);
    return (std::int64_t{d[p]} << 24) | (d[p + 1] << 16) | (d[p + 2] << 8) | d[p + 3];
}

// Subtracting 1 changes the lowest set bit and those below it, so a power of two leaves nothing:
// 4096 & 4095 is 0, while 4100 & 4099 is 4096. Zero would pass that test too, so low must be above
// 0.
bool validSize(std::int64_t value, std::int64_t low, std::int64_t high) {
    return value >= low && value <= high && (value & (value - 1)) == 0;
}

}  // namespace

SQLite3JournalHeader::SQLite3JournalHeader(const SQLite3SharedBuffer& headerBytes, std::int64_t pageNumber,
                                           std::int64_t pageOffset, std::int64_t sectorSize)
    : pageNumber_(pageNumber), pageOffset_(pageOffset) {
    const auto& d = headerBytes;
    fields_.push_back(SQLite3Bytes::makeDataField(d, 0, 8, localizedString("Magic Number")));
    fields_.push_back(SQLite3Bytes::makeUInt32Field(d, 8, 12, localizedString("Page Count")));
    fields_.push_back(SQLite3Bytes::makeDataField(d, 12, 16, localizedString("Checksum Nonce")));
    fields_.push_back(SQLite3Bytes::makeUInt32Field(d, 16, 20, localizedString("Initial Database Size in Pages")));
    fields_.push_back(SQLite3Bytes::makeUInt32Field(d, 20, 24, localizedString("Sector Size")));
    fields_.push_back(SQLite3Bytes::makeUInt32Field(d, 24, 28, localizedString("Page Size")));
    fields_.push_back(
        SQLite3Bytes::makeDataField(d, 28, std::max<std::int64_t>(sectorSize, 28), localizedString("Zeros")));
    moveFields(fields_, pageOffset);
}

std::string SQLite3JournalHeader::pageBriefInfo() const { return localizedString("Journal Header"); }

namespace {

// A record read on its own: its bytes as a data source, and the model of its page image.
struct RecordPiece {
    // The image refers to source, so source must stay declared first: it is then built before the
    // image and destroyed after it.
    SQLite3PieceDataSource source;
    std::unique_ptr<SQLite3PageProtocol> image;

    RecordPiece(const SQLite3JournalFile& file, std::int64_t offset, std::int64_t pageSizeInHeader)
        : source(file.read(offset, pageSizeInHeader + 8), file.pageSize(), file.textEncoding(), file.usableSize()) {
        const auto& d = *source.buffer();
        const std::int64_t page = d.size() >= 4 ? readBE32(d, 0) : 0;
        image = makeSQLite3PageImage(source, page, 4);
        // A null result means there is no structured model for these bytes; falling back to one
        // Content field lets the callers use image without a check.
        if (!image) image = SQLite3DummyPage::withContent(source, page, 4);
    }
};

}  // namespace

SQLite3JournalPageRecord::SQLite3JournalPageRecord(const SQLite3JournalFile& file, std::int64_t pageNumber,
                                                   std::int64_t pageOffset, std::int64_t pageSizeInHeader)
    : file_(file), pageNumber_(pageNumber), pageOffset_(pageOffset), pageSizeInHeader_(pageSizeInHeader) {}

std::string SQLite3JournalPageRecord::pageBriefInfo() const {
    const RecordPiece piece(file_, pageOffset_, pageSizeInHeader_);
    return localizedString("Page") + std::to_string(piece.image->pageNumber()) + ", " + piece.image->pageBriefInfo();
}

const std::vector<SQLite3Bytes>& SQLite3JournalPageRecord::sqlite3BytesArray() const {
    if (!fields_) fields_ = freshFields();
    return *fields_;
}

std::vector<SQLite3Bytes> SQLite3JournalPageRecord::freshFields() const {
    const RecordPiece piece(file_, pageOffset_, pageSizeInHeader_);
    const auto& d = piece.source.buffer();
    // With a page size of 1024 the page number takes bytes 0 to 4, the image 4 to 1028 and the
    // checksum 1028 to 1032.
    const std::int64_t p = pageSizeInHeader_;
    std::vector<SQLite3Bytes> f;
    f.push_back(SQLite3Bytes::makeSectionField(nullptr, 0, 4, localizedString("Page Number")));
    f.push_back(SQLite3Bytes::makeUInt32Field(d, 0, 4, localizedString("Page Number")));
    piece.image->appendFreshFields(f);
    f.push_back(SQLite3Bytes::makeSectionField(nullptr, 4 + p, 8 + p, localizedString("Checksum")));
    f.push_back(SQLite3Bytes::makeDataField(d, 4 + p, 8 + p, localizedString("Checksum")));
    // The image's fields also count from the start of the piece, so a single move, made after the
    // last field is added, puts the whole list at journal offsets.
    moveFields(f, pageOffset_);
    return f;
}

std::unique_ptr<SQLite3JournalFile> SQLite3JournalFile::load(SQLite3SharedBuffer data, std::string& error,
                                                             int textEncoding, std::int64_t reservedBytes,
                                                             std::filesystem::path url) {
    return make(std::make_shared<const SQLite3FilePieces>(std::move(data)), error, textEncoding, reservedBytes,
                std::move(url));
}

std::unique_ptr<SQLite3JournalFile> SQLite3JournalFile::make(std::shared_ptr<const SQLite3FilePieces> pieces,
                                                             std::string& error, int textEncoding,
                                                             std::int64_t reservedBytes, std::filesystem::path url) {
    const std::int64_t size = pieces->size();
    const SQLite3SharedBuffer first = pieces->read(0, fixedHeaderSize);
    if (static_cast<std::int64_t>(first->size()) < fixedHeaderSize) {
        error = localizedFormat("The journal is %@ bytes long, too short to hold its 28-byte header.",
                                {std::to_string(size)});
        return nullptr;
    }
    std::int64_t sector = readBE32(*first, 20);
    std::int64_t pageSize = readBE32(*first, 24);
    if (!validSize(sector, 32, 65536)) {
        error = localizedFormat(
            "The journal header gives the sector size %@, which is not a power of two from 32 to 65536.",
            {std::to_string(sector)});
        return nullptr;
    }
    if (!validSize(pageSize, 512, 65536)) {
        error =
            localizedFormat("The journal header gives the page size %@, which is not a power of two from 512 to 65536.",
                            {std::to_string(pageSize)});
        return nullptr;
    }
    std::unique_ptr<SQLite3JournalFile> file(new SQLite3JournalFile());
    file->url_ = std::move(url);
    file->pieces_ = std::move(pieces);
    file->pageSize_ = pageSize;
    file->textEncoding_ = textEncoding;
    // A reserve outside 0 to pageSize - 1 is dropped, which keeps usableSize at 1 or more.
    file->reservedBytes_ = reservedBytes >= 0 && reservedBytes < pageSize ? reservedBytes : 0;
    file->sectorSize_ = sector;

    // The parts are found by their headers alone; their records are made when reached.
    const std::int64_t recordSize = pageSize + 8;
    std::int64_t offset = 0;
    std::size_t listed = 0;
    while (offset + fixedHeaderSize <= size) {
        const SQLite3SharedBuffer headerBytes = file->read(offset, fixedHeaderSize);
        const auto& d = *headerBytes;
        // Later parts begin with the magic string; the first may not have it yet (an unsynced journal).
        if (offset != 0 && !std::equal(journalMagic, journalMagic + 8, d.begin())) break;
        std::int64_t partSector = readBE32(d, 20);
        std::int64_t partPageSize = readBE32(d, 24);
        // makePage places records using the file's one sector size and page size, so a part with
        // other sizes could not be listed correctly.
        if (offset != 0 && (partSector != sector || partPageSize != pageSize)) {
            file->problems_.push_back(
                localizedFormat("The journal header at offset %@ changes the sector or page size; reading stops there.",
                                {std::to_string(offset)}));
            break;
        }
        std::int64_t first = offset + sector;
        // Counts whole records only: in a file of 3600 bytes with sector 512 and page size 1024,
        // 3088 bytes remain for records of 1032, so 2 fit and the cut-off third is left out.
        std::int64_t fit = first < size ? (size - first) / recordSize : 0;
        std::int64_t count = readBE32(d, 8);
        // A count of 0 (not yet written) or 0xFFFFFFFF means the records run to the end of the file.
        bool toEnd = count == 0 || count == 0xFFFFFFFF;
        if (toEnd) count = fit;
        if (count > fit) {
            file->problems_.push_back(
                localizedFormat("The journal header at offset %@ lists %@ records, but only %@ fit in the file.",
                                {std::to_string(offset), std::to_string(count), std::to_string(fit)}));
            count = fit;
        }
        file->parts_.emplace_back(*file, listed, offset, count);
        listed += 1 + static_cast<std::size_t>(count);
        if (toEnd) break;
        // The next part starts at the next sector boundary after the records.
        std::int64_t end = first + count * recordSize;
        // Rounds up: with sector 512 and one record of 1032 bytes, end is 1544 and the next header
        // is looked for at 2048. An end already on a boundary stays there.
        offset = (end + sector - 1) / sector * sector;
    }
    const SQLite3JournalFile& made = *file;
    // The lambda keeps a reference to the journal, which stays good because the object lives on
    // the heap and returning the unique_ptr does not move it.
    file->pages_ = SQLite3PageList(listed, [&made](std::size_t index) { return made.makePage(index); });
    return file;
}

SQLite3PageList::Pointer SQLite3JournalFile::makePage(std::size_t index) const {
    // Finds the first part that begins after index; the one before it owns the index. With parts
    // beginning at 0 and 4, index 5 finds the end, steps back to the second part, and k is 5 - 4 -
    // 1 = 0, its first record.
    auto part = std::upper_bound(parts_.begin(), parts_.end(), index,
                                 [](std::size_t i, const SQLite3JournalFilePart& p) { return i < p.firstPage(); });
    --part;  // the first part begins at index 0
    const auto listedAs = static_cast<std::int64_t>(index) + 1;
    if (index == part->firstPage())
        return std::make_unique<SQLite3JournalHeader>(read(part->offset(), std::max(sectorSize_, fixedHeaderSize)),
                                                      listedAs, part->offset(), sectorSize_);
    const auto k = static_cast<std::int64_t>(index - part->firstPage() - 1);
    return std::make_unique<SQLite3JournalPageRecord>(*this, listedAs,
                                                      part->offset() + sectorSize_ + k * (pageSize_ + 8), pageSize_);
}

// The cast holds because makePage builds a header for exactly those indexes that are some part's
// firstPage.
const SQLite3JournalHeader& SQLite3JournalFilePart::header() const {
    return static_cast<const SQLite3JournalHeader&>(*file_->pages()[firstPage_]);
}

const SQLite3JournalPageRecord& SQLite3JournalFilePart::pageRecord(std::size_t index) const {
    // Without this check, an index equal to the record count would reach the next part's header
    // and the cast below would treat it as a record.
    if (index >= pageRecordCount()) throw std::out_of_range("journal record index " + std::to_string(index));
    return static_cast<const SQLite3JournalPageRecord&>(*file_->pages()[firstPage_ + 1 + index]);
}

std::unique_ptr<SQLite3JournalFile> SQLite3JournalFile::open(const std::filesystem::path& path, std::string& error) {
    auto pieces = SQLite3FilePieces::open(path, error);
    if (!pieces) return nullptr;
    auto info = readSQLite3CompanionInfo(path, "-journal").value_or(SQLite3CompanionInfo{});
    return make(std::move(pieces), error, info.textEncoding, info.reservedBytes, path);
}

SQLite3SharedBuffer SQLite3JournalFile::read(std::int64_t offset, std::int64_t length) const {
    return pieces_->read(offset, length);
}

void SQLite3JournalFile::describeEveryPage(
    const std::function<void(const SQLite3PageProtocol&, const std::vector<SQLite3Bytes>&)>& visit) const {
    for (std::size_t k = 0; k < pages_.size(); ++k) {
        const auto page = pages_.makeUnkept(k);
        // The field list is a temporary that is gone once visit returns, so visit must copy
        // whatever it wants to keep.
        visit(*page, page->freshFields());
    }
}

}  // namespace cobblemere
