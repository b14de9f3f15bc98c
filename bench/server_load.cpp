// Loopback load on the web server: the database list and a one-row query, from 1, 8 and 32
// concurrent keep-alive clients. Reports requests per second and the 99th-percentile latency.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "server/CMWebServer.h"
#include "server/RemoteForm.h"

namespace {

using namespace cobblemere;
namespace fs = std::filesystem;

CMWebServer& sharedServer() {
    static std::unique_ptr<CMWebServer> server = [] {
        char pattern[] = "/tmp/cm-bench-server-XXXXXX";
        const fs::path docs = mkdtemp(pattern);
        sqlite3* db = nullptr;
        sqlite3_open((docs / "one.db").c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t VALUES (1, 'one');", nullptr,
                     nullptr, nullptr);
        sqlite3_close(db);
        for (int i = 0; i < 20; ++i) {
            sqlite3_open((docs / ("db" + std::to_string(i) + ".sqlite")).c_str(), &db);
            sqlite3_exec(db, "CREATE TABLE t(x);", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        CMWebServer::Options options;
        options.port = 0;
        options.documents = docs;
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

void runLoad(benchmark::State& state, const std::string& request) {
    const int port = sharedServer().port();
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    httplib::Headers headers{{"User-Agent", "Cobblemere/64"}};
    double failures = 0;
    std::vector<double> latencies;
    latencies.reserve(4096);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto response = client.Post("/", headers, request, "text/plain");
        latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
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

BENCHMARK(BM_DatabaseList)->Threads(1)->Threads(8)->Threads(32)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_OneRowQuery)->Threads(1)->Threads(8)->Threads(32)->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
