// Loopback load on the web server: the database list and a one-row query, from 1, 8 and 32
// concurrent clients with keep-alive on and off. Reports requests per second and the
// 99th-percentile latency. A last run measures the server's peak memory while one recursive
// query asks for far more rows than a reply may hold, and the memory left once it ended.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "server/CMWebServer.h"
#include "server/RemoteForm.h"

namespace {

using namespace cobblemere;
namespace fs = std::filesystem;

const fs::path& documents() {
    static const fs::path docs = [] {
        const fs::path folder = bench::runScratchFolder("cm-bench-server-") / "docs";
        fs::create_directories(folder);
        bench::runScriptOrDie(folder / "one.db",
                              "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t VALUES (1, 'one');");
        for (int i = 0; i < 20; ++i)
            bench::runScriptOrDie(folder / ("db" + std::to_string(i) + ".sqlite"), "CREATE TABLE t(x);");
        return folder;
    }();
    return docs;
}

CMWebServer& sharedServer() {
    static std::unique_ptr<CMWebServer> server = [] {
        CMWebServer::Options options;
        options.port = 0;
        options.documents = documents();
        options.advertise = false;
        options.threadCount = 32;
        auto made = std::make_unique<CMWebServer>(options);
        if (made->start()) std::abort();
        return made;
    }();
    return *server;
}

std::string body(CMConnectorActionName name, const char* query) {
    CMConnectorAction action;
    action.name = name;
    setConnectorArgument(action.arguments, "DatabasePath", "one.db");
    setConnectorArgument(action.arguments, "Query", query);
    return RemoteForm::requestBody(action);
}

// state.range(0): 1 keeps the connection open between requests, 0 opens one per request.
void runLoad(benchmark::State& state, const std::string& request) {
    const int port = sharedServer().port();
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(state.range(0) != 0);
    client.set_tcp_nodelay(true);
    httplib::Headers headers{{"User-Agent", "Cobblemere/64"}};
    double failures = 0;
    std::vector<double> latencies;
    latencies.reserve(4096);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto response = client.Post("/", headers, request, "text/plain");
        latencies.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // A dropped keep-alive connection is counted and reopened on the next request.
        if (!response || response->status != 200 || response->body.empty()) ++failures;
    }
    std::sort(latencies.begin(), latencies.end());
    const double p99 = latencies.empty() ? 0 : latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    state.counters["req/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["failed"] = benchmark::Counter(failures);
    state.counters["p99_ms"] = benchmark::Counter(p99, benchmark::Counter::kAvgThreads);
}

void BM_DatabaseList(benchmark::State& state) {
    static const std::string request = body(CMConnectorActionName::parseRemoteDatabaseList, "");
    runLoad(state, request);
}

void BM_OneRowQuery(benchmark::State& state) {
    static const std::string request = body(CMConnectorActionName::execQuery, "SELECT id, name FROM t WHERE id = 1");
    runLoad(state, request);
}

BENCHMARK(BM_DatabaseList)
    ->ArgName("keepalive")
    ->Arg(1)
    ->Arg(0)
    ->Threads(1)
    ->Threads(8)
    ->Threads(32)
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK(BM_OneRowQuery)
    ->ArgName("keepalive")
    ->Arg(1)
    ->Arg(0)
    ->Threads(1)
    ->Threads(8)
    ->Threads(32)
    ->UseRealTime()
    ->MinTime(1.0);

// Sends one request on a new connection and counts the reply's bytes without keeping them, so
// that the measured memory is the server's alone.
std::size_t postCountingReply(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    const std::string head =
        "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Cobblemere/64\r\nConnection: close\r\n"
        "Content-Type: text/plain\r\nContent-Length: " +
        std::to_string(request.size()) + "\r\n\r\n";
    const std::string all = head + request;
    if (::send(fd, all.data(), all.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(all.size())) std::abort();
    std::size_t total = 0;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) total += static_cast<std::size_t>(n);
    ::close(fd);
    return total;
}

// Two million rows of about 130 bytes each in the reply's text: about four times the 64 MB
// reply cap. Reports the server's peak resident set above the baseline while it runs, and the
// resident set above the baseline once the reply came back.
void BM_RecursiveQueryMemory(benchmark::State& state) {
    static const std::string request =
        body(CMConnectorActionName::execQuery,
             "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000) "
             "SELECT x, printf('%090d', x) FROM c");
    CMWebServer::Options options;
    options.port = 0;
    options.documents = documents();
    options.advertise = false;
    CMWebServer server(options);
    if (server.start()) {
        state.SkipWithError("the server did not start");
        return;
    }
    double peakAbove = 0, leftAbove = 0, replyBytes = 0;
    for (auto _ : state) {
        const double baseline = bench::residentMegabytes();
        std::atomic<bool> done{false};
        double peak = baseline;
        std::thread sampler([&] {
            while (!done) {
                peak = std::max(peak, bench::residentMegabytes());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        replyBytes = static_cast<double>(postCountingReply(server.port(), request));
        done = true;
        sampler.join();
        peakAbove = peak - baseline;
        leftAbove = bench::residentMegabytes() - baseline;
    }
    state.counters["peak_above_MB"] = peakAbove;
    state.counters["left_above_MB"] = leftAbove;
    state.counters["reply_bytes"] = replyBytes;
}

BENCHMARK(BM_RecursiveQueryMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
