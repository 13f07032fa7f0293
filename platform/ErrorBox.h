#pragma once
// The message box the application shows a failure in.  Its caption and text
// are the system's 8-bit texts, decoded as every shown text is; a text is
// cut to what a screen can hold, so that a failure quoting a huge value (a
// port name of a megabyte from a damaged settings file) cannot keep the box
// laying out its text for minutes.
#include <QMessageBox>
#include <QString>
#include <cstddef>
#include <memory>
#include <string_view>

namespace platform {

// At most this many lines, each of at most this many characters: a longer
// line keeps its beginning and its end around an ellipsis (the reason of a
// failure usually stands at the end); further lines give way to one line
// holding an ellipsis.
constexpr std::size_t kErrorBoxLineChars = 160;
constexpr std::size_t kErrorBoxLines = 20;

QString ErrorBoxText(std::string_view text);

// The box, ready to be run; it shows one OK button.
std::unique_ptr<QMessageBox> CreateErrorBox(std::string_view caption, std::string_view text);

} // namespace platform
