/*
 * Posts one request body to the root path of the configured server over plain HTTP and returns the
 * reply body, or an error when no response arrives.
 */
#include "server/client/CMConnector.h"

#include <httplib.h>

#include "foundation/ApplicationInfo.h"

namespace cobblemere {

CMConnector::SendResult CMConnector::send(const std::string& body) const {
    SendResult result;
    const std::string address = "http://" + ip + ":" + std::to_string(port);
    // Parsing the address back shows whether `ip` is only a host: "a/b" would give host "a" and
    // path "/b:8080", and is refused before any connection is made.
    auto reference = URLReference::parse(address);
    if (!reference || !reference->host || *reference->host != ip || reference->path != "") {
        result.error = SQLiteError{-1, "Invaild URL."};
        return result;
    }
    httplib::Client client(ip, port);
    client.set_connection_timeout(timeoutSeconds, 0);
    client.set_read_timeout(timeoutSeconds, 0);
    client.set_write_timeout(timeoutSeconds, 0);
    client.set_keep_alive(false);
    client.set_tcp_nodelay(true);
    httplib::Headers headers{{"User-Agent", appBundleName() + "/" + std::to_string(clientVersion)}};
    auto response = client.Post("/", headers, body, "text/plain");
    if (!response) {
        result.error = SQLiteError{-1, "The request failed: " + httplib::to_string(response.error()) + "."};
        return result;
    }
    result.data = response->body;
    return result;
}

}  // namespace cobblemere
