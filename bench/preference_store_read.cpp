// Reading a settings store of the largest size a store may have (16 MB) made of small keys, as
// the settings, the cloud mirror and the bookmark lists are read at start; and one JSON object
// of 100,000 keys on a line, as a hand-over message. Both must take time linear in their size
// (a 16 MB store well under a second).
#include "platform/LinearJSON.h"
#include "platform/PropertyListFile.h"
#include "platform/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace cobblemere;
namespace fs = std::filesystem;

// {"PreferenceKey0000001": 1, ...} up to just under 16 MB.
std::string smallKeys(std::size_t bytes) {
    std::string text = "{";
    for (std::size_t i = 0; text.size() + 40 < bytes; ++i) {
        if (i > 0) text += ", ";
        text += "\"PreferenceKey" + std::to_string(1000000 + i) + "\": " + std::to_string(i % 1000);
    }
    return text + "}";
}

// Two copies of the store, one only read, one written too, in a folder removed at exit.
struct StoreFiles {
    StoreFiles() {
        fs::create_directories(folder);
        const std::string text = smallKeys(16u << 20);
        std::ofstream(read, std::ios::binary) << text;
        std::ofstream(written, std::ios::binary) << text;
    }
    ~StoreFiles() { fs::remove_all(folder); }
    fs::path folder = fs::temp_directory_path() / ("cobblemere-bench-" + std::to_string(::getpid()));
    fs::path read = folder / "read.json";
    fs::path written = folder / "written.json";
};

const StoreFiles& storeFiles() {
    static const StoreFiles files;
    return files;
}

void BM_readSixteenMegabyteStore(benchmark::State& state) {
    const fs::path& file = storeFiles().read;
    std::size_t keys = 0;
    for (auto _ : state) {
        auto result = PropertyListFile(file).load();
        keys = result.contents.values.size();
        benchmark::DoNotOptimize(keys);
    }
    state.counters["keys"] = static_cast<double>(keys);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}
BENCHMARK(BM_readSixteenMegabyteStore)->Unit(benchmark::kMillisecond);

// The store as the application opens it, then one write (which saves the whole file).
void BM_openSixteenMegabyteStoreAndSetOneKey(benchmark::State& state) {
    const fs::path& file = storeFiles().written;
    int value = 0;
    for (auto _ : state) {
        UserDefaults defaults(file);
        benchmark::DoNotOptimize(defaults.set("PreferenceKey1000000", ++value));
    }
}
BENCHMARK(BM_openSixteenMegabyteStoreAndSetOneKey)->Unit(benchmark::kMillisecond);

void BM_parseHandOverLineOfManyKeys(benchmark::State& state) {
    std::string line = "{";
    for (int i = 0; i < 100000; ++i) line += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    line += "}";
    for (auto _ : state) {
        auto json = parseJSONLinearly(line, 256);
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_parseHandOverLineOfManyKeys)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
