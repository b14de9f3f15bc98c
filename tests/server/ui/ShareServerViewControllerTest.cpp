/*
 * Drives the Connect screen through its widgets while a real server runs behind it on loopback.
 * The fixture shares a folder with one database and feeds the screen its addresses through a
 * static source that reads addresses_, so a test changes that list before calling open(). Tests
 * then wait for the address label to settle and ask the port from outside, through a connector,
 * whether it answers. They close the screen with clickCancel(), which also checks that it was
 * destroyed; after that screen_ is null, so anything needed later, such as the port, must be read
 * before.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <thread>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "FixtureDatabase.h"
#include "TestEnvironment.h"
#include "UiWait.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/MainExecutor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "server/client/CMConnector.h"
#include "server/ui/ShareServerViewController.h"

namespace cobblemere {
namespace {

namespace fs = std::filesystem;
using testing::waitFor;

// A listening socket on a free loopback port, so that the port is taken.
class TakenPort {
public:
    // The zeroed address asks for port 0, so the kernel picks a free port and getsockname() writes
    // it back into the same structure. Nothing accepts connections; the port stays taken just as
    // long as this object lives.
    TakenPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 1);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~TakenPort() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

// True when something answers HTTP on 127.0.0.1:port with the database list.
std::optional<std::vector<std::string>> listedDatabases(int port) {
    CMConnector connector("127.0.0.1", port);
    CMConnectorAction action;
    action.name = CMConnectorActionName::parseRemoteDatabaseList;
    auto sent = connector.send(RemoteForm::requestBody(action));
    // No data means that nothing answered, and gives nullopt. A server with an empty folder would
    // give an empty list instead, so callers can test the optional alone to see whether the port
    // is served.
    if (!sent.data) return std::nullopt;
    std::vector<std::string> paths;
    for (const auto& item : databaseListFromJSON(JSON::parse(*sent.data))) paths.push_back(item.path);
    return paths;
}

class ConnectScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainExecutor();
        docs_ = testing::makeTempDir("connect") / "docs";
        fs::create_directories(docs_);
        testing::runScript(docs_ / "shared.db", "CREATE TABLE t(v);");
        window_ = new Window();
        window_->resize(700, 640);
        // Only window_ is deleted in TearDown; the root controller was handed to it and is not
        // deleted separately.
        root_ = new ViewController();
        window_->setRootViewController(root_);
        window_->show();
        // The source holds a pointer to this fixture and reads addresses_ when it is called, so
        // later changes to the list take effect. TearDown has to replace it before the fixture
        // goes away.
        ShareServerViewController::setAddressSource([this] { return addresses_; });
    }
    void TearDown() override {
        // Presented screens go first, then the window under them.
        testing::dismissPresented(QPointer<ViewController>(root_));
        delete window_;
        // Objects released with deleteLater() are destroyed only when their event is delivered.
        // Delivering it here makes their destructors run while the address source and the main
        // executor are still in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ShareServerViewController::setAddressSource({});
        removeQtMainExecutor();
    }

    // Opens the screen the way the root list's Connect row does.
    ShareServerViewController* open(int port = 0, bool advertise = false) {
        CMWebServer::Options options;
        options.port = port;
        options.documents = docs_;
        options.advertise = advertise;
        // The QPointer becomes null by itself when the screen is destroyed, which clickCancel()
        // and alert() rely on.
        screen_ = new ShareServerViewController(options);
        root_->present(new NavigationController(screen_), false);
        return screen_;
    }
    // The screen's Cancel button, clicked with the mouse.
    void clickCancel() {
        QAbstractButton* cancel = nullptr;
        // The search covers all top-level widgets, because a presented screen may sit in a window
        // other than window_. Hidden buttons are skipped.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (auto* button : top->findChildren<QAbstractButton*>()) {
                if (button->isVisible() && button->text() == "Cancel") cancel = button;
            }
        }
        ASSERT_NE(cancel, nullptr);
        ASSERT_TRUE(cancel->isEnabled());
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Dismissal takes effect later than the click. Once it has, the pending deletion is
        // delivered by hand, so the null check below tests real destruction and not just a hidden
        // screen.
        ASSERT_TRUE(waitFor([&] { return root_->presentedViewController() == nullptr; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(screen_);
    }
    std::string addressText() const { return screen_->ipAddressLabel()->text().toStdString(); }
    AlertController* alert() const {
        // Null stands for two cases: the screen is gone, or what it presents is not an alert.
        return screen_ ? dynamic_cast<AlertController*>(screen_->presentedViewController()) : nullptr;
    }

    fs::path docs_;
    std::vector<std::string> addresses_{"127.0.0.1"};
    Window* window_ = nullptr;
    ViewController* root_ = nullptr;
    QPointer<ShareServerViewController> screen_;
};

TEST_F(ConnectScreenTest, ShowsTheBareAddressServesWhileOpenAndFreesThePortOnClose) {
    open();
    EXPECT_EQ(screen_->title(), "Connect");
    // This is read straight after open(), before the start of the server has been reported.
    EXPECT_EQ(addressText(), "Loading...");
    // Waiting for any other text, not for the address, lets a failure message end the wait and
    // show up in the checks below.
    ASSERT_TRUE(waitFor([&] { return addressText() != "Loading..."; }));
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(screen_->ipAddressLabel()->text()).hasMatch())
        << addressText();
    EXPECT_EQ(addressText(), "127.0.0.1");
    EXPECT_EQ(screen_->ipTitleLabel()->text(), "IP:");
    EXPECT_TRUE(screen_->ipAddressLabel()->isVisible());
    EXPECT_EQ(screen_->infoLabel()->text().toStdString(), ShareServerViewController::guideText());
    EXPECT_FALSE(screen_->tipImageView()->pixmap().isNull()) << "the guide picture is a resource";
    EXPECT_FALSE(screen_->addressPopup()->isVisible()) << "one address: nothing to choose";

    // Read now, because the screen and its server are gone after clickCancel() and the port is
    // asked once more then.
    const int port = screen_->webServer()->port();
    auto listed = listedDatabases(port);
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, std::vector<std::string>{"shared.db"});

    clickCancel();
    EXPECT_FALSE(listedDatabases(port)) << "closing stops the server";

    // Opening it again starts a server again.
    open();
    ASSERT_TRUE(waitFor([&] { return addressText() == "127.0.0.1"; }));
    EXPECT_TRUE(listedDatabases(screen_->webServer()->port()));
    clickCancel();
}

TEST_F(ConnectScreenTest, NoAddressSaysSoAndTheCaptionComesBackWithOne) {
    addresses_.clear();
    open();
    // No wait is needed here: without an address the screen has its final texts as soon as it is
    // open.
    EXPECT_EQ(screen_->ipTitleLabel()->text(), "");
    EXPECT_EQ(addressText(), "No active Wi-Fi connection.");
    EXPECT_TRUE(!screen_->webServer() || !screen_->webServer()->isRunning());
    clickCancel();

    addresses_ = {"127.0.0.1"};
    open();
    ASSERT_TRUE(waitFor([&] { return addressText() == "127.0.0.1"; }));
    EXPECT_EQ(screen_->ipTitleLabel()->text(), "IP:");
    clickCancel();
}

TEST_F(ConnectScreenTest, ATakenPortGivesOneAlertPerShowingAndTheFailureText) {
    TakenPort taken;
    // A second round with the same port shows that a new screen reports the failure again.
    for (int showing = 0; showing < 2; ++showing) {
        open(taken.port());
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->title(), "Error");
        ASSERT_TRUE(alert()->message());
        EXPECT_NE(alert()->message()->find(std::to_string(taken.port())), std::string::npos);
        // The label repeats the alert's message, so the reason remains readable after the alert is
        // closed.
        EXPECT_EQ(addressText(), *alert()->message());
        alert()->choose(0);
        // A second alert would need time to appear, so the check for none comes only after the
        // interface has come to rest.
        ASSERT_TRUE(testing::waitUntilQuiet());
        EXPECT_EQ(alert(), nullptr) << "exactly one alert";
        clickCancel();
    }
}

TEST_F(ConnectScreenTest, SeveralAddressesArePickedFromAPopupAndTheServerMovesToThePickedOne) {
    addresses_ = {"127.0.0.1", "127.0.0.2"};
    open();
    ASSERT_TRUE(waitFor([&] { return addressText() == "127.0.0.1"; }));
    QComboBox* popup = screen_->addressPopup();
    ASSERT_TRUE(popup->isVisible());
    ASSERT_EQ(popup->count(), 2);
    popup->setFocus();
    // A key press changes the choice the way a user does, with the popup's own signals, where the
    // test could have called the screen directly.
    QTest::keyClick(popup, Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return addressText() == "127.0.0.2"; }));
    EXPECT_EQ(screen_->webServer()->serverURL(),
              "http://127.0.0.2:" + std::to_string(screen_->webServer()->port()) + "/");
    // Listening on the shown address only: the other one does not answer.
    EXPECT_FALSE(listedDatabases(screen_->webServer()->port()));
    clickCancel();
}

TEST_F(ConnectScreenTest, AdvertisingStatusShowsUnderTheAddressWhenNotAdvertised) {
    open(0, true);
    ASSERT_TRUE(waitFor([&] { return addressText() == "127.0.0.1"; }));
    // Whether advertising works depends on the machine, so either outcome is accepted. What must
    // hold is that the label is visible exactly when there is a status, and shows its text.
    const auto status = screen_->webServer()->advertisingStatus();
    EXPECT_EQ(screen_->advertisingLabel()->isVisible(), status.has_value());
    if (status) {
        EXPECT_EQ(screen_->advertisingLabel()->text().toStdString(), *status);
    }
    clickCancel();
}

TEST_F(ConnectScreenTest, ClosingDuringALongComparisonFreesThePortAtOnce) {
    for (const char* name : {"big1.db", "big2.db"}) {
        testing::runScript(
            docs_ / name,
            std::string("CREATE TABLE n(id INTEGER PRIMARY KEY, v TEXT);"
                        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300000) "
                        "INSERT INTO n SELECT x, printf('%s-%d', '") +
                name + "', x) FROM c;");
    }
    open();
    ASSERT_TRUE(waitFor([&] { return addressText() == "127.0.0.1"; }));
    const int port = screen_->webServer()->port();
    // send() returns only with the reply, so it runs on a thread of its own while this one keeps
    // the interface going. The port is captured by value because the screen is destroyed before
    // the thread ends.
    std::thread client([port] {
        CMConnectorAction action;
        action.name = CMConnectorActionName::databaseDiff;
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"DatabasePath", "big1.db"},
                                         {"DiffWithDatabase", "big2.db"},
                                         {"TableName", ""},
                                         {"DiffWithDatabaseOnlyShowSummary", "0"}}) {
            setConnectorArgument(action.arguments, key, value);
        }
        CMConnector("127.0.0.1", port).send(RemoteForm::requestBody(action));
    });
    // An open connection shows that the comparison has begun, so Cancel really interrupts running
    // work.
    ASSERT_TRUE(waitFor([&] { return screen_->webServer()->openConnectionCount() > 0; }));
    clickCancel();
    // The port is free as soon as the screen has gone.
    CMWebServer::Options again;
    again.host = "127.0.0.1";
    again.port = port;
    again.documents = docs_;
    again.advertise = false;
    CMWebServer next(again);
    // Binding the same port again succeeds only if the old server has let go of it; no error from
    // start() means it has.
    EXPECT_FALSE(next.start());
    client.join();
}

TEST_F(ConnectScreenTest, Screenshot) {
    open();
    ASSERT_TRUE(waitFor([&] { return addressText() == "127.0.0.1"; }));
    ASSERT_TRUE(testing::waitUntilQuiet());
    QDialog* sheet = screen_->navigationController()->presentationContainer();
    // Without a separate sheet the screen is drawn inside the main window, so that is grabbed
    // instead.
    QWidget* shown = sheet ? static_cast<QWidget*>(sheet) : window_;
    QDir dir(QCoreApplication::applicationDirPath());
    dir.mkpath("screenshots");
    // The folder is made first, beside the test program, because save() does not create it and
    // would return false.
    EXPECT_TRUE(shown->grab().save(dir.filePath("screenshots/connect-screen.png")));
    clickCancel();
}

}  // namespace
}  // namespace cobblemere
