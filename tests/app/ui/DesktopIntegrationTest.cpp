// The application installed into a temporary root, judged by the desktop's own tools: the entry
// validates, the MIME package compiles, GLib types each kind of file as a type the entry claims
// and names the application for it, and the application opens what it is handed.
#include <QCoreApplication>
#include <QIcon>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FixtureDatabase.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "UiWait.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/Application.h"
#include "app/ui/MainWindow.h"
#include "browser/ui/CMFileOpener.h"
#include "browser/ui/RootFileListTableViewController.h"
#include "foundation/CobblemereConstants.h"
#include "platform/SharedMimeInfo.h"
#include "platform/TypeRegistry.h"
#include "platform/ui/MainExecutor.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using C = CobblemereConstants;

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and error together
};

CommandResult run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    CommandResult result;
    if (!process.waitForStarted(int(testing::personWaitBound.count()))) {
        result.output = "could not start " + program.toStdString();
        return result;
    }
    // As long as the command goes on writing (an install names each file it puts in place): a
    // starved machine installs slowly, and stripping one large program there said nothing for
    // more than five minutes. A command silent for three times the slow-machine bound is taken as
    // hung, and fails.
    const auto patience = 3 * testing::slowMachineBound;
    auto lastHeard = std::chrono::steady_clock::now();
    while (process.state() != QProcess::NotRunning) {
        if (process.waitForReadyRead(1000)) {
            result.output += process.readAll().toStdString();
            lastHeard = std::chrono::steady_clock::now();
        } else if (process.state() != QProcess::NotRunning &&
                   std::chrono::steady_clock::now() - lastHeard > patience) {
            process.kill();
            process.waitForFinished();
            result.output += process.readAll().toStdString() + "\n" + program.toStdString() + " went silent and was stopped";
            return result;
        }
    }
    result.output += process.readAll().toStdString();
    if (process.exitStatus() == QProcess::NormalExit) result.exitCode = process.exitCode();
    return result;
}

bool haveProgram(const char* name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

// The entries of a desktop entry's list key ("A;B;").
std::vector<std::string> entryList(const std::string& entry, const std::string& key) {
    std::vector<std::string> items;
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(key + "=")) continue;
        std::istringstream list(line.substr(key.size() + 1));
        for (std::string item; std::getline(list, item, ';');) items.push_back(item);
    }
    return items;
}

class DesktopIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"desktop-file-validate", "update-desktop-database", "update-mime-database", "gio"}) {
            if (!haveProgram(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
        }
        root = testing::makeTempDir("destdir");
        share = root / "usr/share";
        QProcessEnvironment installEnvironment = QProcessEnvironment::systemEnvironment();
        installEnvironment.insert("DESTDIR", QString::fromStdString(root.string()));
        const CommandResult install =
            run(CM_CMAKE_COMMAND, {"--install", CM_BUILD_DIR, "--prefix", "/usr", "--strip"}, installEnvironment);
        ASSERT_EQ(install.exitCode, 0) << install.output;

        // The installed tree is the desktop's data folder: types and menu entries are read from it
        // and from the system's, and the executable is found on the path.
        desktop = QProcessEnvironment::systemEnvironment();
        desktop.insert("XDG_DATA_HOME", QString::fromStdString(share.string()));
        desktop.insert("XDG_DATA_DIRS", "/usr/share");
        desktop.insert("PATH", QString::fromStdString((root / "usr/bin").string()) + ":" + desktop.value("PATH"));
    }

    fs::path root;
    fs::path share;
    QProcessEnvironment desktop;
};

TEST_F(DesktopIntegrationTest, InstallPutsAValidEntryIconsAndTypesWhereTheDesktopLooks) {
    const fs::path executable = root / "usr/bin/cobblemere";
    const fs::path entryFile = share / "applications/cobblemere.desktop";
    for (const fs::path& file :
         {executable, entryFile, share / "mime/packages/cobblemere.xml",
          share / "icons/hicolor/scalable/apps/cobblemere.svg", share / "icons/hicolor/48x48/apps/cobblemere.png",
          share / "icons/hicolor/256x256/apps/cobblemere.png"}) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
    const CommandResult version = run(QString::fromStdString(executable.string()), {"--version"}, desktop);
    EXPECT_EQ(version.exitCode, 0) << version.output;
    EXPECT_EQ(version.output.rfind("cobblemere ", 0), 0u) << version.output;
    // `cobblemere` hands the window's start to the installed window program, which refuses a
    // malformed activity before any window opens.
    const CommandResult activity = run(QString::fromStdString(executable.string()), {"--activity", "[]"}, desktop);
    EXPECT_EQ(activity.exitCode, 1) << activity.output;
    EXPECT_NE(activity.output.find("cobblemere: --activity:"), std::string::npos) << activity.output;

    // The window's icon is looked up by the entry's name in the desktop's icon theme, which falls
    // back on hicolor (there is no desktop theme offscreen).
    QIcon::setThemeSearchPaths({QString::fromStdString((share / "icons").string()), "/usr/share/icons"});
    QIcon::setThemeName("hicolor");
    const QIcon icon = QIcon::fromTheme("cobblemere");
    EXPECT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(48, 48).isNull());

    const CommandResult validate = run("desktop-file-validate", {QString::fromStdString(entryFile.string())}, desktop);
    EXPECT_EQ(validate.exitCode, 0) << validate.output;
    EXPECT_EQ(validate.output, "") << "warnings or hints";

    // The entry claims the MIME type of every kind of file the browser opens.
    const std::string entry = testing::readFile(entryFile);
    EXPECT_EQ(entryList(entry, "Exec"), std::vector<std::string>{"cobblemere %F"});
    const std::vector<std::string> claimed = entryList(entry, "MimeType");
    std::vector<std::string> opened;
    for (const std::string& type : RootFileListTableViewController::defaultAllowedUTIs()) {
        if (type != C::folderTypeIdentifier()) opened.push_back(type);
    }
    const std::vector<std::string> expected = mimeTypesOf(TypeRegistry::shared(), opened);
    ASSERT_EQ(expected.size(), opened.size()) << "every opened type has a MIME type";
    for (const std::string& mimeType : expected) {
        EXPECT_NE(std::find(claimed.begin(), claimed.end(), mimeType), claimed.end()) << mimeType;
    }
}

TEST_F(DesktopIntegrationTest, TheDesktopTypesEachFileForTheApplicationAndTheApplicationOpensIt) {
    const CommandResult mime =
        run("update-mime-database", {QString::fromStdString((share / "mime").string())}, desktop);
    ASSERT_EQ(mime.exitCode, 0) << mime.output;
    EXPECT_EQ(mime.output, "") << "the MIME package has faults";
    const CommandResult menu =
        run("update-desktop-database", {QString::fromStdString((share / "applications").string())}, desktop);
    ASSERT_EQ(menu.exitCode, 0) << menu.output;

    const fs::path files = testing::makeTempDir("files");
    ASSERT_TRUE(testing::runScript(files / "x.sqlite3", "CREATE TABLE t(a); INSERT INTO t VALUES (1);"));
    ASSERT_TRUE(testing::runScript(files / "data.bin", "CREATE TABLE t(a);"));
    testing::writeFile(files / "x.db-wal", std::string("\x37\x7f\x06\x82", 4) + "frames");
    testing::writeFile(files / "x.sql", "SELECT 1;\n");
    testing::writeFile(files / "recent.cmfilter", "{\"filters\": []}\n");
    testing::writeFile(files / "people.csv", "name,age\nAda,36\n");

    installQtMainExecutor();
    auto* window = new MainWindow();
    AppDelegate delegate;
    delegate.setWindow(window);
    ASSERT_TRUE(delegate.didFinishLaunching());
    // The screens that would open only record what reached them.
    std::vector<std::pair<std::string, fs::path>> opened;
    const std::vector<std::string> screens = {C::databaseTypeIdentifier(), C::sqlScriptTypeIdentifier(),
                                              C::commaSeparatedTextTypeIdentifier(), C::filterTypeIdentifier()};
    for (const std::string& type : screens) {
        ASSERT_TRUE(CMFileOpener::hasOpener(type)) << type;
        CMFileOpener::registerOpener(
            type, [&opened, type](ViewController&, const fs::path& url) { opened.emplace_back(type, url); });
    }
    window->makeKeyAndVisible();

    struct Case {
        const char* name;
        const char* desktopType;
        std::string screen;  // empty: accepted, but no screen opens for the kind (companions, filters)
    } cases[] = {
        {"x.sqlite3", "application/vnd.sqlite3", C::databaseTypeIdentifier()},
        {"data.bin", "application/vnd.sqlite3", C::databaseTypeIdentifier()},  // by its header
        {"x.db-wal", "application/x-cobblemere-sqlite-wal", ""},
        {"x.sql", "application/sql", C::sqlScriptTypeIdentifier()},
        {"recent.cmfilter", "application/x-cobblemere-filter", C::filterTypeIdentifier()},
        {"people.csv", "text/csv", C::commaSeparatedTextTypeIdentifier()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = files / c.name;
        const CommandResult info =
            run("gio", {"info", "--attributes=standard::content-type", QString::fromStdString(file.string())}, desktop);
        ASSERT_EQ(info.exitCode, 0) << info.output;
        EXPECT_NE(info.output.find(std::string("standard::content-type: ") + c.desktopType + "\n"), std::string::npos)
            << info.output;
        const CommandResult handler = run("gio", {"mime", c.desktopType}, desktop);
        EXPECT_NE(handler.output.find("Registered applications:\n\tcobblemere.desktop"), std::string::npos)
            << handler.output;

        opened.clear();
        std::string error;
        EXPECT_TRUE(acceptHandedOverFiles(delegate, {file}, error)) << error;
        if (c.screen.empty()) {
            ASSERT_TRUE(testing::drain());
            EXPECT_TRUE(opened.empty());
        } else {
            ASSERT_TRUE(testing::waitUntil([&] { return !opened.empty(); }));
            EXPECT_EQ(opened, (std::vector<std::pair<std::string, fs::path>>{{c.screen, file}}));
        }
    }

    // Without the package the desktop does not know the application's own types.
    QProcessEnvironment bare = desktop;
    bare.remove("XDG_DATA_HOME");
    const CommandResult unknown = run(
        "gio", {"info", "--attributes=standard::content-type", QString::fromStdString((files / "x.db-wal").string())},
        bare);
    EXPECT_EQ(unknown.output.find("x-cobblemere"), std::string::npos) << unknown.output;

    delegate.willTerminate();
    for (const std::string& type : screens) CMFileOpener::registerOpener(type, {});
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    removeQtMainExecutor();
}

}  // namespace
}  // namespace cobblemere
