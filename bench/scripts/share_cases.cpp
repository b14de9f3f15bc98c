// The recent documents and external items of one window over shares that answer slowly, stop
// answering, go away or see their items renamed, driven through the two managers as the window
// drives them. Built against the library of a given tree (share_cases_vs.sh builds it twice, so
// two versions run the same cases). For each step of each case it prints one line:
//   case<TAB>step<TAB>outcome listed/to-list<TAB>seconds
// outcome: "listed" (every entry of the case listed, but for a sibling slower than the patience), "kept" (some not
// listed, every one still stored) or "deleted" (an entry gone from the store); seconds: how long after the step began
// everything was listed, or "-" when it was not within the bound.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "HeldShare.h"
#include "TestEnvironment.h"
#include "browser/CMExternalFilesManager.h"
#include "browser/CMRecentsManager.h"
#include "foundation/CobblemereConstants.h"
#include "platform/UserDefaults.h"

namespace fs = std::filesystem;
using namespace cobblemere;
using namespace std::chrono_literals;
using testing::HeldShare;

namespace {

constexpr auto bound = 20s;
const auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(FileBookmark::lookUpPatience);

void writeFile(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

std::vector<fs::path> stored(UserDefaults& store, const char* key) {
    store.waitUntilSaved(bound);
    std::vector<fs::path> paths;
    if (auto array = UserDefaults(store.path()).arrayValue(key))
        for (const auto& entry : *array)
            if (auto bytes = entry.bytesValue()) paths.push_back(FileBookmark::recordedPath(*bytes).value_or(""));
    return paths;
}

struct Expected {
    std::vector<fs::path> recents, external;
    std::vector<fs::path> unlisted = {};  // of those, what need not be listed (slower than the patience)
};

struct Window {
    UserDefaults standard, group;
    std::shared_ptr<CMRecentsManager> recents;
    std::shared_ptr<CMExternalFilesManager> external;

    explicit Window(const fs::path& dir) : standard(dir / "standard.json"), group(dir / "group.json") {}
    ~Window() { close(); }
    void store(const Expected& entries) {
        PropertyValue::Array r, e;
        for (const auto& path : entries.recents) r.emplace_back(*FileBookmark::create(path));
        for (const auto& path : entries.external) e.emplace_back(*FileBookmark::create(path));
        standard.set(CMRecentsManager::storageKey, PropertyValue(r));
        group.set(CMExternalFilesManager::storageKey, PropertyValue(e));
        standard.waitUntilSaved(bound);
        group.waitUntilSaved(bound);
    }
    void open() {
        external = CMExternalFilesManager::make(standard, &group, [this] { return recents.get(); });
        recents =
            CMRecentsManager::make(standard, [this] { return external ? external->fileItems() : CMFileItemSet{}; });
    }
    void close() {
        if (recents) {
            std::atomic<bool> done{false};
            recents->execQueue().async([&] { done = true; });
            while (!done) std::this_thread::sleep_for(1ms);
        }
        external.reset();
        recents.reset();
    }
    // How many of the entries that must be listed are, and how many must be.
    std::pair<int, int> listed(const Expected& e) const {
        std::vector<fs::path> shown = recents->recentDocumentURLs();
        for (const auto& item : external->fileItems()) shown.push_back(item->fileURL());
        int count = 0, of = 0;
        for (const auto* paths : {&e.recents, &e.external})
            for (const auto& path : *paths) {
                if (std::find(e.unlisted.begin(), e.unlisted.end(), path) != e.unlisted.end()) continue;
                ++of;
                if (std::find(shown.begin(), shown.end(), path) != shown.end()) ++count;
            }
        return {count, of};
    }
    bool allStored(const Expected& e) {
        const auto r = stored(standard, CMRecentsManager::storageKey);
        const auto x = stored(group, CMExternalFilesManager::storageKey);
        for (const auto& path : e.recents)
            if (std::find(r.begin(), r.end(), path) == r.end()) return false;
        for (const auto& path : e.external)
            if (std::find(x.begin(), x.end(), path) == x.end()) return false;
        return true;
    }
    // A re-check of the recents (as a save makes), returning once it is through.
    void checkRecents() {
        auto done = std::make_shared<std::atomic<bool>>(false);
        recents->removeRecentDocuments({}, [done] { *done = true; });
        const auto until = std::chrono::steady_clock::now() + bound;
        while (!*done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    }
    void checkExternal() { external->removeFileItems({}); }
};

// Reports the step: waits (no action) until everything expected is listed, then reads the stores.
void report(const std::string& name, const std::string& step, Window& window, const Expected& e,
            std::chrono::steady_clock::time_point began) {
    std::string seconds = "-";
    auto [count, of] = window.listed(e);
    while (std::chrono::steady_clock::now() - began < bound) {
        std::tie(count, of) = window.listed(e);
        if (count == of) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f",
                          std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
            seconds = text;
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    // A save may still be under way: what it writes is read once the queue is through.
    std::atomic<bool> done{false};
    window.recents->execQueue().async([&] { done = true; });
    while (!done) std::this_thread::sleep_for(1ms);
    const char* outcome = !window.allStored(e) ? "deleted" : seconds == "-" ? "kept" : "listed";
    std::printf("%s\t%s\t%s %d/%d\t%s\n", name.c_str(), step.c_str(), outcome, count, of, seconds.c_str());
    std::fflush(stdout);
}

auto now() { return std::chrono::steady_clock::now(); }

// Documents at the root and two folders deeper, a sibling slower than the patience, an external
// file item also a recent document, the share's folder an external item.
void slowShare(std::chrono::milliseconds each) {
    const std::string name = "held " + std::to_string(each.count()) + " ms";
    const fs::path dir = testing::makeTempDir("slow"), source = dir / "source", share = dir / "Share";
    for (const char* f : {"root.db", "a/b/deep.db", "slow.db", "item.db"}) writeFile(source / f);
    HeldShare held(source, share);
    if (!held.mounted()) return (void)std::printf("%s\t-\tnot mounted: %s\n", name.c_str(), held.reason().c_str());
    const fs::path local = CobblemereConstants::documentsDirectoryURL() / (dir.filename().string() + ".db");
    writeFile(local);
    const Expected all{{share / "root.db", share / "a/b/deep.db", share / "slow.db", share / "item.db"},
                       {share, share / "item.db"},
                       {share / "slow.db"}};
    Window window(dir);
    window.store(all);
    held.hold(each);
    held.holdName("slow.db", patience + 500ms);
    auto began = now();
    window.open();
    report(name, "started", window, all, began);
    began = now();
    window.recents->addRecentDocument(local);
    report(name, "local document opened", window, all, began);
    began = now();
    window.checkExternal();
    report(name, "external items checked", window, all, began);
    began = now();
    window.checkRecents();
    report(name, "recents checked", window, all, began);
    window.close();
    began = now();
    window.open();
    report(name, "restarted", window, all, began);
    window.close();
    fs::remove(local);
}

// Ten documents at the root of a share whose every request takes 0.7 s (each look within the
// patience), the share's folder an external item; then a local document opened.
void manyOnAShare() {
    const std::string name = "10 documents, held 700 ms";
    const fs::path dir = testing::makeTempDir("many"), source = dir / "source", share = dir / "Share";
    Expected all{{}, {share}};
    for (int i = 0; i < 10; ++i) {
        writeFile(source / ("d" + std::to_string(i) + ".db"));
        all.recents.push_back(share / ("d" + std::to_string(i) + ".db"));
    }
    HeldShare held(source, share);
    if (!held.mounted()) return;
    const fs::path local = CobblemereConstants::documentsDirectoryURL() / (dir.filename().string() + ".db");
    writeFile(local);
    Window window(dir);
    window.store(all);
    held.hold(700ms);
    auto began = now();
    window.open();
    report(name, "started", window, all, began);
    began = now();
    window.recents->addRecentDocument(local);
    while (window.recents->recentDocumentURLs().empty() || window.recents->recentDocumentURLs().front() != local)
        std::this_thread::sleep_for(1ms);
    std::printf("%s\tlocal document recorded\t-\t%.3f\n", name.c_str(),
                std::chrono::duration<double>(now() - began).count());
    report(name, "local document opened", window, all, began);
    began = now();
    window.checkRecents();
    std::printf("%s\trecents check returned\t-\t%.3f\n", name.c_str(),
                std::chrono::duration<double>(now() - began).count());
    report(name, "recents checked", window, all, began);
    window.close();
    began = now();
    window.open();
    report(name, "restarted", window, all, began);
    window.close();
    fs::remove(local);
}

// Documents in an external folder on a share slower than the patience for one check, a local
// folder added meanwhile; then the share answers at once.
void slowForAWhile() {
    const std::string name = "slow past patience, then fast";
    const fs::path dir = testing::makeTempDir("while"), source = dir / "source", share = dir / "Share",
                   local = dir / "Local";
    for (const char* f : {"Box/doc.db", "Box/sub/deep.db"}) writeFile(source / f);
    fs::create_directories(local);
    HeldShare held(source, share);
    if (!held.mounted()) return;
    const Expected all{{share / "Box/doc.db", share / "Box/sub/deep.db"}, {share / "Box"}};
    Window window(dir);
    window.store(all);
    window.open();
    held.hold(patience + 500ms);
    window.checkRecents();
    std::this_thread::sleep_for(patience * 3);
    window.checkExternal();
    window.external->addExternalURL(local, false);
    held.hold(0ms);
    auto began = now();
    Expected after = all;
    after.external.push_back(local);
    report(name, "answering again", window, after, began);
    began = now();
    window.checkRecents();
    report(name, "checked", window, after, began);
    window.close();
    began = now();
    window.open();
    report(name, "restarted", window, after, began);
}

// A share stopped during a re-check of the recents and then of the external items, then
// answering again.
void stoppedDuringARecheck() {
    const std::string name = "stopped during re-checks, then answering";
    const fs::path dir = testing::makeTempDir("stopped"), source = dir / "source", share = dir / "Share";
    for (const char* f : {"Box/doc.db", "item.db"}) writeFile(source / f);
    HeldShare held(source, share);
    if (!held.mounted()) return;
    const fs::path local = CobblemereConstants::documentsDirectoryURL() / (dir.filename().string() + ".db");
    writeFile(local);
    const Expected all{{share / "Box/doc.db", share / "item.db"}, {share / "Box", share / "item.db"}};
    Window window(dir);
    window.store(all);
    window.open();
    report(name, "answering", window, all, now());
    held.stop();
    auto began = now();
    // A version that waits for the share is let go after the bound (its waits then end there).
    std::atomic<bool> through{false};
    std::thread release([&] {
        while (!through && now() - began < bound) std::this_thread::sleep_for(1ms);
        held.resume();
    });
    window.recents->addRecentDocument(local);
    while (window.recents->recentDocumentURLs().empty() || window.recents->recentDocumentURLs().front() != local)
        std::this_thread::sleep_for(1ms);
    std::printf("%s\tlocal document recorded while stopped\t-\t%.3f\n", name.c_str(),
                std::chrono::duration<double>(now() - began).count());
    auto step = now();
    window.checkRecents();
    window.checkExternal();
    std::printf("%s\tre-checks returned while stopped\t-\t%.3f\n", name.c_str(),
                std::chrono::duration<double>(now() - step).count());
    through = true;
    release.join();
    held.resume();
    began = now();
    report(name, "answering again, no action", window, all, began);
    window.close();
    began = now();
    window.open();
    report(name, "restarted", window, all, began);
    window.close();
    fs::remove(local);
}

// An external folder added through a link onto a share while the share does not answer; the share
// then goes away (a check, a restart) and comes back.
void throughALink() {
    const std::string name = "added through a link while stopped, then away";
    const fs::path dir = testing::makeTempDir("link"), source = dir / "source", share = dir / "Share",
                   link = dir / "ToShare";
    writeFile(source / "Folder/doc.db");
    HeldShare held(source, share);
    if (!held.mounted()) return;
    fs::create_directory_symlink(share, link);
    Window window(dir);
    window.open();
    const Expected item{{}, {link / "Folder"}};
    held.stop();
    auto began = now();
    std::thread resume([&] {
        std::this_thread::sleep_for(patience * 3);
        held.resume();
    });
    window.external->addExternalURL(link / "Folder", false);
    std::printf("%s\tadd returned\t-\t%.2f\n", name.c_str(), std::chrono::duration<double>(now() - began).count());
    resume.join();
    held.resume();
    report(name, "added", window, item, now());
    held.unmount();
    window.checkExternal();
    window.close();
    window.open();
    std::this_thread::sleep_for(patience * 2);
    const bool kept = window.allStored(item);
    std::printf("%s\taway, checked, restarted\t%s\t-\n", name.c_str(), kept ? "kept" : "deleted");
    held.mount();
    report(name, "back", window, item, now());
}

// An external folder and file renamed by another program while shown, then a local folder added
// and a restart.
void renamedByAnotherProgram() {
    const std::string name = "renamed by another program, local folder added";
    const fs::path dir = testing::makeTempDir("renamed"), source = dir / "source", share = dir / "Share",
                   local = dir / "Local";
    for (const char* f : {"Projects/p.db", "notes.db"}) writeFile(source / f);
    fs::create_directories(local);
    HeldShare held(source, share, 20ms);
    if (!held.mounted()) return;
    Window window(dir);
    window.store({{}, {share / "Projects", share / "notes.db"}});
    window.open();
    report(name, "started", window, {{}, {share / "Projects", share / "notes.db"}}, now());
    std::this_thread::sleep_for(2s);  // as a person renames it a while after it is shown
    fs::rename(share / "Projects", share / "Projects 2025");
    fs::rename(share / "notes.db", share / "notes 2.db");
    const Expected renamed{{}, {share / "Projects 2025", share / "notes 2.db", local}};
    auto began = now();
    report(name, "renamed", window, {{}, {share / "Projects 2025", share / "notes 2.db"}}, began);
    window.external->addExternalURL(local, false);
    report(name, "local folder added", window, renamed, began);
    window.close();
    began = now();
    window.open();
    report(name, "restarted", window, renamed, began);
    // "deleted" above may be an entry kept at its old place: what the store holds tells.
    std::string inStore;
    for (const auto& path : stored(window.group, CMExternalFilesManager::storageKey))
        inStore += (inStore.empty() ? "" : ", ") + path.lexically_relative(dir).string();
    std::printf("%s\tstored after the restart: %s\t-\t-\n", name.c_str(), inStore.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    testing::setUpPrivateHome();
    fs::create_directories(CobblemereConstants::documentsDirectoryURL());
    const std::string only = argc > 1 ? argv[1] : "";
    auto run = [&](const char* key, const std::function<void()>& c) {
        if (only.empty() || only == key) c();
    };
    for (auto each : {100ms, 250ms, 400ms, 700ms})
        run(("held" + std::to_string(each.count())).c_str(), [each] { slowShare(each); });
    run("many", manyOnAShare);
    run("while", slowForAWhile);
    run("stopped", stoppedDuringARecheck);
    run("link", throughALink);
    run("renamed", renamedByAnotherProgram);
    return 0;
}
