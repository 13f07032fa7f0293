/*
 * Scans a Qt time format from its first hour letter: skips the whole hour field, skips quote
 * marks, and returns the next character, so "H.mm" gives '.'.
 */
#include "platform/TimeSeparator.h"

#include <QLocale>

namespace platform {

char TimeSeparatorOf(const QString& timeFormat)
{
    const qsizetype hour = timeFormat.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    if (hour < 0)
        return ':';
    qsizetype i = hour;
    while (i < timeFormat.size() && (timeFormat[i] == QLatin1Char('h') || timeFormat[i] == QLatin1Char('H')))
        ++i;
    for (; i < timeFormat.size(); ++i) {
        const QChar c = timeFormat[i];
        if (c == QLatin1Char('\''))
            continue;
        // A minute field straight after the hours, as in "HHmm", has no separator, so ':' is used.
        if (c == QLatin1Char('m'))
            return ':';
        const char latin = c.toLatin1();
        return latin != 0 ? latin : ':';
    }
    return ':';
}

char SystemTimeSeparator()
{
    return TimeSeparatorOf(QLocale::system().timeFormat(QLocale::ShortFormat));
}

} // namespace platform
