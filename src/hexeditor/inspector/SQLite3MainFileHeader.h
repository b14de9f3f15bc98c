#pragma once

#include "hexeditor/inspector/SQLite3PageProtocol.h"

namespace cobblemere {

// The 100-byte database header as 27 labelled fields.
class SQLite3MainFileHeader : public SQLite3BytesArrayProtocol {
public:
    static constexpr std::int64_t size = 100;

    // Cut from data at offset (0 for a database file, a frame or record offset for a page
    // image). Nothing when fewer than 100 bytes are there.
    static std::optional<SQLite3MainFileHeader> make(const SQLite3SharedBuffer& data, std::int64_t offset = 0);

    const SQLite3Bytes& magicNumber() const { return fields_[0]; }
    const SQLite3Bytes& pageSize() const { return fields_[1]; }
    const SQLite3Bytes& fileFormatWriteVersion() const { return fields_[2]; }
    const SQLite3Bytes& fileFormatReadVersion() const { return fields_[3]; }
    const SQLite3Bytes& reservedSpaceAtEndOfPage() const { return fields_[4]; }
    const SQLite3Bytes& maxEmbeddedPayloadFraction() const { return fields_[5]; }
    const SQLite3Bytes& minEmbeddedPayloadFraction() const { return fields_[6]; }
    const SQLite3Bytes& leafPayloadFraction() const { return fields_[7]; }
    const SQLite3Bytes& fileChangeCounter() const { return fields_[8]; }
    const SQLite3Bytes& sizeOfDatabaseInPages() const { return fields_[9]; }
    const SQLite3Bytes& pageNumberOfFirstFreelistPage() const { return fields_[10]; }
    const SQLite3Bytes& numberOfFreelistPages() const { return fields_[11]; }
    const SQLite3Bytes& schemaCookie() const { return fields_[12]; }
    const SQLite3Bytes& schemaFormatVersion() const { return fields_[13]; }
    const SQLite3Bytes& defaultPageCacheSize() const { return fields_[14]; }
    const SQLite3Bytes& largestAutoVacRootPage() const { return fields_[15]; }
    const SQLite3Bytes& textEncoding() const { return fields_[16]; }
    const SQLite3Bytes& userVersion() const { return fields_[17]; }
    const SQLite3Bytes& incrementalVacuumMode() const { return fields_[18]; }
    const SQLite3Bytes& applicationID() const { return fields_[19]; }
    const SQLite3Bytes& reserved1() const { return fields_[20]; }
    const SQLite3Bytes& reserved2() const { return fields_[21]; }
    const SQLite3Bytes& reserved3() const { return fields_[22]; }
    const SQLite3Bytes& reserved4() const { return fields_[23]; }
    const SQLite3Bytes& reserved5() const { return fields_[24]; }
    const SQLite3Bytes& changeCounterForVersionNumber() const { return fields_[25]; }
    const SQLite3Bytes& sqliteVersionNumber() const { return fields_[26]; }

    const std::vector<SQLite3Bytes>& sqlite3BytesArray() const override { return fields_; }

    // The page size in bytes (the stored 1 stands for 65536); 0 when the stored value is not
    // a power of two from 512 to 65536.
    std::int64_t decodedPageSize() const;

private:
    std::vector<SQLite3Bytes> fields_;
};

}  // namespace cobblemere
