#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace cobblemere {

class CMTextDocument;

// The open text documents of the process, keyed by the canonical path of their file. Edits are
// handed from one document to the others of the same file through it, and the application
// saves every document's pending edits through it when it ends.
class TextDocumentRegistry {
public:
    static TextDocumentRegistry& shared();

    // The key of a file: its canonical path as far as it exists.
    static std::string keyForURL(const std::filesystem::path& url);

    void add(const std::shared_ptr<CMTextDocument>& document);
    void remove(const CMTextDocument* document);
    // The open documents of the file, `except` left out.
    std::vector<std::shared_ptr<CMTextDocument>> documents(const std::string& key,
                                                           const CMTextDocument* except = nullptr) const;
    std::size_t count() const;

    // Writes the pending edits of every open document now (a document in conflict keeps them
    // beside its file). Returns how many writes failed.
    std::size_t saveAllDocuments();

    // Runs `work` on the main queue once `delay` has passed (the autosave timer).
    static void runOnMainAfter(std::chrono::milliseconds delay, std::function<void()> work);

private:
    TextDocumentRegistry() = default;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::vector<std::weak_ptr<CMTextDocument>>> documents_;
};

}  // namespace cobblemere
