// A folder whose files are listed and presented, left in each way while another program renames
// files in it (or adds, renames and deletes them) or after it did: once the last user is gone,
// the shared watcher holds no kernel watch it did not hold before.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "Wait.h"
#include "browser/CMFileList.h"
#include "foundation/CobblemereConstants.h"
#include "platform/FolderWatcher.h"
#include "platform/PresenterRegistry.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using testing::waitFor;

void touch(const fs::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

// A database window's presenter of a file in the folder.
struct Shown : FilePresenter {
    explicit Shown(fs::path url) : url(std::move(url)) {}
    fs::path presentedItemURL() const override { return url; }
    const fs::path url;
};

// Another program changing the folder: renames of the listed files back and forth, each with a
// new file made and an old one deleted in a mix. It counts what it did in memory both share.
class OtherProgram {
public:
    OtherProgram(const fs::path& folder, int files, int renames, bool mix) {
        for (int i = 0; i < files; ++i) {
            const std::string n = std::to_string(i);
            names_.push_back({(folder / ("File " + n + ".db")).string(), (folder / ("Renamed " + n + ".db")).string()});
            if (mix) touch(folder / ("old-" + n));
        }
        for (int i = 0; mix && i < renames; ++i) {
            made_.push_back((folder / ("new-" + std::to_string(i))).string());
            gone_.push_back((folder / ("old-" + std::to_string(i % files))).string());
        }
        done_ = static_cast<std::atomic<int>*>(
            ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        new (done_) std::atomic<int>(0);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only system calls from here: the child of a threaded process.
            for (int i = 0; i < renames; ++i) {
                const auto& [a, b] = names_[static_cast<std::size_t>(i) % names_.size()];
                const bool back = (i / static_cast<int>(names_.size())) % 2;
                ::rename(back ? b.c_str() : a.c_str(), back ? a.c_str() : b.c_str());
                if (mix) {
                    int fd = ::open(made_[static_cast<std::size_t>(i)].c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                    if (fd >= 0) ::close(fd);
                    ::unlink(gone_[static_cast<std::size_t>(i)].c_str());
                }
                done_->store(i + 1);
            }
            ::_exit(0);
        }
    }
    ~OtherProgram() {
        wait();
        ::munmap(done_, sizeof(std::atomic<int>));
    }
    int done() const { return done_->load(); }
    void wait() {
        if (pid_ <= 0) return;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    std::vector<std::pair<std::string, std::string>> names_;
    std::vector<std::string> made_, gone_;
    std::atomic<int>* done_ = nullptr;
    pid_t pid_ = -1;
};

TEST(FolderLeftDuringRenames, NoKernelWatchIsLeftBehindHoweverTheFolderIsLeft) {
    enum class Way { leaveListing, closeDatabase, letPresenterGo, folderDeleted, folderMoved, quit };
    const std::pair<Way, const char*> ways[] = {
        {Way::leaveListing, "listing left"},       {Way::closeDatabase, "last presenter removed"},
        {Way::letPresenterGo, "presenter let go"}, {Way::folderDeleted, "folder deleted"},
        {Way::folderMoved, "folder moved"},        {Way::quit, "quit"}};
    // A step of the mix makes at most five events: all of them fit the kernel's queue (16,384) however
    // slowly it is read.
    constexpr int kFiles = 200, kRenames = 2000;
    const fs::path root = testing::makeTempDir("left");
    auto& watcher = FolderWatcher::shared();
    int round = 0;
    for (const bool mix : {false, true})
        for (const auto& [way, wayName] : ways)
            for (const bool during : {true, false}) {
                const std::string what =
                    std::string(wayName) + (during ? " during " : " after ") + (mix ? "a mix of changes" : "renames");
                const fs::path folder = root / ("r" + std::to_string(++round));
                fs::create_directories(folder);
                for (int i = 0; i < kFiles; ++i) touch(folder / ("File " + std::to_string(i) + ".db"));
                const std::size_t before = watcher.watchCount();

                // The folder listed (its items presented by the shared registry) and a database in
                // it shown by a window's own registry.
                auto list = CMFileList::make({CobblemereConstants::databaseTypeIdentifier()});
                list->setDirectoryFileItem(CMFileItem::make(folder));
                list->observeDirectoryFileItem();
                bool loaded = false;
                list->reload([&](bool) { loaded = true; });
                ASSERT_TRUE(waitFor([&] { return loaded; })) << what;
                auto window = std::make_unique<PresenterRegistry>();
                auto database = std::make_shared<Shown>(folder / "solo.db");
                window->addFilePresenter(database);

                OtherProgram other(folder, kFiles, kRenames, mix);
                if (during)
                    waitFor([&] { return other.done() >= kRenames / 4; });
                else
                    other.wait();
                switch (way) {
                case Way::leaveListing:
                    list.reset();
                    break;
                case Way::closeDatabase:
                    window->removeFilePresenter(database.get());
                    database.reset();
                    break;
                case Way::letPresenterGo:
                    database.reset();  // never removed
                    break;
                case Way::folderDeleted:
                    // The other program's renames race the deletion: it is tried again until done.
                    for (std::error_code error; fs::exists(folder);) fs::remove_all(folder, error);
                    list.reset();
                    break;
                case Way::folderMoved:
                    fs::rename(folder, root / ("away" + std::to_string(round)));
                    list.reset();
                    break;
                case Way::quit:
                    list.reset();
                    window.reset();
                    break;
                }
                // The other users go too, while the renames go on or once they ended.
                waitFor([&] { return other.done() >= kRenames / 2; }, 50);
                list.reset();
                if (window && database) window->removeFilePresenter(database.get());
                database.reset();
                other.wait();
                // What the changes left for the watcher is handed over first; the count is waited
                // for in any case.
                testing::drainFolderEvents();
                waitFor([&] { return watcher.watchCount() == before; });
                EXPECT_EQ(watcher.watchCount(), before) << what << ": kernel watches left behind";
            }
}

}  // namespace
}  // namespace cobblemere
