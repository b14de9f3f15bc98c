// Opening and decoding a large text file, and the cost of one edit mirrored to a second
// document of the same file. Baseline: reading the same bytes into a string.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "editor/CMTextDocument.h"
#include "platform/DispatchQueue.h"

namespace {

using namespace cobblemere;

std::filesystem::path benchFolder() {
    static const auto folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("cm-bench-text-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// About `size` bytes of CSV-like text; `accent` is the encoded "é".
std::filesystem::path makeFile(const char* name, std::size_t size, const std::string& accent) {
    auto path = benchFolder() / name;
    if (std::filesystem::exists(path)) return path;
    std::string line = "42;Jos" + accent + ";Z" + accent + "rich;select * from caf" + accent + " where id = 42;\n";
    std::string text;
    text.reserve(size + line.size());
    while (text.size() < size) text += line;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

constexpr std::size_t fiftyMB = 50u * 1024 * 1024;

void BM_ReadBytesBaseline(benchmark::State& state) {
    auto path = makeFile("utf8.csv", fiftyMB, "\xC3\xA9");
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes(std::filesystem::file_size(path), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

void openDocument(benchmark::State& state, const std::filesystem::path& path) {
    for (auto _ : state) {
        auto document = CMTextDocument::make(path);
        bool ok = false;
        document->open([&](bool success) { ok = success; });
        if (!ok) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(document->text().data());
        document->close();
        RunLoop::runPending();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

void BM_OpenUTF8(benchmark::State& state) { openDocument(state, makeFile("utf8.csv", fiftyMB, "\xC3\xA9")); }
void BM_OpenLatin1(benchmark::State& state) { openDocument(state, makeFile("latin1.csv", fiftyMB, "\xE9")); }

// One keystroke in a 10 MB document while a second document of the same file is open: the
// owner's edit and the mirror into the other document (the text-view work is not included).
void BM_KeystrokeMirrored10MB(benchmark::State& state) {
    auto path = makeFile("ten.sql", 10u * 1024 * 1024, "\xC3\xA9");
    CMTextDocument::setAutosaveDelay(std::chrono::hours(1));
    auto first = CMTextDocument::make(path);
    auto second = CMTextDocument::make(path);
    first->open();
    second->open();
    std::string text = first->text();
    std::vector<double> micros;
    for (auto _ : state) {
        text.push_back('x');
        auto start = std::chrono::steady_clock::now();
        first->postContentUpdated(text);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (second->text().size() != text.size()) state.SkipWithError("not mirrored");
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) state.counters["p95_us"] = micros[micros.size() * 95 / 100];
    first->close();  // flushes the final text
    second->close();
    RunLoop::runPending();
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    if (std::size_t(in.tellg()) != text.size()) state.SkipWithError("final text not flushed");
}

BENCHMARK(BM_ReadBytesBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenUTF8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLatin1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeMirrored10MB)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(benchFolder(), ignored);
    return 0;
}
