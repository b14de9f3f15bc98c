#pragma once

#include <optional>
#include <string>

namespace cobblemere {

// Announces an HTTP service ("_http._tcp" in "local.") through the Avahi daemon while it
// lives. Without a daemon (or without Avahi in the build) nothing is announced and status()
// says why; serving goes on either way.
class DNSServiceAdvertiser {
public:
    DNSServiceAdvertiser(std::string name, int port);
    ~DNSServiceAdvertiser();
    DNSServiceAdvertiser(const DNSServiceAdvertiser&) = delete;
    DNSServiceAdvertiser& operator=(const DNSServiceAdvertiser&) = delete;

    // Absent while the service is registered (or being registered); otherwise the reason.
    std::optional<std::string> status() const;

    struct State;

private:
    State* state_ = nullptr;
};

}  // namespace cobblemere
