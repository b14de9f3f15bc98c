/*
 * Reads and writes the desktop clipboard through Qt, converting between UTF-8 strings and QString.
 * Nothing is cached, so a read sees what the clipboard holds at that moment.
 */
#include "platform/ui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace cobblemere {

std::optional<std::string> Clipboard::string() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasText()) return std::nullopt;
    return mime->text().toStdString();
}

void Clipboard::setString(const std::optional<std::string>& text) {
    if (!text) {
        QGuiApplication::clipboard()->clear();
        return;
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(*text));
}

QByteArray Clipboard::data(const QString& mimeType) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime ? mime->data(mimeType) : QByteArray();
}

// The new object replaces the clipboard's whole content, so text set earlier does not survive
// beside these bytes.
void Clipboard::setData(const QString& mimeType, const QByteArray& bytes) {
    auto* mime = new QMimeData();
    mime->setData(mimeType, bytes);
    QGuiApplication::clipboard()->setMimeData(mime);  // takes ownership
}

}  // namespace cobblemere
