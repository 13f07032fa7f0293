#pragma once
// What the communication log needs of a memo: a container of 8-bit text
// lines.  The window's log memo implements it; tests use a plain list.
#include <string>

namespace platform {

class MemoLines {
public:
    virtual ~MemoLines() = default;
    virtual int LineCount() const = 0;
    virtual void DeleteLine(int index) = 0;
    virtual void AddLine(const std::string& line) = 0;
};

} // namespace platform
