#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"
#include "server/CMWebServer.h"

namespace cobblemere {

// The Connect screen: runs the web server while it is shown, on one address of this machine
// that it shows (the user picks it when there are several), with a short guide and its picture.
class ShareServerViewController : public ViewController {
    Q_OBJECT
public:
    // `base` gives the port and documents folder (8080 and the documents folder by default);
    // the host is always the address the screen shows.
    explicit ShareServerViewController(CMWebServer::Options base = {}, QObject* parent = nullptr);
    ~ShareServerViewController() override;

    // Where the machine's addresses come from (localIPv4Addresses by default); for tests.
    using AddressSource = std::function<std::vector<std::string>()>;
    static void setAddressSource(AddressSource source);

    static std::string guideText();

    void startServer();
    void stopServer();
    void updateAddress();
    void showNoWiFi();
    void cancelPressed();

    CMWebServer* webServer() const { return webServer_.get(); }
    QLabel* ipTitleLabel() const { return ipTitleLabel_; }
    QLabel* ipAddressLabel() const { return ipAddressLabel_; }
    QLabel* advertisingLabel() const { return advertisingLabel_; }
    QLabel* infoLabel() const { return infoLabel_; }
    QLabel* tipImageView() const { return tipImageView_; }
    QComboBox* addressPopup() const { return addressPopup_; }

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

private:
    class Delegate;
    void chooseAddress(const std::string& address);
    void refreshAddressPopup();

    CMWebServer::Options base_;
    std::unique_ptr<CMWebServer> webServer_;
    std::shared_ptr<Delegate> delegate_;
    std::vector<std::string> addresses_;
    std::string chosenAddress_;
    QPointer<QLabel> ipTitleLabel_;
    QPointer<QLabel> ipAddressLabel_;
    QPointer<QComboBox> addressPopup_;
    QPointer<QLabel> advertisingLabel_;
    QPointer<QLabel> infoLabel_;
    QPointer<QLabel> tipImageView_;
};

}  // namespace cobblemere
