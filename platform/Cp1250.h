#pragma once
// The system's texts are 8-bit strings in the Central European character set
// (windows-1250).  Widgets show them through these two conversions.
#include <QString>
#include <string>
#include <string_view>

namespace platform {

QString FromCp1250(std::string_view text);
// Characters that the character set lacks become the substitute byte 1A.
std::string ToCp1250(const QString& text);

} // namespace platform
