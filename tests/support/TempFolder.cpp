/*
 * Reads and writes files in the temporary folder by name through QFile, on paths built by Path.
 */
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace testsupport {

void TempFolder::WriteFile(const char* name, const std::string& text) const
{
    QFile f(QString::fromStdString(Path(name)));
    // A short write counts as failure, as does an open failure.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(text.data(), qint64(text.size())) != qint64(text.size()))
        throw std::runtime_error("cannot write " + Path(name));
}

std::string TempFolder::ReadFile(const char* name) const
{
    QFile f(QString::fromStdString(Path(name)));
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll().toStdString();
}

bool TempFolder::ReplaceByFolder(const char* name) const
{
    const QString path = QString::fromStdString(Path(name));
    // A folder cannot be made over an existing file, so the file goes first.
    if (QFile::exists(path) && !QFile::remove(path))
        return false;
    return QDir().mkdir(path);
}

} // namespace testsupport
