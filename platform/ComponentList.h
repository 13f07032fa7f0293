#pragma once
// The components a form owns, in the order they were created.  Code that
// walks "every component of the window" (the lamp table) walks this list.
#include <QObject>
#include <cstddef>
#include <vector>

namespace platform {

class ComponentList {
public:
    void Add(QObject* c) { items_.push_back(c); }
    std::size_t ComponentCount() const { return items_.size(); }
    QObject* Component(std::size_t i) const { return items_.at(i); }
    const std::vector<QObject*>& All() const { return items_; }

private:
    std::vector<QObject*> items_;
};

} // namespace platform
