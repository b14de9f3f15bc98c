#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "CompanionFixtures.h"
#include "FolderView.h"
#include "FuseVolume.h"
#include "ShellCommand.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "browser/CompanionFileOperations.h"
#include "platform/FileSystemCalls.h"

namespace cobblemere {
namespace {

using testing::makeTempDir;
using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

// Volumes whose FUSE driver has hard links, refuses the no-replace rename and looks entries up
// by path, as an NTFS USB disk (ntfs-3g), an ext4 image (fuse2fs) and a folder seen through
// bindfs are.
enum class Place { ntfs, fuse2fs, bindfs };

std::string placeName(Place place) {
    return place == Place::ntfs ? "Ntfs3g" : place == Place::fuse2fs ? "Fuse2fs" : "Bindfs";
}

// One such volume, mounted while the object lives.
class Volume {
public:
    explicit Volume(Place place) {
        if (place == Place::bindfs) {
            view_.emplace(testing::FolderView::Kind::bindfs, makeTempDir("viewed"));
        } else {
            disk_.emplace(place == Place::ntfs ? testing::FuseVolume::Kind::ntfs : testing::FuseVolume::Kind::ext4,
                          32 << 20);
        }
    }
    bool mounted() const { return view_ ? view_->mounted() : disk_->mounted(); }
    std::string reason() const { return view_ ? view_->reason() : disk_->reason(); }
    fs::path path() const { return view_ ? view_->path() : disk_->path(); }

private:
    std::optional<testing::FolderView> view_;
    std::optional<testing::FuseVolume> disk_;
};

enum class Item { file, databaseWithWal, databaseWithHotJournal, folder };

// Makes the item at `at`, its companions beside it.
void makeItem(Item item, const fs::path& at) {
    switch (item) {
    case Item::file:
        writeFile(at, std::string(300 << 10, 'n') + "notes");
        break;
    case Item::databaseWithWal:
        fs::create_directories(at.parent_path());
        ASSERT_TRUE(testing::walWithTenRows(at));
        ASSERT_TRUE(fs::exists(fs::path(at.string() + "-wal")));
        break;
    case Item::databaseWithHotJournal:
        fs::create_directories(at.parent_path());
        ASSERT_TRUE(testing::hotJournalOverTenRows(at));
        ASSERT_TRUE(fs::exists(fs::path(at.string() + "-journal")));
        break;
    case Item::folder:
        writeFile(at / "a.txt", "a");
        writeFile(at / "sub" / "b.bin", std::string(200 << 10, 'b'));
        writeFile(at / "sub" / "c.db", "main");
        writeFile(at / "sub" / "c.db-wal", "frames");
        break;
    }
}

std::string itemName(Item item) { return item == Item::file ? "notes.txt" : item == Item::folder ? "Project" : "x.db"; }

// The entries in a folder, each by its path inside it, with its size and a digest of its bytes;
// hidden names included.
std::map<std::string, std::string> everythingIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string path = fs::relative(entry.path(), folder).string();
        if (path == "lost+found" || path.starts_with("lost+found/")) continue;  // fuse2fs's own
        if (!entry.is_regular_file()) {
            files[path] = "folder";
            continue;
        }
        const std::string bytes = readFile(entry.path());
        files[path] = std::to_string(bytes.size()) + " bytes, " + std::to_string(std::hash<std::string>{}(bytes));
    }
    return files;
}

std::optional<FileError> moveOrCopy(bool move, const fs::path& from, const fs::path& to) {
    return move ? CompanionFileOperations::moveItem(from, to) : CompanionFileOperations::copyItem(from, to);
}

class OntoAFuseVolume : public ::testing::TestWithParam<Place> {};

// A file, a database with its -wal, one with a hot -journal and a folder, moved and copied onto
// the volume and back: each is done once, every file arrives with its bytes and nothing else
// (no hidden copy), a move leaves nothing behind, and the database reads as it was written (the
// hot journal rolled back by SQLite when it is opened).
TEST_P(OntoAFuseVolume, AnItemIsMovedAndCopiedThereAndBackWithItsBytes) {
    for (Item item : {Item::file, Item::databaseWithWal, Item::databaseWithHotJournal, Item::folder}) {
        for (bool move : {true, false}) {
            const std::string what = itemName(item) + (move ? ", moved" : ", copied");
            SCOPED_TRACE(what);
            Volume volume(GetParam());
            if (!volume.mounted()) GTEST_SKIP() << volume.reason();
            const fs::path source = makeTempDir("source");
            makeItem(item, source / itemName(item));
            const auto original = everythingIn(source);

            std::optional<FileError> error = moveOrCopy(move, source / itemName(item), volume.path() / itemName(item));
            ASSERT_FALSE(error) << error->message;
            EXPECT_EQ(everythingIn(volume.path()), original);
            EXPECT_EQ(everythingIn(source), move ? decltype(original){} : original);

            const fs::path back = makeTempDir("back");
            error = moveOrCopy(move, volume.path() / itemName(item), back / itemName(item));
            ASSERT_FALSE(error) << error->message;
            EXPECT_EQ(everythingIn(back), original);
            EXPECT_EQ(everythingIn(volume.path()), move ? decltype(original){} : original);

            if (item == Item::databaseWithWal || item == Item::databaseWithHotJournal) {
                EXPECT_EQ(testing::sqlite3Output(back / "x.db", "SELECT count(*), sum(x GLOB 'a*') FROM t;"),
                          item == Item::databaseWithWal ? "10|0\n" : "10|10\n");
            }
        }
    }
}

// A move or a copy of a database with its -wal whose -wal cannot take its name at the
// destination (no room for the link that gives it, an I/O error at the rename) fails with the
// system's reason and leaves nothing it placed there: the database does not stay without its
// -wal. The source is whole, and the retry is done.
TEST_P(OntoAFuseVolume, AFailureAtTheSecondPlacementLeavesNothingPlaced) {
    struct Fault {
        const char* call;
        int code;
    };
    for (const Fault fault : {Fault{"link", ENOSPC}, Fault{"renameat2", EIO}}) {
        for (bool move : {true, false}) {
            const std::string what = std::string(fault.call) + (move ? ", move" : ", copy");
            SCOPED_TRACE(what);
            Volume volume(GetParam());
            if (!volume.mounted()) GTEST_SKIP() << volume.reason();
            const fs::path source = makeTempDir("source");
            makeItem(Item::databaseWithWal, source / "x.db");
            const auto original = everythingIn(source);

            auto calls = FileSystemCalls::system();
            int faults = 0;
            const auto placingTheWal = [&faults](const char* to) {
                if (fs::path(to).filename() != "x.db-wal") return false;
                ++faults;
                return true;
            };
            calls.link = [link = calls.link, placingTheWal, code = fault.code, on = std::string(fault.call)](
                             const char* existing, const char* added) {
                if (on == "link" && placingTheWal(added)) {
                    errno = code;
                    return -1;
                }
                return link(existing, added);
            };
            calls.renameat2 = [rename = calls.renameat2, placingTheWal, code = fault.code,
                               on = std::string(fault.call)](const char* from, const char* to, unsigned flags) {
                if (on == "renameat2" && placingTheWal(to)) {
                    errno = code;
                    return -1;
                }
                return rename(from, to, flags);
            };
            std::optional<FileError> error;
            {
                ScopedFileSystemCalls fileSystem(calls);
                error = moveOrCopy(move, source / "x.db", volume.path() / "x.db");
            }
            ASSERT_EQ(faults, 1);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, fault.code) << error->message;
            EXPECT_EQ(everythingIn(volume.path()), decltype(original){});
            EXPECT_EQ(everythingIn(source), original);

            error = moveOrCopy(move, source / "x.db", volume.path() / "x.db");
            ASSERT_FALSE(error) << error->message;
            EXPECT_EQ(everythingIn(volume.path()), original);
            EXPECT_EQ(testing::sqlite3Output(volume.path() / "x.db", "SELECT count(*) FROM t;"), "10\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FuseVolumeMove, OntoAFuseVolume, ::testing::Values(Place::ntfs, Place::fuse2fs, Place::bindfs),
                         [](const ::testing::TestParamInfo<Place>& info) { return placeName(info.param); });

}  // namespace
}  // namespace cobblemere
