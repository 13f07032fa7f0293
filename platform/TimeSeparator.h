#pragma once
// The separator between hours and minutes of the user's regional time format.
#include <QString>

namespace platform {

// The separator in a Qt time format text ("HH:mm:ss", "H.mm", "HH 'h' mm"):
// the first character between the hour field and the minute field, quotes
// removed; ':' when the format has none or it is no 8-bit character.
char TimeSeparatorOf(const QString& timeFormat);

// The separator of QLocale::system()'s short time format.  Read each time it
// is called; units that need it take it as a value so tests can set another.
char SystemTimeSeparator();

} // namespace platform
