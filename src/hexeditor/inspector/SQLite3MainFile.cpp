/*
 * Splits a SQLite database image into one model per page and works out the role of each page. load
 * checks the header, the constructor derives page size, usable size and page count from it, and
 * cutIntoPages then classifies the pages, so the size check has to come first. Classification runs
 * in passes over one shared claims table: pointer maps, the schema tree, the trees it names, then
 * the freelist. A page keeps the first role it gets. Damage is noted in problems_ and cutting goes
 * on with the rest. The models read the buffer through the file object, so they must not outlive
 * it.
 */
#include "hexeditor/inspector/SQLite3MainFile.h"

#include "hexeditor/inspector/SQLite3BTreePage.h"
#include "hexeditor/inspector/SQLite3DummyPage.h"
#include "hexeditor/inspector/SQLite3OverflowPages.h"
#include "platform/LocalizedString.h"

#include <variant>

namespace cobblemere {

namespace {

// This is 1 GiB, where SQLite places its lock bytes; the page that holds this offset carries no
// database content, which shifts a pointer map that would land on it.
constexpr std::int64_t pendingByteOffset = 0x40000000;

// An out-of-range read gives 0, which ends an overflow chain just as a stored 0 does. The first
// byte is widened before the shift, so FF FF FF FF yields 4294967295 and not a negative number.
std::int64_t readBE32(const SQLite3ByteBuffer& data, std::int64_t at) {
    if (at < 0 || at + 4 > static_cast<std::int64_t>(data.size())) return 0;
    auto p = static_cast<std::size_t>(at);
    return (std::int64_t{data[p]} << 24) | (data[p + 1] << 16) | (data[p + 2] << 8) | data[p + 3];
}

// The role a page has been given. The checks only ask whether it is still none, so the first claim
// wins whatever its kind.
enum class Claim : std::uint8_t { none, btree, overflow, freelistTrunk, freelistLeaf, ptrmap };

// A cell value of the schema table: integer, text or nothing.
using SchemaValue = std::variant<std::monostate, std::int64_t, std::string>;

// Decodes the leading columns of a record held in bytes (a whole payload).
std::vector<SchemaValue> decodeRecord(std::span<const std::uint8_t> record, std::size_t wanted) {
    std::vector<SchemaValue> out;
    auto header = SQLite3Varint::read(record, 0);
    // The header length counts its own varint, so a value below that varint's length is malformed,
    // and one past the record cannot be followed.
    if (!header || header->value < header->length || static_cast<std::uint64_t>(header->value) > record.size())
        return out;
    // Two cursors advance together: p over the column types in the header, content over the values
    // behind it. With the bytes 03 01 17, the values start at 3: a one-byte integer there, then
    // five bytes of text from 4.
    std::int64_t p = header->length;
    std::uint64_t content = static_cast<std::uint64_t>(header->value);
    while (p < header->value && out.size() < wanted) {
        // The view ends with the header, so a damaged type varint cannot run on into the values.
        auto t = SQLite3Varint::read(record.first(static_cast<std::size_t>(header->value)), p);
        if (!t) break;
        p += t->length;
        auto type = static_cast<std::uint64_t>(t->value);
        std::uint64_t size = SQLite3BTreePageCellPayload::serialTypeContentSize(type);
        // Testing size alone first keeps the unsigned subtraction from wrapping round.
        if (size > record.size() || content > record.size() - size) break;
        auto bytes = record.subspan(static_cast<std::size_t>(content), static_cast<std::size_t>(size));
        if (type >= 1 && type <= 6) {
            // Starting from all ones extends the sign of a negative big-endian value: FF FE ends
            // as -2, while 00 FE gives 254.
            std::uint64_t v = (bytes[0] & 0x80) ? ~std::uint64_t{0} : 0;
            for (auto b : bytes) v = (v << 8) | b;
            out.emplace_back(static_cast<std::int64_t>(v));
        } else if (type == 8 || type == 9) {
            // Types 8 and 9 are the constants 0 and 1 and take no content bytes.
            out.emplace_back(static_cast<std::int64_t>(type - 8));
        } else if (type >= 13 && type % 2 == 1) {
            out.emplace_back(std::string(bytes.begin(), bytes.end()));
        } else {
            // Nulls, floats and blobs still take a slot, so a column's index in out stays its
            // index in the row.
            out.emplace_back(std::monostate{});
        }
        content += size;
    }
    // A record cut short gives the columns decoded so far; the caller has to check how many it
    // got.
    return out;
}

}  // namespace

std::unique_ptr<SQLite3MainFile> SQLite3MainFile::load(SQLite3SharedBuffer data, std::string& error,
                                                       Progress* progress) {
    // An empty buffer stands in for null, so the size can be read for the error message below.
    if (!data) data = makeSharedBuffer({});
    auto header = SQLite3MainFileHeader::make(data, 0);
    if (!header) {
        error = localizedFormat("The file is %@ bytes long, too short to hold a database header of 100 bytes.",
                                {std::to_string(data->size())});
        return nullptr;
    }
    // The constructor divides by the page size, so 0 must be turned away before it runs.
    if (header->decodedPageSize() == 0) {
        error = localizedFormat(
            "The database header gives the page size %@, which is not a power of two from 512 to 65536.",
            {header->pageSize().valueDescription()});
        return nullptr;
    }
    // The constructor is private, which rules out make_unique. The object must also stay at one
    // address, as the page models are given a reference to it.
    std::unique_ptr<SQLite3MainFile> file(new SQLite3MainFile(std::move(data), std::move(*header)));
    // Set before cutting starts, because cutIntoPages reports through this pointer.
    file->progress_ = progress;
    file->cutIntoPages();
    return file;
}

std::unique_ptr<SQLite3MainFile> SQLite3MainFile::open(const std::filesystem::path& path, std::string& error,
                                                       Progress* progress) {
    auto data = readSQLite3File(path, error);
    if (!data) return nullptr;
    return load(std::move(*data), error, progress);
}

SQLite3MainFile::SQLite3MainFile(SQLite3SharedBuffer data, SQLite3MainFileHeader header)
    : data_(std::move(data)), header_(std::move(header)) {
    pageSize_ = header_.decodedPageSize();
    std::int64_t reserved = *header_.reservedSpaceAtEndOfPage().unsignedValue();
    // A page of 4096 bytes with 32 reserved leaves 4064. Falling below 480 is only noted as a
    // problem; loading continues.
    usableSize_ = pageSize_ - reserved;
    if (usableSize_ < 480)
        problems_.push_back(localizedFormat("The usable page size %@ is below the 480 bytes the file format requires.",
                                            {std::to_string(usableSize_)}));
    std::int64_t encoding = *header_.textEncoding().unsignedValue();
    // Stored values other than 1, 2 and 3 become 0.
    textEncoding_ = static_cast<int>(encoding >= 1 && encoding <= 3 ? encoding : 0);
    std::int64_t inFile = static_cast<std::int64_t>(data_->size()) / pageSize_;
    std::int64_t stored = *header_.sizeOfDatabaseInPages().unsignedValue();
    // The stored page count is believed only if both change counters agree; a writer that does not
    // maintain the count leaves them different, and then the file length decides.
    bool storedValid = stored > 0 && *header_.fileChangeCounter().unsignedValue() ==
                                         *header_.changeCounterForVersionNumber().unsignedValue();
    maxPageNumber_ = storedValid ? stored : inFile;
    if (maxPageNumber_ > inFile)
        problems_.push_back(
            localizedFormat("The file holds %@ whole pages but the database has %@; the missing pages are not shown.",
                            {std::to_string(inFile), std::to_string(maxPageNumber_)}));
    // With pages of 4096, a file of 10000 bytes holds two whole pages and 1808 bytes that get no
    // model.
    if (static_cast<std::int64_t>(data_->size()) % pageSize_ != 0)
        problems_.push_back(localizedString("The file ends inside a page; that page is not shown."));
}

void SQLite3MainFile::describeEveryPage(
    const std::function<void(const SQLite3PageProtocol&, const std::vector<SQLite3Bytes>&)>& visit) const {
    for (const auto& page : pages_) {
        // The fields are dropped straight after the call, so visit has to copy whatever it wants
        // to keep.
        visit(*page, page->sqlite3BytesArray());
        if (auto* filePage = dynamic_cast<const SQLite3MainFilePage*>(page.get())) filePage->forgetFields();
    }
}

const SQLite3PageProtocol* SQLite3MainFile::page(std::int64_t n) const {
    if (n < 1 || n > static_cast<std::int64_t>(pages_.size())) return nullptr;
    // Page numbers start at 1 and the vector at 0, so page 1 is pages_[0].
    return pages_[static_cast<std::size_t>(n - 1)].get();
}

void SQLite3MainFile::cutIntoPages() {
    // maxPageNumber_ can exceed what the file holds, so the smaller of the two bounds every page
    // offset used below.
    const std::int64_t available = std::min(maxPageNumber_, static_cast<std::int64_t>(data_->size()) / pageSize_);
    // Both tables are indexed by page number; slot 0 stays unused.
    std::vector<Claim> claims(static_cast<std::size_t>(available) + 1, Claim::none);
    std::vector<std::unique_ptr<SQLite3PageProtocol>> models(static_cast<std::size_t>(available) + 1);
    if (progress_) progress_->total = available;
    auto offsetOf = [this](std::int64_t n) { return (n - 1) * pageSize_; };
    auto claim = [&](std::int64_t n, Claim kind, const char* what) {
        if (n < 1 || n > available) {
            problems_.push_back(localizedFormat("A %@ points to page %@, which the file does not hold.",
                                                {localizedString(what), std::to_string(n)}));
            return false;
        }
        // This test also ends loops: a pointer back to a page already taken is refused, and the
        // callers stop following it.
        if (claims[static_cast<std::size_t>(n)] != Claim::none) {
            problems_.push_back(localizedFormat("Page %@ is reached twice (as a %@); it is shown once.",
                                                {std::to_string(n), localizedString(what)}));
            return false;
        }
        claims[static_cast<std::size_t>(n)] = kind;
        // Pages are counted here when claimed and in the last loop when nobody claimed them, so
        // completed ends equal to total.
        if (progress_) ++progress_->completed;
        return true;
    };

    // Pointer-map pages come first: their places follow from the page size alone.
    std::int64_t pendingBytePage = pendingByteOffset / pageSize_ + 1;
    // A non-zero largest root page marks an auto-vacuum database, the kind that has pointer maps.
    if (*header_.largestAutoVacRootPage().unsignedValue() != 0 && usableSize_ >= 5) {
        // Each map is followed by the pages it describes, one per 5-byte entry. With 4096 usable
        // bytes that is 819 entries and a step of 820, so maps sit at pages 2, 822, 1642.
        std::int64_t step = usableSize_ / 5 + 1;
        for (std::int64_t n = 2; n <= available; n += step) {
            // Only this map moves on by one page; n keeps to the regular spacing for the maps
            // after it.
            std::int64_t map = n == pendingBytePage ? n + 1 : n;
            if (map <= available && claim(map, Claim::ptrmap, "pointer map"))
                models[static_cast<std::size_t>(map)] =
                    std::make_unique<SQLite3PtrmapPage>(*this, map, offsetOf(map), maxPageNumber_);
        }
    }

    // The schema table names every other tree.
    struct Root {
        std::int64_t page;
        std::string name;
    };
    std::vector<Root> roots{{1, "sqlite_schema"}};
    std::vector<std::pair<std::int64_t, std::string>> schemaRoots;

    auto walkTree = [&](const Root& root, bool readSchema) {
        struct Item {
            std::int64_t page, parent, index;
        };
        std::vector<Item> stack{{root.page, 0, 0}};
        bool first = true;
        while (!stack.empty()) {
            Item item = stack.back();
            stack.pop_back();
            // Tested before make, so no page is parsed outside the file or a second time. The
            // claim call is then bound to fail and serves to record the problem.
            if (item.page < 1 || item.page > available || claims[static_cast<std::size_t>(item.page)] != Claim::none) {
                claim(item.page, Claim::btree, "b-tree child pointer");
                continue;
            }
            auto page =
                SQLite3BTreePage::make(*this, item.page, offsetOf(item.page), item.parent, item.index, root.name);
            // A page that does not parse is left unclaimed, so the freelist can still take it or
            // it ends up as a plain page.
            if (!page) {
                if (first || item.parent != 0)
                    problems_.push_back(localizedFormat("Page %@ of the tree %@ is not a b-tree page.",
                                                        {std::to_string(item.page), root.name}));
                first = false;
                continue;
            }
            first = false;
            claim(item.page, Claim::btree, "b-tree child pointer");
            auto links = page->links();
            for (auto& problem : links.problems)
                problems_.push_back(localizedFormat("Page %@: %@", {std::to_string(item.page), problem}));
            // Pushed in reverse, so the stack yields children in key order: for 5, 7, 9 page 5 is
            // popped first, and its whole subtree comes before 7.
            for (std::size_t i = links.children.size(); i-- > 0;)
                stack.push_back({links.children[i], item.page, static_cast<std::int64_t>(i)});
            for (const auto& start : links.overflows) {
                std::int64_t next = start.firstPage;
                // The chain stops at the expected page count, at a zero link or at a refused
                // claim, whichever comes first.
                for (std::int64_t k = 0; k < start.pageCount && next != 0; ++k) {
                    if (!claim(next, Claim::overflow, "overflow chain")) break;
                    models[static_cast<std::size_t>(next)] = std::make_unique<SQLite3CellPayloadOverflowPage>(
                        *this, next, offsetOf(next), k + 1, start.cellIndex, item.page);
                    next = readBE32(*data_, offsetOf(next));
                }
            }
            if (readSchema && page->bTreePageType() == SQLite3BTreePage::PageType::tableLeaf) {
                // Rows of the schema table: type, name, tbl_name, rootpage, sql.
                for (const auto& cell : page->cells()) {
                    auto leaf = static_cast<const SQLite3BTreePageTableLeafCell*>(cell.get());
                    std::vector<std::uint8_t> record;
                    auto local = std::span<const std::uint8_t>(*data_).subspan(
                        static_cast<std::size_t>(leaf->payloadOffset()), static_cast<std::size_t>(leaf->nLocal()));
                    record.assign(local.begin(), local.end());
                    auto columns = decodeRecord(record, 4);
                    // decodeRecord stops at a column that runs past the bytes it was given, so a
                    // row may come back with too few columns to use.
                    if (columns.size() < 4) continue;
                    auto name = std::get_if<std::string>(&columns[1]);
                    auto rootPage = std::get_if<std::int64_t>(&columns[3]);
                    // Views and triggers have no tree and store 0 or null as their root page, so
                    // they drop out here.
                    if (name && rootPage && *rootPage > 0) schemaRoots.emplace_back(*rootPage, *name);
                }
            }
            // Moved last, since links and cells are read through page until this point.
            models[static_cast<std::size_t>(item.page)] = std::move(page);
        }
    };
    walkTree(roots.front(), true);
    // These walks start after the schema walk has finished, and with readSchema off they do not
    // add to the list being iterated.
    for (const auto& [rootPage, name] : schemaRoots) walkTree({rootPage, name}, false);

    // The freelist: a chain of trunk pages, each listing leaf pages.
    std::int64_t trunk = *header_.pageNumberOfFirstFreelistPage().unsignedValue();
    // The first trunk is reached from the database header, so page 1 counts as its parent.
    std::int64_t parent = 1;
    for (std::int64_t index = 0; trunk != 0; ++index) {
        // A trunk chain that loops, such as 5, 9, 5, ends at the second 5.
        if (!claim(trunk, Claim::freelistTrunk, "freelist trunk pointer")) break;
        auto page = std::make_unique<SQLite3FreelistTrunkPage>(*this, trunk, offsetOf(trunk), parent, index);
        if (page->leafCountTooLarge)
            problems_.push_back(
                localizedFormat("Freelist trunk page %@ lists more leaves than fit in it.", {std::to_string(trunk)}));
        for (std::size_t i = 0; i < page->leafPagePointers.size(); ++i) {
            std::int64_t leaf = *page->leafPagePointers[i].unsignedValue();
            // A refused leaf is skipped on its own; the remaining leaves and trunks are still
            // read.
            if (claim(leaf, Claim::freelistLeaf, "freelist leaf pointer"))
                models[static_cast<std::size_t>(leaf)] = std::make_unique<SQLite3FreelistLeafPage>(
                    *this, leaf, offsetOf(leaf), trunk, static_cast<std::int64_t>(i));
        }
        // Read before page is moved into models, after which the pointer is null.
        std::int64_t next = *page->nextPage->unsignedValue();
        models[static_cast<std::size_t>(trunk)] = std::move(page);
        parent = trunk;
        trunk = next;
    }

    pages_.reserve(static_cast<std::size_t>(available));
    for (std::int64_t n = 1; n <= available; ++n) {
        auto& model = models[static_cast<std::size_t>(n)];
        // Whatever no pass reached becomes a plain page, so pages_ has no gaps and page(n) can
        // index it directly.
        if (!model) {
            model = SQLite3DummyPage::withContent(*this, n, offsetOf(n));
            if (progress_) ++progress_->completed;
        }
        pages_.push_back(std::move(model));
    }
}

}  // namespace cobblemere
