// Whole requests as the web server handles them, on a real documents folder: the first line is
// the Content-Type, the rest the body. Every reply is empty or valid JSON, and the documents
// folder keeps its one database (a request may change its rows, not make files).
// Seeds: fuzz/corpus/server_request/.
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "server/CMWebServer.h"
#include "server/RemoteForm.h"

namespace {

namespace fs = std::filesystem;

const fs::path& documents() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "cm-fuzz-server-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        const fs::path docs = fs::path(pattern) / "docs";
        fs::create_directories(docs / "sub");
        fs::create_directories(docs / "Inbox");
        for (const char* name : {"main.db", "sub/b.db", "Inbox/hidden.db"}) {
            sqlite3* db = nullptr;
            sqlite3_open((docs / name).c_str(), &db);
            sqlite3_exec(db,
                         "CREATE TABLE IF NOT EXISTS t(id INTEGER PRIMARY KEY, v TEXT, b BLOB);"
                         "CREATE INDEX IF NOT EXISTS t_v ON t(v);"
                         "CREATE TRIGGER IF NOT EXISTS t_ins AFTER INSERT ON t BEGIN SELECT 1; END;"
                         "CREATE VIEW IF NOT EXISTS w AS SELECT v FROM t;"
                         "INSERT INTO t(v, b) VALUES ('one', x'00ff');",
                         nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        return docs;
    }();
    return folder;
}

const cobblemere::CMWebServer& server() {
    static const cobblemere::CMWebServer instance([] {
        cobblemere::CMWebServer::Options options;
        options.documents = documents();
        options.advertise = false;
        options.maxReplyBytes = 1u << 20;
        options.requestTimeLimit = std::chrono::milliseconds(200);
        return options;
    }());
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto split = text.find('\n');
    const std::string contentType = split == std::string::npos ? std::string() : text.substr(0, split);
    const std::string body = split == std::string::npos ? text : text.substr(split + 1);
    const auto form = cobblemere::RemoteForm::decodeBody(body, contentType);
    const std::string reply = server().handleRequest(form, 64);
    if (!reply.empty() && !nlohmann::json::accept(reply)) __builtin_trap();
    // Only the files the folder started with: requests cannot make files outside it, and what
    // they make inside (VACUUM INTO) is removed again so the runs stay alike.
    for (const auto& entry : fs::recursive_directory_iterator(documents().parent_path())) {
        const auto relative = entry.path().lexically_relative(documents()).string();
        if (relative.rfind("..", 0) == 0 && entry.path() != documents()) __builtin_trap();
        if (entry.is_regular_file() && relative != "main.db" && relative != "sub/b.db" && relative != "Inbox/hidden.db" &&
            relative.find("-journal") == std::string::npos && relative.find("-wal") == std::string::npos &&
            relative.find("-shm") == std::string::npos) {
            fs::remove(entry.path());
        }
    }
    return 0;
}
