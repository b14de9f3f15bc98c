#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace cobblemere {

// A value that can be written as a preview file: the extension the file must carry (no dot,
// may be empty) and the writer.
class QuickLookPreviewData {
public:
    virtual ~QuickLookPreviewData() = default;
    virtual std::string fileTypeExtension() const = 0;
    // False with the reason in `error` when nothing was written.
    virtual bool write(const std::filesystem::path& url, std::string& error) const = 0;
};

// Raw bytes; the extension comes from the file-signature table.
class BytesPreviewData : public QuickLookPreviewData {
public:
    explicit BytesPreviewData(std::string bytes) : bytes_(std::move(bytes)) {}
    std::string fileTypeExtension() const override;
    bool write(const std::filesystem::path& url, std::string& error) const override;

private:
    std::string bytes_;
};

// UTF-8 text; the extension comes from sniffing the text.
class TextPreviewData : public QuickLookPreviewData {
public:
    explicit TextPreviewData(std::string text) : text_(std::move(text)) {}
    std::string fileTypeExtension() const override;
    bool write(const std::filesystem::path& url, std::string& error) const override;

private:
    std::string text_;
};

// An existing file, copied; the extension is its own ("" for a folder).
class FilePreviewData : public QuickLookPreviewData {
public:
    explicit FilePreviewData(std::filesystem::path url) : url_(std::move(url)) {}
    std::string fileTypeExtension() const override;
    bool write(const std::filesystem::path& url, std::string& error) const override;

private:
    std::filesystem::path url_;
};

// A value with an extension chosen by its producer.
class ConcreateQuickLookPreviewData : public QuickLookPreviewData {
public:
    ConcreateQuickLookPreviewData(std::shared_ptr<const QuickLookPreviewData> content, std::string fileTypeExtension)
        : content_(std::move(content)), fileTypeExtension_(std::move(fileTypeExtension)) {}
    std::string fileTypeExtension() const override { return fileTypeExtension_; }
    bool write(const std::filesystem::path& url, std::string& error) const override;

private:
    std::shared_ptr<const QuickLookPreviewData> content_;
    std::string fileTypeExtension_;
};

// The item a preview shows: a file and its title.
class CMQLPreviewItem {
public:
    // The title is the English description of the URL's extension ("" when none is known).
    explicit CMQLPreviewItem(std::optional<std::filesystem::path> url);

    std::optional<std::filesystem::path> previewItemURL;
    std::string previewItemTitle;

    bool hasPathExtension() const;
    // "Preview", or "Preview (<description>)".
    std::string displayTitle() const;

private:
    std::string typeDescription_;
};

// This process's preview files: a folder of its own inside the private "QuickLook" temporary
// folder, so that two running instances never remove each other's previews.
std::filesystem::path quickLookPreviewFolder();
// Removes this process's preview folder (at exit); failures are ignored.
void removeQuickLookPreviewFolder();

// A new item for `data` in the preview folder, named after a new UUID with the data's extension.
// Nothing is written yet.
CMQLPreviewItem makeQuickLookPreviewItem(const QuickLookPreviewData& data);
// Removes the item's file when it has one and it exists; failures are ignored.
void removePreviewItemFile(const CMQLPreviewItem& item);
// Writes `data` to the item's file, replacing an existing one. No URL → nothing to do (true).
bool writePreviewFile(const CMQLPreviewItem& item, const QuickLookPreviewData& data, std::string& error);

}  // namespace cobblemere
