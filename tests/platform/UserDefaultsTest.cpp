#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "TestEnvironment.h"
#include "platform/Folders.h"
#include "platform/StoreNotices.h"
#include "platform/UserDefaults.h"
#include "TestFiles.h"

using namespace cobblemere;
namespace fs = std::filesystem;

namespace {}  // namespace

TEST(UserDefaults, TypedReadsSeeOnlyTheirOwnKind) {
    const auto file = cobblemere::testing::makeTempDir() / "d.json";
    UserDefaults defaults(file);
    defaults.set("flag", true);
    defaults.set("count", 7);
    defaults.set("ratio", 0.5);
    defaults.set("name", "Light");
    defaults.set("blob", PropertyValue::Bytes{1, 2});
    EXPECT_EQ(defaults.boolValue("flag"), true);
    EXPECT_EQ(defaults.integerValue("count"), 7);
    EXPECT_EQ(defaults.doubleValue("ratio"), 0.5);
    EXPECT_EQ(defaults.stringValue("name"), "Light");
    EXPECT_EQ(defaults.bytesValue("blob"), (PropertyValue::Bytes{1, 2}));
    EXPECT_FALSE(defaults.integerValue("name"));
    EXPECT_FALSE(defaults.boolValue("count"));
    EXPECT_FALSE(defaults.stringValue("blob"));
    EXPECT_FALSE(defaults.doubleValue("count"));
    EXPECT_FALSE(defaults.object("missing"));

    // Everything is on disk when set returns, and reads back the same kinds.
    UserDefaults reopened(file);
    EXPECT_EQ(reopened.dictionaryRepresentation(), defaults.dictionaryRepresentation());
    EXPECT_TRUE(reopened.remove("flag"));
    EXPECT_FALSE(UserDefaults(file).object("flag"));
}

TEST(UserDefaults, NonFiniteNumbersAreRefusedAndNothingChanges) {
    UserDefaults defaults(cobblemere::testing::makeTempDir() / "d.json");
    defaults.set("x", 1.0);
    EXPECT_FALSE(defaults.set("x", std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(defaults.lastError().empty());
    EXPECT_EQ(defaults.doubleValue("x"), 1.0);
}

TEST(UserDefaults, SuitesAreSeparateFilesAndBadNamesAreRefused) {
    UserDefaults* group = UserDefaults::suite(UserDefaults::appGroupSuiteName);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group, UserDefaults::suite(UserDefaults::appGroupSuiteName));
    EXPECT_EQ(group->path(), Folders::config() / "group.com.lumenfold.Cobblemere-iOS.json");
    EXPECT_NE(group->path(), UserDefaults::standard().path());
    group->set("only-in-group", 1);
    EXPECT_FALSE(UserDefaults::standard().object("only-in-group"));
    for (const char* bad : {"", ".", "..", "../escape", "a/b"}) EXPECT_EQ(UserDefaults::suite(bad), nullptr) << bad;
    EXPECT_EQ(UserDefaults::suite(std::string("a\0b", 3)), nullptr);
}

TEST(UserDefaults, CorruptFileIsKeptAsideAndStartsEmpty) {
    const auto folder = cobblemere::testing::makeTempDir();
    const auto file = folder / "d.json";
    for (const char* text : {"{\"a\": 1,", "[1, 2]", ""}) {
        cobblemere::testing::writeFile(file, text);
        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
        EXPECT_NE(defaults.lastError().find(".corrupt"), std::string::npos) << text;
        EXPECT_TRUE(defaults.set("b", 2));
    }
    // Each bad file survives under its own name; none was overwritten.
    EXPECT_EQ(cobblemere::testing::readFile(folder / "d.json.corrupt"), "{\"a\": 1,");
    EXPECT_EQ(cobblemere::testing::readFile(folder / "d.json.corrupt.1"), "[1, 2]");
    EXPECT_EQ(cobblemere::testing::readFile(folder / "d.json.corrupt.2"), "");
    EXPECT_EQ(UserDefaults(file).integerValue("b"), 2);
}

// Files no store should read: too deep to parse without unbounded recursion, endless, not a
// file at all, or far larger than settings are. Each is set aside at once, unread, and the
// store starts empty and saves again; the files beside it stay as they were.
TEST(UserDefaults, DeepEndlessOrOddFilesAreSetAsideUnread) {
    const auto folder = cobblemere::testing::makeTempDir();
    const auto file = folder / "d.json";
    cobblemere::testing::writeFile(folder / "other.json", R"({"kept": 1})");
    struct Case {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"nested arrays",
         [&] { cobblemere::testing::writeFile(file, std::string(20000, '[') + std::string(20000, ']')); }},
        {"nested objects in a value",
         [&] {
             std::string text = R"({"a": )";
             for (int i = 0; i < 5000; ++i) text += R"({"b": )";
             text += "1" + std::string(5001, '}');
             cobblemere::testing::writeFile(file, text);
         }},
        {"link to an endless device", [&] { fs::create_symlink("/dev/zero", file); }},
        {"named pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a folder", [&] { fs::create_directory(file); }},
        {"larger than settings are (16 MB)",
         [&] {
             cobblemere::testing::writeFile(file, "{}");
             fs::resize_file(file, (16u << 20) + 1);
         }},
    };
    for (const auto& c : cases) {
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename() != "other.json") fs::remove_all(entry.path());
        c.make();
        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty()) << c.name;
        EXPECT_NE(defaults.lastError().find("kept as"), std::string::npos) << c.name << ": " << defaults.lastError();
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder / "d.json.corrupt"))) << c.name;
        EXPECT_TRUE(defaults.set("b", 2)) << c.name;
        EXPECT_EQ(UserDefaults(file).integerValue("b"), 2) << c.name;
        EXPECT_EQ(cobblemere::testing::readFile(folder / "other.json"), R"({"kept": 1})");
    }
}

// A store that is a link (into a synced or shared folder) stays a link: saves land at its target.
TEST(UserDefaults, ALinkedFileIsWrittenAtItsTarget) {
    const auto folder = cobblemere::testing::makeTempDir();
    fs::create_directories(folder / "elsewhere");
    fs::create_directories(folder / "config");
    struct Case {
        fs::path link;    // relative to config
        fs::path target;  // what the link names
        bool existing;
    } cases[] = {
        {"relative.json", "../elsewhere/relative.json", true},
        {"absolute.json", folder / "elsewhere/absolute.json", true},
        {"dangling.json", "../elsewhere/dangling.json", false},
        {"twice.json", "relative.json", true},
    };
    for (const auto& c : cases) {
        const auto link = folder / "config" / c.link;
        if (c.existing && !fs::exists(link.parent_path() / c.target))
            cobblemere::testing::writeFile(link.parent_path() / c.target, R"({"a": 1})");
        fs::create_symlink(c.target, link);
        UserDefaults defaults(link);
        ASSERT_TRUE(defaults.set(c.link.string(), 2)) << c.link;
        EXPECT_TRUE(fs::is_symlink(link)) << c.link;
        EXPECT_EQ(UserDefaults(link).integerValue(c.link.string()), 2) << c.link;
        EXPECT_EQ(UserDefaults(link).integerValue("a").has_value(), c.existing) << c.link;
    }
    EXPECT_EQ(UserDefaults(folder / "elsewhere/relative.json").integerValue("twice.json"), 2);
    EXPECT_EQ(UserDefaults(folder / "elsewhere/dangling.json").integerValue("dangling.json"), 2);
}

TEST(UserDefaults, EntriesItCannotReadAreWrittenBackUntouched) {
    const auto file = cobblemere::testing::makeTempDir() / "d.json";
    cobblemere::testing::writeFile(file, R"({"future": null, "odd": {"$data": 12}, "n": 1})");
    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.object("future"));
    EXPECT_EQ(defaults.integerValue("n"), 1);
    defaults.set("n", 2);
    const auto saved = nlohmann::ordered_json::parse(cobblemere::testing::readFile(file));
    EXPECT_TRUE(saved.at("future").is_null());
    EXPECT_EQ(saved.at("odd").at("$data"), 12);
    defaults.set("future", "now");  // writing the key replaces the unreadable entry
    EXPECT_EQ(UserDefaults(file).stringValue("future"), "now");
}

TEST(UserDefaults, InterruptedSaveLeavesThePreviousFileWhole) {
    const auto folder = cobblemere::testing::makeTempDir();
    const auto file = folder / "d.json";
    UserDefaults defaults(file);
    ASSERT_TRUE(defaults.set("kept", "yes"));
    const std::string before = cobblemere::testing::readFile(file);

    // A crash between writing the new file and the rename leaves a stray temporary file.
    cobblemere::testing::writeFile(folder / ".d.json.crash1", "{\"kept\": \"no\"");
    EXPECT_EQ(UserDefaults(file).stringValue("kept"), "yes");

    // A save that fails half-way (the file-size limit stops the write) reports the failure
    // and replaces nothing.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = defaults.set("big", std::string(64 * 1024, 'x'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    EXPECT_NE(defaults.lastError().find("cannot save"), std::string::npos) << defaults.lastError();
    // ... and says so for the window to show.
    const auto notices = StoreNotices::takePending();
    EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [&](const std::string& notice) {
        return notice.find(defaults.lastError()) != std::string::npos;
    })) << defaults.lastError();
    EXPECT_EQ(cobblemere::testing::readFile(file), before);
    size_t leftovers = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".d.json.") && entry.path().filename() != ".d.json.crash1")
            ++leftovers;
    EXPECT_EQ(leftovers, 0u);
    // The next successful save writes everything, including the value that failed before.
    EXPECT_TRUE(defaults.set("after", 1));
    EXPECT_EQ(UserDefaults(file).stringValue("big")->size(), 64u * 1024);
}

TEST(UserDefaults, ObserversHearChangesOfTheirKeyOnly) {
    UserDefaults defaults(cobblemere::testing::makeTempDir() / "d.json");
    std::vector<std::string> heard;
    auto token = defaults.observe("watched", [&](const std::string& key) {
        heard.push_back(key + "=" + std::to_string(defaults.integerValue(key).value_or(-1)));
    });
    defaults.set("watched", 1);
    defaults.set("other", 1);
    defaults.set("watched", 1);  // unchanged: no news
    defaults.remove("watched");
    EXPECT_EQ(heard, (std::vector<std::string>{"watched=1", "watched=-1"}));
    token.remove();
    defaults.set("watched", 3);
    EXPECT_EQ(heard.size(), 2u);
}

TEST(UserDefaults, ConcurrentReadersAndWritersLoseNothing) {
    const auto file = cobblemere::testing::makeTempDir() / "d.json";
    UserDefaults defaults(file);
    constexpr int threads = 6, writes = 60;
    std::atomic<bool> badRead{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < writes; ++i) {
                const std::string key = "t" + std::to_string(t);
                defaults.set(key, i);
                auto seen = defaults.integerValue(key);
                if (!seen || *seen != i) badRead = true;
                defaults.dictionaryRepresentation();
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_FALSE(badRead);
    UserDefaults reopened(file);
    for (int t = 0; t < threads; ++t) EXPECT_EQ(reopened.integerValue("t" + std::to_string(t)), writes - 1);
}

// A second program (a sync tool, another login) replaces the file while the store is open: the
// next save reads it again and keeps its changes, except for the keys this store changed.
TEST(UserDefaults, ChangesOfAnotherWriterAreMergedKeyByKey) {
    const auto folder = cobblemere::testing::makeTempDir();
    const auto file = folder / "standard.json";
    cobblemere::testing::writeFile(file, R"({"both": 1, "theirs": 1, "gone": 1, "kept": 1})");
    UserDefaults defaults(file);
    std::vector<std::string> heard;
    auto token = defaults.observe("theirs", [&](const std::string& key) { heard.push_back(key); });

    auto replace = [&](const std::string& text) {
        cobblemere::testing::writeFile(folder / "incoming.json", text);
        fs::rename(folder / "incoming.json", file);
    };
    replace(R"({"both": 2, "theirs": 2, "kept": 1, "added": 2})");
    ASSERT_TRUE(defaults.set("both", 3));
    EXPECT_EQ(nlohmann::json::parse(cobblemere::testing::readFile(file)),
              nlohmann::json::parse(R"({"both": 3, "theirs": 2, "kept": 1, "added": 2})"));
    EXPECT_EQ(defaults.integerValue("theirs"), 2);
    EXPECT_FALSE(defaults.object("gone"));
    EXPECT_EQ(heard, (std::vector<std::string>{"theirs"}));

    // Again after a save of its own; a removal made here wins over the file's value too.
    replace(R"({"both": 3, "theirs": 2, "kept": 5, "added": 2, "later": 3})");
    ASSERT_TRUE(defaults.remove("added"));
    EXPECT_EQ(nlohmann::json::parse(cobblemere::testing::readFile(file)),
              nlohmann::json::parse(R"({"both": 3, "theirs": 2, "kept": 5, "later": 3})"));
}

// A settings file linked into another folder (dotfiles) whose target cannot be read: the target
// is set aside beside itself, the link stays, and the next save writes through it.
TEST(UserDefaults, ALinkedFileThatCannotBeReadKeepsItsLink) {
    const auto folder = cobblemere::testing::makeTempDir();
    fs::create_directories(folder / "dotfiles");
    fs::create_directories(folder / "config");
    struct Case {
        const char* name;
        fs::path target;  // as the link names it
    } cases[] = {
        {"relative.json", "../dotfiles/relative.json"},
        {"absolute.json", folder / "dotfiles/absolute.json"},
    };
    for (const auto& c : cases) {
        const auto link = folder / "config" / c.name;
        const auto target = folder / "dotfiles" / c.name;
        cobblemere::testing::writeFile(target, "{\"cut\": ");
        fs::create_symlink(c.target, link);
        UserDefaults defaults(link);
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty()) << c.name;
        EXPECT_EQ(cobblemere::testing::readFile(target.string() + ".corrupt"), "{\"cut\": ") << c.name;
        ASSERT_TRUE(defaults.set("after", 1)) << c.name;
        EXPECT_TRUE(fs::is_symlink(link)) << c.name;
        EXPECT_EQ(fs::read_symlink(link), c.target) << c.name;
        EXPECT_EQ(UserDefaults(target).integerValue("after"), 1) << c.name;
        EXPECT_FALSE(fs::exists(fs::symlink_status(link.string() + ".corrupt"))) << c.name;
    }
}

// A store near the largest size a store may have: a save that indenting would take past it is
// written compact, so the next start still reads it; one that cannot fit at all is refused and
// the file stays as it was.
TEST(UserDefaults, SavesStayWithinTheSizeAStoreMayHave) {
    const auto file = cobblemere::testing::makeTempDir() / "d.json";
    const std::string value(2000, 'v');
    std::string text = "{";
    size_t keys = 0;
    for (; text.size() + 2100 < (16u << 20) - 20000; ++keys)
        text += (keys ? ",\"k" : "\"k") + std::to_string(keys) + "\":\"" + value + "\"";
    text += "}";
    cobblemere::testing::writeFile(file, text);

    UserDefaults defaults(file);
    ASSERT_TRUE(defaults.set("small", 1)) << defaults.lastError();
    EXPECT_LE(fs::file_size(file), 16u << 20);
    const std::string saved = cobblemere::testing::readFile(file);
    EXPECT_FALSE(defaults.set("huge", std::string(40000, 'h')));
    EXPECT_EQ(cobblemere::testing::readFile(file), saved);
    UserDefaults reopened(file);
    EXPECT_TRUE(reopened.lastError().empty()) << reopened.lastError();
    EXPECT_EQ(reopened.dictionaryRepresentation().size(), keys + 1);
    EXPECT_EQ(reopened.integerValue("small"), 1);
}
