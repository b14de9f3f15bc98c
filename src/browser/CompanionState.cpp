#include "browser/CompanionState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/LocalizedString.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWalHeaderSize = 32;
constexpr std::size_t kWalFrameHeaderSize = 24;
constexpr std::array<unsigned char, 8> kJournalMagic = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::uint32_t bigEndian(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

std::uint32_t littleEndian(const unsigned char* p) {
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | std::uint32_t(p[0]);
}

// The WAL's running checksum over pairs of 32-bit words, in the byte order its header names.
struct WalChecksum {
    bool bigEndianWords = false;
    std::uint32_t s1 = 0;
    std::uint32_t s2 = 0;

    void add(const unsigned char* data, std::size_t size) {
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            s1 += word(data + i) + s2;
            s2 += word(data + i + 4) + s1;
        }
    }
    bool matches(const unsigned char* stored) const { return bigEndian(stored) == s1 && bigEndian(stored + 4) == s2; }

private:
    std::uint32_t word(const unsigned char* p) const { return bigEndianWords ? bigEndian(p) : littleEndian(p); }
};

bool readAt(int fd, unsigned char* buffer, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// True when the WAL holds at least one committed transaction that a reader of the database
// would see: a valid header, then frames with the header's salts and matching checksums up to a
// commit frame.
bool walHoldsCommittedFrames(const fs::path& wal) {
    const int fd = ::open(wal.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool committed = false;
    unsigned char header[kWalHeaderSize];
    if (readAt(fd, header, sizeof header, 0)) {
        const std::uint32_t magic = bigEndian(header);
        const std::uint32_t pageSize = bigEndian(header + 8);
        const bool validPageSize = pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
        WalChecksum sum;
        sum.bigEndianWords = (magic & 1) != 0;
        sum.add(header, 24);
        if ((magic & ~1u) == 0x377f0682 && bigEndian(header + 4) == 3007000 && validPageSize &&
            sum.matches(header + 24)) {
            std::vector<unsigned char> frame(kWalFrameHeaderSize + pageSize);
            for (off_t offset = kWalHeaderSize; readAt(fd, frame.data(), frame.size(), offset);
                 offset += static_cast<off_t>(frame.size())) {
                // A frame of an earlier generation (other salts) or a torn write ends the log.
                if (bigEndian(frame.data()) == 0 || !std::equal(header + 16, header + 24, frame.data() + 8)) break;
                sum.add(frame.data(), 8);
                sum.add(frame.data() + kWalFrameHeaderSize, pageSize);
                if (!sum.matches(frame.data() + 16)) break;
                if (bigEndian(frame.data() + 4) != 0) {
                    committed = true;
                    break;
                }
            }
        }
    }
    ::close(fd);
    return committed;
}

// A journal that SQLite would play back on the next open: it begins with the journal's header
// (a finished transaction leaves it deleted, empty or with a zeroed header).
bool journalIsHot(const fs::path& journal) {
    const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char head[kJournalMagic.size()];
    const bool hot = readAt(fd, head, sizeof head, 0) && std::equal(kJournalMagic.begin(), kJournalMagic.end(), head);
    ::close(fd);
    return hot;
}

bool isNonEmptyFile(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

}  // namespace

CompanionState CompanionState::inspect(const fs::path& url) {
    CompanionState state;
    state.companion = url;
    const std::string name = url.string();
    const bool wal = endsWith(name, "-wal");
    const bool journal = endsWith(name, "-journal");
    if (!wal && !journal) return state;
    state.database = name.substr(0, name.size() - (wal ? 4 : 8));
    // SQLite drops the companions of an empty or missing database unread: nothing is lost then.
    if (!isNonEmptyFile(state.database) || !isNonEmptyFile(url)) return state;
    if (wal && walHoldsCommittedFrames(url)) state.kind = Kind::walWithChanges;
    if (journal && journalIsHot(url)) state.kind = Kind::hotJournal;
    return state;
}

std::string CompanionState::warning() const {
    const std::string companionName = companion.filename().string();
    const std::string databaseName = database.filename().string();
    switch (kind) {
    case Kind::walWithChanges:
        return localizedFormat("\"%@\" holds changes not yet written into \"%@\"; deleting it loses them.",
                               {companionName, databaseName});
    case Kind::hotJournal:
        return localizedFormat(
            "\"%@\" holds what \"%@\" needs to undo a change that did not finish; deleting it leaves \"%@\" "
            "half-written.",
            {companionName, databaseName, databaseName});
    case Kind::none:
        break;
    }
    return {};
}

}  // namespace cobblemere
