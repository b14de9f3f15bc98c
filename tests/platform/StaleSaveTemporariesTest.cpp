#include "platform/StaleSaveTemporaries.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "platform/AtomicFileWriter.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;

// The id of a process that has ended (and been reaped).
std::string endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return std::to_string(child);
}

std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] =
            entry.is_directory() ? "<folder>" : testing::readFile(entry.path());
    return contents;
}

TEST(StaleSaveTemporaries, LeftoversOfEndedProcessesGoAndSetAsideFilesComeBack) {
    const auto folder = testing::makeTempDir("leftovers");
    const std::string ended = endedProcess();
    const std::string running = std::to_string(::getpid());
    const std::map<std::string, std::string> before = {
        {".standard.json.cm-tmp-" + ended + "-0", "{\"half"},   // cut short: goes
        {".standard.json.cm-tmp-" + running + "-0", "{\"now"},  // being written: stays
        {".s.sql.cm-old-" + ended + "-1", "old s"},             // its name is free: comes back
        {".t.sql.cm-old-" + ended + "-2", "old t"},             // the new file has its name: goes
        {"t.sql", "new t"},
        {".standard.json.Ab12Cd", "not ours"},
        {"s.sql.cm-tmp-" + ended + "-0", "not ours either"},
    };
    for (const auto& [name, text] : before) testing::writeFile(folder / name, text);
    fs::create_directory(folder / (".d.cm-tmp-" + ended + "-0"));

    EXPECT_EQ(removeStaleSaveTemporaries(folder), 3);
    EXPECT_EQ(contentsOf(folder), (std::map<std::string, std::string>{
                                      {".standard.json.cm-tmp-" + running + "-0", "{\"now"},
                                      {"s.sql", "old s"},
                                      {"t.sql", "new t"},
                                      {".standard.json.Ab12Cd", "not ours"},
                                      {"s.sql.cm-tmp-" + ended + "-0", "not ours either"},
                                      {".d.cm-tmp-" + ended + "-0", "<folder>"},
                                  }));
}

TEST(StaleSaveTemporaries, WhatAKilledSaveLeftGoesWhileTheFileStaysWhole) {
    const auto folder = testing::makeTempDir("killed");
    testing::writeFile(folder / "standard.json", "{\"kept\": true}");
    const pid_t child = ::fork();
    if (child == 0) {
        // Killed half-way: no destructor, no clean-up.
        AtomicFileWriter writer(folder / "standard.json");
        if (writer.open()) writer.write("{\"half");
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    const auto left = contentsOf(folder);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left.at("standard.json"), "{\"kept\": true}");

    EXPECT_EQ(removeStaleSaveTemporaries(folder), 1);
    EXPECT_EQ(contentsOf(folder), (std::map<std::string, std::string>{{"standard.json", "{\"kept\": true}"}}));
}

}  // namespace
}  // namespace cobblemere
