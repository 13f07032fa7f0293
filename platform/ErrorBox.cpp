/*
 * Builds the failure message box: ErrorBoxText cuts the text line by line to the limits set in
 * kErrorBoxLineChars and kErrorBoxLines before decoding it, and CreateErrorBox puts the result in
 * a critical box with one OK button.
 */
#include "platform/ErrorBox.h"

#include <string>

#include "platform/Cp1250.h"

namespace platform {

namespace {

constexpr char kEllipsis = '\x85';   // in windows-1250

// The line cut to kErrorBoxLineChars: its beginning, an ellipsis, its end.
void AppendLine(std::string& out, std::string_view line)
{
    if (line.size() <= kErrorBoxLineChars) {
        out += line;
        return;
    }
    // With 160 characters, head is 79 and tail is 80, so the cut line is 79 + 1 ellipsis + 80 =
    // 160 characters.
    const std::size_t head = (kErrorBoxLineChars - 1) / 2;
    const std::size_t tail = kErrorBoxLineChars - 1 - head;
    out += line.substr(0, head);
    out += kEllipsis;
    out += line.substr(line.size() - tail);
}

} // namespace

QString ErrorBoxText(std::string_view text)
{
    std::string shown;
    std::size_t lines = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        if (lines + 1 == kErrorBoxLines && end != std::string_view::npos) {
            shown += kEllipsis;
            break;
        }
        AppendLine(shown, text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        ++lines;
        if (end == std::string_view::npos)
            break;
        shown += '\n';
        start = end + 1;
    }
    return FromCp1250(shown);
}

std::unique_ptr<QMessageBox> CreateErrorBox(std::string_view caption, std::string_view text)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, FromCp1250(caption), ErrorBoxText(text),
                                             QMessageBox::Ok);
    // Plain text so that quoted values are shown as they are, never as markup.
    box->setTextFormat(Qt::PlainText);
    return box;
}

} // namespace platform
