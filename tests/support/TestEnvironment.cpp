/*
 * Makes a throwaway home in the temporary folder and points the environment at it; gHome is the
 * root that makeTempDir builds under and the exit handler deletes.
 */
#include "TestEnvironment.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace cobblemere::testing {

namespace {
std::filesystem::path gHome;

void removeHome() {
    // Any value of CM_KEEP_TEST_HOME, even an empty one, keeps the folder.
    if (!gHome.empty() && !std::getenv("CM_KEEP_TEST_HOME")) {
        std::error_code ec;
        std::filesystem::remove_all(gHome, ec);
    }
}
}  // namespace

void setUpPrivateHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "cobblemere-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    gHome = tmpl;
    // Runs on a normal exit only: a crash leaves the folder behind.
    std::atexit(removeHome);
    auto set = [](const char* name, const std::filesystem::path& p) {
        std::filesystem::create_directories(p);
        setenv(name, p.c_str(), 1);
    };
    set("HOME", gHome);
    set("XDG_CONFIG_HOME", gHome / ".config");
    set("XDG_DATA_HOME", gHome / ".local/share");
    set("XDG_CACHE_HOME", gHome / ".cache");
    set("XDG_RUNTIME_DIR", gHome / "run");
    set("XDG_DOCUMENTS_DIR", gHome / "Documents");
    // create_directories follows the umask, but a runtime folder must be its owner's alone (0700).
    std::filesystem::permissions(gHome / "run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
}

const std::filesystem::path& privateHome() { return gHome; }

std::filesystem::path makeTempDir(const char* prefix) {
    // While gHome is empty this path is relative to the current folder.
    std::string tmpl = (gHome / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

}  // namespace cobblemere::testing
