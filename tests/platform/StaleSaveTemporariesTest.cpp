/*
 * Runs removeStaleSaveTemporaries on real folders filled with leftovers of interrupted saves, then
 * compares both the returned count and the folder's whole contents with what should remain. The
 * process id within a leftover's name decides its fate in a private folder, while its age decides
 * in a shared one. Ids come from a child that has already ended and from the test process itself,
 * which is surely running. The last test gets its leftover from a real AtomicFileWriter in a child
 * that exits mid-save.
 */
#include "platform/StaleSaveTemporaries.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "AgedFiles.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "platform/AtomicFileWriter.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// The id of a process that has ended (and been reaped).
std::string endedProcess() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and stdio buffers copied from the parent, so the child can't
    // repeat the test program's output or clean-up.
    if (child == 0) ::_exit(0);
    // Until it is reaped, an ended child stays a zombie whose id still exists, so the wait must
    // come before the id is used as an ended one.
    int status = 0;
    ::waitpid(child, &status, 0);
    return std::to_string(child);
}

// Maps each name directly in the folder to its text, so one comparison catches files lost, added,
// renamed or altered. The map sorts by name, which makes the unspecified order of
// directory_iterator harmless. Subfolders get a marker and aren't entered.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] =
            entry.is_directory() ? "<folder>" : testing::readFile(entry.path());
    return contents;
}

TEST(StaleSaveTemporaries, InAPrivateFolderLeftoversOfEndedProcessesGoAndSetAsideFilesAreKept) {
    const auto folder = testing::makeTempDir("leftovers");
    const std::string ended = endedProcess();
    const std::string running = std::to_string(::getpid());
    const std::map<std::string, std::string> before = {
        {".standard.json.cm-tmp-" + ended + "-0", "{\"half"},   // cut short: goes
        {".standard.json.cm-tmp-" + running + "-0", "{\"now"},  // being written: stays
        {".s.sql.cm-old-" + ended + "-1", "old s"},             // its name is free: comes back
        {".t.sql.cm-old-" + ended + "-2", "old t"},             // the new file has its name: kept
        {"t.sql", "new t"},
        {".cm-result-set.cm-tmp-" + ended + "-3", "record"},  // a set's record: its recovery's
        {".standard.json.Ab12Cd", "not ours"},
        {"s.sql.cm-tmp-" + ended + "-0", "not ours either"},
    };
    for (const auto& [name, text] : before) testing::writeFile(folder / name, text);
    // A folder stays even when its name matches a leftover of an ended process.
    fs::create_directory(folder / (".d.cm-tmp-" + ended + "-0"));

    // The count covers files put back as well as files deleted: the half-written standard.json
    // goes and s.sql returns, making 2.
    EXPECT_EQ(removeStaleSaveTemporaries(folder, LeftoverPlace::privateFolder), 2);
    EXPECT_EQ(contentsOf(folder), (std::map<std::string, std::string>{
                                      {".standard.json.cm-tmp-" + running + "-0", "{\"now"},
                                      {"s.sql", "old s"},
                                      {".t.sql.cm-old-" + ended + "-2", "old t"},
                                      {"t.sql", "new t"},
                                      {".cm-result-set.cm-tmp-" + ended + "-3", "record"},
                                      {".standard.json.Ab12Cd", "not ours"},
                                      {"s.sql.cm-tmp-" + ended + "-0", "not ours either"},
                                      {".d.cm-tmp-" + ended + "-0", "<folder>"},
                                  }));
}

// In a folder other machines or namespaces may write (a synced folder), a process id says
// nothing: only the age of a leftover does.
TEST(StaleSaveTemporaries, InASharedFolderOnlyLeftoversOlderThanADayGo) {
    const auto folder = testing::makeTempDir("shared");
    const std::string ended = endedProcess();
    const std::string running = std::to_string(::getpid());
    const std::string endedFresh = ".Preferences.json.cm-tmp-" + ended + "-0";
    const std::string runningOld = ".Preferences.json.cm-tmp-" + running + "-1";
    const std::string endedOld = ".Themes.json.cm-tmp-" + ended + "-2";
    const std::string asideOld = ".Themes.json.cm-old-" + ended + "-3";
    const std::string asideFree = ".Other.json.cm-old-" + ended + "-4";
    // A copy in the making carries its source's old modification time, but was changed just now.
    const std::string endedCopying = ".Old.db.cm-copy.cm-tmp-" + ended + "-5";
    // Each file holds its own name as text, so a file that was renamed can still be traced to its
    // source: Other.json must end up holding asideFree's name.
    for (const auto& name : {endedFresh, runningOld, endedOld, asideOld, asideFree, endedCopying})
        testing::writeFile(folder / name, name);
    testing::writeFile(folder / "Themes.json", "themes");
    testing::AgedFiles aged;
    ASSERT_TRUE(aged.age(folder / runningOld, 25));
    ASSERT_TRUE(aged.age(folder / endedOld, 48));
    ASSERT_TRUE(aged.age(folder / asideOld, 48));
    // utimensat can set the modification time back, but the system stamps the change time with
    // now. The file thus looks 48 hours old by one and new by the other, and must stay.
    const timespec twoDaysAgo[2] = {{std::time(nullptr) - 48 * 3600, 0}, {std::time(nullptr) - 48 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / endedCopying).c_str(), twoDaysAgo, AT_SYMLINK_NOFOLLOW), 0);

    // The 3 are runningOld, which goes although its process is alive, endedOld, and asideFree,
    // which gets its free name back without having been aged.
    EXPECT_EQ(removeStaleSaveTemporaries(folder, LeftoverPlace::sharedFolder), 3);
    EXPECT_EQ(contentsOf(folder), (std::map<std::string, std::string>{
                                      {endedFresh, endedFresh},      // another machine may be writing it
                                      {endedCopying, endedCopying},  // the same
                                      {asideOld, asideOld},          // set aside: never removed
                                      {"Other.json", asideFree},
                                      {"Themes.json", "themes"},
                                  }));
}

TEST(StaleSaveTemporaries, WhatAKilledSaveLeftGoesWhileTheFileStaysWhole) {
    const auto folder = testing::makeTempDir("killed");
    testing::writeFile(folder / "standard.json", "{\"kept\": true}");
    const pid_t child = ::fork();
    if (child == 0) {
        // Killed half-way: no destructor, no clean-up.
        AtomicFileWriter writer(folder / "standard.json");
        // The text is never committed, and _exit runs no destructors, so the writer leaves its
        // temporary file behind.
        if (writer.open()) writer.write("{\"half");
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    const auto left = contentsOf(folder);
    // Two entries prove that the leftover really exists beside the untouched original; without
    // this, the removal below could have nothing to act on.
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left.at("standard.json"), "{\"kept\": true}");

    // The child has been reaped, so its id counts as ended and its fresh leftover goes without any
    // ageing.
    EXPECT_EQ(removeStaleSaveTemporaries(folder, LeftoverPlace::privateFolder), 1);
    EXPECT_EQ(contentsOf(folder), (std::map<std::string, std::string>{{"standard.json", "{\"kept\": true}"}}));
}

}  // namespace
}  // namespace cobblemere
