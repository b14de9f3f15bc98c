#pragma once

#include <optional>
#include <string>

#include "database/SQLiteError.h"
#include "foundation/CMJSONCoder.h"
#include "server/CMConnectorAction.h"
#include "server/RemoteForm.h"

namespace cobblemere {

// A decoded reply or the error of the request: exactly one is present.
template <typename Reply>
struct CMRequestOutcome {
    std::optional<Reply> reply;
    std::optional<SQLiteError> error;
};

// The HTTP transport to one server: each call is one complete, synchronous POST.
class CMConnector {
public:
    static constexpr int defaultPort = 8080;
    // Sent in "User-Agent" after the application name, so that replies carry typed values.
    static constexpr long long clientVersion = 64;
    static constexpr int timeoutSeconds = 60;

    explicit CMConnector(std::string ip, int port = defaultPort) : ip(std::move(ip)), port(port) {}
    virtual ~CMConnector() = default;

    std::string ip;  // host name or address, as in the database URL
    int port;

    struct SendResult {
        std::optional<std::string> data;
        std::optional<SQLiteError> error;
    };
    // Posts the body; the reply body and the transport error (both may be present). The HTTP
    // status is not examined: only the body counts.
    virtual SendResult send(const std::string& body) const;

    // Encodes the action, posts it and decodes the reply as `Reply` (a record with fromJSON).
    template <typename Reply>
    CMRequestOutcome<Reply> requestAction(CMConnectorActionName action, const CMConnectorArguments& arguments) const {
        CMRequestOutcome<Reply> outcome;
        std::string body;
        try {
            CMConnectorAction payload;
            payload.name = action;
            payload.arguments = arguments;
            body = RemoteForm::requestBody(payload);
        } catch (...) {
            outcome.error = sqliteErrorFromError(std::current_exception());
            return outcome;
        }
        auto sent = send(body);
        if (sent.error) {
            outcome.error = sent.error;
            return outcome;
        }
        if (!sent.data) {
            outcome.error = SQLiteError{-1, "No data returned"};
            return outcome;
        }
        try {
            outcome.reply = Reply::fromJSON(CMJSONCoder::parse(*sent.data));
        } catch (...) {
            outcome.error = sqliteErrorFromError(std::current_exception());
        }
        return outcome;
    }
};

}  // namespace cobblemere
