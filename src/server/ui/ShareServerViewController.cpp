/*
 * Runs a web server for as long as its screen is shown and displays the address the server listens
 * on. Appearing collects the machine's addresses, settles on one and starts the server there; the
 * delegate's start callback then replaces the loading text with the host taken from the server's
 * own URL. Picking another address restarts the server, and disappearing or destruction stops it.
 * The chosen address outlives a stop, so the next start uses it again if the machine still has it.
 */
#include "server/ui/ShareServerViewController.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"

namespace cobblemere {

namespace {

ShareServerViewController::AddressSource& addressSource() {
    // Shared by every instance of the screen and empty until set; while it is empty, startServer
    // asks localIPv4Addresses instead.
    static ShareServerViewController::AddressSource source;
    return source;
}

// The host of "http://<host>:<port>/".
std::string hostOfURL(const std::string& url) {
    const auto start = url.find("://");
    if (start == std::string::npos) return {};
    std::string rest = url.substr(start + 3);
    rest = rest.substr(0, rest.find('/'));
    // An IPv6 host has colons of its own, so it is taken from between its brackets and not cut at
    // a colon. For "[abc]:80" the closing bracket is at index 4, which gives 3 characters from
    // index 1.
    if (!rest.empty() && rest.front() == '[') return rest.substr(1, rest.find(']') - 1);
    return rest.substr(0, rest.rfind(':'));
}

}  // namespace

// Forwards the server's start to the screen while the screen lives.
class ShareServerViewController::Delegate : public CMWebServerDelegate {
public:
    explicit Delegate(ShareServerViewController* screen) : screen_(screen) {}
    void webServerDidStart(CMWebServer&) override {
        if (screen_) screen_->updateAddress();
    }

private:
    // A QPointer turns null when the screen is destroyed, so a start reported after that is
    // dropped.
    QPointer<ShareServerViewController> screen_;
};

ShareServerViewController::ShareServerViewController(CMWebServer::Options base, QObject* parent)
    : ViewController(parent), base_(std::move(base)), delegate_(std::make_shared<Delegate>(this)) {}

// Covers a screen that is destroyed without having disappeared first.
ShareServerViewController::~ShareServerViewController() { stopServer(); }

// Read at the next startServer, so a server that is already running keeps its address.
void ShareServerViewController::setAddressSource(AddressSource source) { addressSource() = std::move(source); }

std::string ShareServerViewController::guideText() {
    return localizedString(
        "Connect, it can let Cobblemere(macOS) connect databases stored in this application following these steps:\n\n"
        "1. Connect this device to same Wi-Fi network as Mac connected and make sure to keep this screen on.\n\n"
        "2. Open Cobblemere(macOS), and click 'Open Remote' at the tool bar.\n\n"
        "3. Then enter the IP address showing above and click 'OK'.");
}

QWidget* ShareServerViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);

    auto* addressRow = new QHBoxLayout;
    ipTitleLabel_ = new QLabel(view);
    ipTitleLabel_->setAccessibleName("IP caption");
    ipAddressLabel_ = new QLabel(view);
    ipAddressLabel_->setAccessibleName("Address");
    ipAddressLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont large = ipAddressLabel_->font();
    large.setPointSizeF(large.pointSizeF() * 1.6);
    large.setBold(true);
    ipAddressLabel_->setFont(large);
    ipTitleLabel_->setFont(large);
    addressPopup_ = new QComboBox(view);
    addressPopup_->setAccessibleName("Address choice");
    addressPopup_->setVisible(false);
    addressRow->addWidget(ipTitleLabel_);
    addressRow->addWidget(ipAddressLabel_);
    addressRow->addWidget(addressPopup_);
    addressRow->addStretch(1);
    layout->addLayout(addressRow);

    advertisingLabel_ = new QLabel(view);
    advertisingLabel_->setAccessibleName("Advertising status");
    advertisingLabel_->setWordWrap(true);
    advertisingLabel_->setForegroundRole(QPalette::PlaceholderText);
    advertisingLabel_->setVisible(false);
    layout->addWidget(advertisingLabel_);

    infoLabel_ = new QLabel(view);
    infoLabel_->setAccessibleName("Guide");
    infoLabel_->setWordWrap(true);
    layout->addWidget(infoLabel_);

    tipImageView_ = new QLabel(view);
    tipImageView_->setAccessibleName("Guide picture");
    tipImageView_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Only the picture has a stretch factor, so it takes the spare height and the rows above stay
    // together at the top.
    layout->addWidget(tipImageView_, 1);

    ipTitleLabel_->setText("IP:");
    // QComboBox emits activated only for a choice made by the user. Refilling the popup in
    // refreshAddressPopup therefore does not come back here and restart the server.
    connect(addressPopup_, &QComboBox::activated, this,
            [this](int index) { chooseAddress(addressPopup_->itemText(index).toStdString()); });
    return view;
}

void ShareServerViewController::viewDidLoad() {
    setTitle(localizedString("Connect"));
    addCancelToDismissButton();
    ipAddressLabel_->setText(QString::fromStdString(localizedLoading()));
    infoLabel_->setText(QString::fromStdString(guideText()));
    // Each language may name its own picture.
    const QString picture = ":/server/" + QString::fromStdString(localizedString("RemoteConnectTip")) + ".png";
    // A picture name without a matching resource gives a null pixmap, and the label then stays
    // blank.
    tipImageView_->setPixmap(QPixmap(picture));
}

void ShareServerViewController::viewWillAppear() { startServer(); }

void ShareServerViewController::viewWillDisappear() { stopServer(); }

void ShareServerViewController::cancelPressed() { cancelToDismissButtonPressed(); }

void ShareServerViewController::refreshAddressPopup() {
    addressPopup_->clear();
    for (const auto& address : addresses_) addressPopup_->addItem(QString::fromStdString(address));
    addressPopup_->setCurrentText(QString::fromStdString(chosenAddress_));
    // With one address there is nothing to choose.
    addressPopup_->setVisible(addresses_.size() > 1);
}

void ShareServerViewController::startServer() {
    // loadView creates the labels and the popup, so the view is requested before any of them is
    // used.
    view();
    addresses_ = addressSource() ? addressSource()() : localIPv4Addresses();
    // An earlier choice is kept while the machine still has that address. If "B" was chosen and
    // the list is now "A", "C", the choice becomes "A"; with an empty list it becomes empty.
    if (std::find(addresses_.begin(), addresses_.end(), chosenAddress_) == addresses_.end()) {
        chosenAddress_ = addresses_.empty() ? std::string() : addresses_.front();
    }
    refreshAddressPopup();
    advertisingLabel_->setVisible(false);
    // Nothing to listen on that another machine could reach.
    if (chosenAddress_.empty()) {
        showNoWiFi();
        return;
    }
    // The old server is stopped before the new one is made, since both may want the same port.
    stopServer();
    CMWebServer::Options options = base_;
    options.host = chosenAddress_;
    webServer_ = std::make_unique<CMWebServer>(options);
    webServer_->setDelegate(delegate_);
    ipAddressLabel_->setText(QString::fromStdString(localizedLoading()));
    // Success shows nothing here: the loading text stays until the delegate reports the start and
    // updateAddress fills in the host.
    if (auto error = webServer_->start()) {
        ipAddressLabel_->setText(QString::fromStdString(error->errorDescription));
        showAlert(localizedError(), error->errorDescription);
    }
}

void ShareServerViewController::stopServer() {
    // The stopped server object is kept until the next start replaces it, so webServer() may
    // return one that is not running. Before the first start there is none.
    if (webServer_) webServer_->stop();
}

void ShareServerViewController::chooseAddress(const std::string& address) {
    if (address == chosenAddress_) return;
    // Stored even while the screen is not shown; the next startServer then picks it up. It must be
    // set before the restart below, which reads it.
    chosenAddress_ = address;
    if (isAppeared()) {
        stopServer();
        startServer();
    }
}

void ShareServerViewController::updateAddress() {
    std::optional<std::string> url = webServer_ ? webServer_->serverURL() : std::nullopt;
    const std::string host = url ? hostOfURL(*url) : std::string();
    if (host.empty()) {
        showNoWiFi();
        return;
    }
    // Puts back the caption that showNoWiFi may have blanked.
    ipTitleLabel_->setText("IP:");
    ipAddressLabel_->setText(QString::fromStdString(host));
    const auto status = webServer_->advertisingStatus();
    advertisingLabel_->setText(status ? QString::fromStdString(*status) : QString());
    advertisingLabel_->setVisible(status.has_value());
}

void ShareServerViewController::showNoWiFi() {
    // The caption is emptied so that the message does not read as an IP address.
    ipTitleLabel_->setText(QString());
    ipAddressLabel_->setText(QString::fromStdString(localizedString("No active Wi-Fi connection.")));
}

}  // namespace cobblemere
