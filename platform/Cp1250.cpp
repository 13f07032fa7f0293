/*
 * Converts between windows-1250 bytes and QString, falling back to Latin-1 in both directions when
 * Qt offers no windows-1250 converter.
 */
#include "platform/Cp1250.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

namespace {
constexpr const char* kCharset = "windows-1250";
}

QString FromCp1250(std::string_view text)
{
    // A fresh decoder for each call, so no partial state carries from one text to the next.
    QStringDecoder decoder(kCharset);
    if (!decoder.isValid())
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    return decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

std::string ToCp1250(const QString& text)
{
    // A fresh encoder for each call; the fallback is used only when the converter cannot be
    // created.
    QStringEncoder encoder(kCharset, QStringConverter::Flag::Default);
    if (!encoder.isValid())
        return text.toLatin1().toStdString();
    const QByteArray bytes = encoder(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace platform
