/*
 * Presents a SQLite write-ahead log as a header part followed by one part per complete frame. Both
 * open and load pass a piece reader to make, which validates the header and sets up a list whose
 * parts are made on demand. A frame starts out with just its number and offset; for its title or
 * fresh fields it reads its own bytes, models the page image inside them and shifts the resulting
 * fields to their place in the file. Frames refer back to the file for its page size, encoding and
 * usable size, so the file must outlive them.
 */
#include "hexeditor/inspector/SQLite3WALFile.h"

#include "hexeditor/inspector/SQLite3BTreePage.h"
#include "hexeditor/inspector/SQLite3FilePieces.h"
#include "hexeditor/inspector/SQLite3MainFileHeader.h"
#include "platform/LocalizedString.h"

#include <cstdio>

namespace cobblemere {

// The result can be null, so a caller needs a fallback such as the unknown page that FramePiece
// substitutes.
std::unique_ptr<SQLite3PageProtocol> makeSQLite3PageImage(const SQLite3MainFileProtocol& dataSource,
                                                          std::int64_t pageNumber, std::int64_t pageOffset) {
    return SQLite3BTreePage::make(dataSource, pageNumber, pageOffset);
}

// A log records neither the text encoding nor the reserved bytes, so both are taken from the
// database next to it: with suffix "-wal", "a.db-wal" leads to "a.db". Any failure on the way
// gives nothing, with no error message.
std::optional<SQLite3CompanionInfo> readSQLite3CompanionInfo(const std::filesystem::path& companion,
                                                             std::string_view suffix) {
    std::string name = companion.string();
    // The <= also refuses a path that is nothing but the suffix, which would leave an empty
    // database path.
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    std::filesystem::path database = name.substr(0, name.size() - suffix.size());
    std::FILE* file = std::fopen(database.c_str(), "rb");
    if (!file) return std::nullopt;
    // A SQLite database header is 100 bytes long; a file with fewer is treated as having no
    // header.
    SQLite3ByteBuffer bytes(100);
    std::size_t n = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (n != bytes.size()) return std::nullopt;
    auto header = SQLite3MainFileHeader::make(makeSharedBuffer(std::move(bytes)));
    if (!header) return std::nullopt;
    SQLite3CompanionInfo info;
    auto encoding = *header->textEncoding().unsignedValue();
    // Values outside 1 to 3 become 0, which sqlite3TextEncodingFor maps to ASCII.
    info.textEncoding = encoding >= 1 && encoding <= 3 ? static_cast<int>(encoding) : 0;
    info.reservedBytes = *header->reservedSpaceAtEndOfPage().unsignedValue();
    return info;
}

// ---- header

SQLite3WALFileHeader::SQLite3WALFileHeader(SQLite3SharedBuffer headerBytes, std::int64_t pageNumber,
                                           std::int64_t pageSize)
    : bytes_(std::move(headerBytes)),
      pageNumber_(pageNumber),
      pageSize_(pageSize),
      magicNumber_(SQLite3Bytes::makeDataField(bytes_, 0, 4, localizedString("Magic Number"))),
      pageSizeInHeader_(SQLite3Bytes::makeUInt32Field(bytes_, 8, 12, localizedString("Page Size"))) {}

std::string SQLite3WALFileHeader::pageBriefInfo() const { return localizedString("WAL Header"); }

const std::vector<SQLite3Bytes>& SQLite3WALFileHeader::sqlite3BytesArray() const {
    if (fields_) return *fields_;
    const auto& d = bytes_;
    fields_.emplace();
    auto& f = *fields_;
    // This field and the page size were cut in the constructor; copies are placed here so that the
    // list follows file order.
    f.push_back(magicNumber_);
    f.push_back(SQLite3Bytes::makeUInt32Field(d, 4, 8, localizedString("File Format Version")));
    f.push_back(pageSizeInHeader_);
    f.push_back(SQLite3Bytes::makeUInt32Field(d, 12, 16, localizedString("Checkpoint Sequence Number")));
    f.push_back(SQLite3Bytes::makeDataField(d, 16, 20, localizedString("Salt-1")));
    f.push_back(SQLite3Bytes::makeDataField(d, 20, 24, localizedString("Salt-2")));
    f.push_back(SQLite3Bytes::makeDataField(d, 24, 28, localizedString("Checksum-1")));
    f.push_back(SQLite3Bytes::makeDataField(d, 28, 32, localizedString("Checksum-2")));
    return f;
}

// ---- unknown page image

SQLite3WALFileUnknownPage::SQLite3WALFileUnknownPage(const SQLite3MainFileProtocol& dataSource, std::int64_t pageNumber,
                                                     std::int64_t pageOffset)
    : dataSource_(dataSource), pageNumber_(pageNumber), pageOffset_(pageOffset) {}

std::string SQLite3WALFileUnknownPage::pageBriefInfo() const {
    return localizedString("Page") + std::to_string(pageNumber_);
}

const std::vector<SQLite3Bytes>& SQLite3WALFileUnknownPage::sqlite3BytesArray() const {
    if (fields_) return *fields_;
    fields_.emplace();
    // Inside a frame piece the image starts at 24, so with 4096-byte pages this covers bytes 24 to
    // 4120.
    fields_->push_back(SQLite3Bytes::makeDataField(dataSource_.buffer(), pageOffset_,
                                                   pageOffset_ + dataSource_.pageSize(), localizedString("Content")));
    return *fields_;
}

// ---- frame

namespace {

// A frame read on its own: its bytes as a data source, and the model of its page image.
struct FramePiece {
    // Declared before image because the image refers to it: members are destroyed in reverse
    // order, so the source outlives its user.
    SQLite3PieceDataSource source;
    std::unique_ptr<SQLite3PageProtocol> image;

    // Reads the frame header and page image together, 24 + 4096 = 4120 bytes for a 4096-byte page.
    // Offsets within the piece therefore count from the frame's start, not the file's.
    FramePiece(const SQLite3WALFile& file, std::int64_t offset)
        : source(file.read(offset, SQLite3WALFile::frameHeaderSize + file.pageSize()), file.pageSize(),
                 file.textEncoding(), file.usableSize()) {
        const auto& d = *source.buffer();
        // The database page number is the first four bytes, big-endian, so 00 00 01 02 gives 258.
        // A piece too short to hold them counts as page 0.
        const std::int64_t page =
            d.size() >= 4 ? (std::int64_t{d[0]} << 24) | (d[1] << 16) | (d[2] << 8) | d[3] : std::int64_t{0};
        image = makeSQLite3PageImage(source, page, SQLite3WALFile::frameHeaderSize);
        if (!image) image = std::make_unique<SQLite3WALFileUnknownPage>(source, page, SQLite3WALFile::frameHeaderSize);
    }
};

}  // namespace

// pageNumber_ holds the frame's position in the log, counted from 1. The database page number is a
// different value, read from the frame's own bytes by FramePiece.
SQLite3WALFileFrame::SQLite3WALFileFrame(const SQLite3WALFile& file, std::int64_t frameNumber, std::int64_t pageOffset)
    : file_(file), pageNumber_(frameNumber), pageOffset_(pageOffset) {}

// Reads the frame and models its image again on each call, since the piece is discarded on return.
// For a b-tree image, the number shown is the database page's, not the frame's.
std::string SQLite3WALFileFrame::pageBriefInfo() const {
    const FramePiece piece(file_, pageOffset_);
    if (auto btree = dynamic_cast<const SQLite3BTreePage*>(piece.image.get()))
        return localizedString("Page") + std::to_string(btree->pageNumber()) + ", " + btree->pageTitle();
    return piece.image->pageBriefInfo();
}

const std::vector<SQLite3Bytes>& SQLite3WALFileFrame::sqlite3BytesArray() const {
    if (!fields_) fields_ = freshFields();
    return *fields_;
}

// Builds the list from a new read each time without touching fields_, which lets describeEveryPage
// go through a long log without retaining every frame.
std::vector<SQLite3Bytes> SQLite3WALFileFrame::freshFields() const {
    const FramePiece piece(file_, pageOffset_);
    const auto& d = piece.source.buffer();
    std::vector<SQLite3Bytes> f;
    f.reserve(8);
    f.push_back(SQLite3Bytes::makeSectionField(nullptr, 0, 24, localizedString("Frame Header")));
    f.push_back(SQLite3Bytes::makeUInt32Field(d, 0, 4, localizedString("Page Number")));
    f.push_back(SQLite3Bytes::makeUInt32Field(d, 4, 8, localizedString("Size in Page")));
    f.push_back(SQLite3Bytes::makeDataField(d, 8, 12, localizedString("Salt-1")));
    f.push_back(SQLite3Bytes::makeDataField(d, 12, 16, localizedString("Salt-2")));
    f.push_back(SQLite3Bytes::makeDataField(d, 16, 20, localizedString("Checksum-1")));
    f.push_back(SQLite3Bytes::makeDataField(d, 20, 24, localizedString("Checksum-2")));
    // The image appends straight to the same list, with offsets that already allow for the 24
    // header bytes.
    piece.image->appendFreshFields(f);
    // Must come last, so that header and image fields are shifted together from piece offsets to
    // file offsets. With 4096-byte pages, frame 2 starts at 32 + 4120 = 4152, and its page number
    // moves from 0-4 to 4152-4156.
    moveFields(f, pageOffset_);
    return f;
}

// ---- file

std::unique_ptr<SQLite3WALFile> SQLite3WALFile::load(SQLite3SharedBuffer data, std::string& error, int textEncoding,
                                                     std::int64_t reservedBytes, std::filesystem::path url) {
    // Wraps the in-memory bytes in the same reader that open uses for a file, so both routes share
    // the checks in make.
    return make(std::make_shared<const SQLite3FilePieces>(std::move(data)), error, textEncoding, reservedBytes,
                std::move(url));
}

std::unique_ptr<SQLite3WALFile> SQLite3WALFile::make(std::shared_ptr<const SQLite3FilePieces> pieces,
                                                     std::string& error, int textEncoding, std::int64_t reservedBytes,
                                                     std::filesystem::path url) {
    const std::int64_t size = pieces->size();
    const SQLite3SharedBuffer headerBytes = pieces->read(0, headerSize);
    // A read near the end can return fewer bytes than asked for; after this check the indexing of
    // d below stays in range.
    if (static_cast<std::int64_t>(headerBytes->size()) < headerSize) {
        error = localizedFormat("The write-ahead log is %@ bytes long, too short to hold its 32-byte header.",
                                {std::to_string(size)});
        return nullptr;
    }
    const auto& d = *headerBytes;
    std::int64_t pageSize = (std::int64_t{d[8]} << 24) | (d[9] << 16) | (d[10] << 8) | d[11];
    if (pageSize == 1) pageSize = 65536;  // as in the database header
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 1000 & 999 is
    // 992 and is refused.
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
        error = localizedFormat(
            "The write-ahead log gives the page size %@, which is not a power of two from 512 to 65536.",
            {std::to_string(pageSize)});
        return nullptr;
    }
    std::unique_ptr<SQLite3WALFile> file(new SQLite3WALFile());
    file->url_ = std::move(url);
    file->pieces_ = std::move(pieces);
    file->pageSize_ = pageSize;
    file->textEncoding_ = textEncoding;
    // A reserved count outside 0 to pageSize - 1 is replaced by 0, so the page size less the
    // reserved bytes stays positive.
    file->reservedBytes_ = reservedBytes >= 0 && reservedBytes < pageSize ? reservedBytes : 0;
    file->headerBytes_ = headerBytes;
    const std::int64_t frameSize = frameHeaderSize + pageSize;
    // Division drops an incomplete last frame. With 4096-byte pages, a log of 8300 bytes gives
    // 8268 / 4120 = 2 frames, and the 28 bytes left over are reported below as part of frame 3.
    // Frames are counted by length alone; salts and checksums play no part.
    const std::int64_t frames = (size - headerSize) / frameSize;
    file->maxFrameNumber_ = frames;
    // The maker runs after this function has returned, so it captures the heap object by reference
    // rather than the local unique_ptr, which would be left dangling.
    const SQLite3WALFile& made = *file;
    // The extra part is the header at index 0, so the list is not empty even for a log without
    // frames, and a frame's index equals its number.
    file->pages_ = SQLite3PageList(
        static_cast<std::size_t>(frames) + 1, [&made, frameSize](std::size_t index) -> SQLite3PageList::Pointer {
            if (index == 0) return std::make_unique<SQLite3WALFileHeader>(made.headerBytes_, 0, made.pageSize_);
            const auto k = static_cast<std::int64_t>(index);
            return std::make_unique<SQLite3WALFileFrame>(made, k, headerSize + (k - 1) * frameSize);
        });
    if ((size - headerSize) % frameSize != 0)
        file->problems_.push_back(
            localizedFormat("The log ends %@ bytes into frame %@; that frame is not shown.",
                            {std::to_string((size - headerSize) % frameSize), std::to_string(frames + 1)}));
    return file;
}

std::unique_ptr<SQLite3WALFile> SQLite3WALFile::open(const std::filesystem::path& path, std::string& error) {
    auto pieces = SQLite3FilePieces::open(path, error);
    if (!pieces) return nullptr;
    // A missing or unreadable database does not stop the log from opening; the default companion
    // values are used instead.
    auto info = readSQLite3CompanionInfo(path, "-wal").value_or(SQLite3CompanionInfo{});
    return make(std::move(pieces), error, info.textEncoding, info.reservedBytes, path);
}

SQLite3SharedBuffer SQLite3WALFile::read(std::int64_t offset, std::int64_t length) const {
    return pieces_->read(offset, length);
}

// Visits the header and then the frames in log order. Each part and its field list are made for
// one call and destroyed after it, so visit must copy whatever it wants to keep.
void SQLite3WALFile::describeEveryPage(
    const std::function<void(const SQLite3PageProtocol&, const std::vector<SQLite3Bytes>&)>& visit) const {
    for (std::size_t k = 0; k < pages_.size(); ++k) {
        const auto page = pages_.makeUnkept(k);
        visit(*page, page->freshFields());
    }
}

const SQLite3WALFileHeader& SQLite3WALFile::header() const {
    // The cast holds because the maker returns a SQLite3WALFileHeader for index 0. The first call
    // makes that part and the list keeps it, so the reference stays valid as long as the list
    // does.
    return static_cast<const SQLite3WALFileHeader&>(*pages_.front());
}

}  // namespace cobblemere
