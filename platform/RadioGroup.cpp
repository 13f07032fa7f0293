/*
 * Builds a group box of radio buttons whose button ids equal their item positions. It keeps index_
 * in step with the checked button through the button group's toggle signal, and lays the buttons
 * out in columns inside the frame at construction and on every resize.
 */
#include "platform/RadioGroup.h"

#include <QButtonGroup>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QRadioButton>
#include <algorithm>

#include "platform/Controls.h"
#include "platform/Cp1250.h"

namespace platform {

// A columns value below 1 becomes 1, so the layout never divides by zero.
TRadioGroup::TRadioGroup(QWidget* parent, const char* name, const std::string& caption, int left, int top,
                         int width, int height, const std::vector<std::string>& items, int columns)
    : QGroupBox(FromCp1250(caption), parent), group_(new QButtonGroup(this)), columns_(std::max(1, columns))
{
    int id = 0;
    for (const std::string& item : items) {
        auto* b = new QRadioButton(FromCp1250(item), this);
        group_->addButton(b, id++);
        buttons_.push_back(b);
    }
    // Only the button being checked counts, and re-checking the current item is ignored, so both a
    // user click and SetItemIndex fire OnClick once per change.
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!checked || id == index_)
            return;
        index_ = id;
        InvokeHandler(OnClick);
    });
    PlaceControl(*this, name, left, top, width, height);
    ArrangeButtons();
}

void TRadioGroup::SetItemIndex(int index)
{
    const int count = ItemCount();
    // For 3 items, 7 becomes 2 and -5 becomes -1.
    if (index >= count)
        index = count - 1;
    if (index < -1)
        index = -1;
    if (index == index_)
        return;
    // Here index is -1 and differs from index_, so index_ names a checked button.
    if (index < 0) {
        // An exclusive group never lets go of its checked button by itself.
        group_->setExclusive(false);
        buttons_[static_cast<std::size_t>(index_)]->setChecked(false);
        group_->setExclusive(true);
        index_ = -1;
        InvokeHandler(OnClick);
        return;
    }
    buttons_[static_cast<std::size_t>(index)]->setChecked(true);  // idToggled sets index_
}

std::string TRadioGroup::Item(int index) const
{
    return ToCp1250(buttons_.at(static_cast<std::size_t>(index))->text());
}

std::string TRadioGroup::Caption() const { return ToCp1250(title()); }

void TRadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    ArrangeButtons();
}

void TRadioGroup::ArrangeButtons()
{
    const int count = ItemCount();
    if (count == 0)
        return;
    // The items share the inside of the frame below the caption evenly,
    // column by column, each a little in from the frame's left line.
    QStyleOptionGroupBox opt;
    initStyleOption(&opt);
    const QRect inside = style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxContents, this);
    constexpr int kIndent = 4;
    // Rounded up: 5 items in 2 columns give 3 per column, filling the first column before the
    // second.
    const int perColumn = (count + columns_ - 1) / columns_;
    const int rowHeight = std::max(1, inside.height() / perColumn);
    const int columnWidth = std::max(1, (inside.width() - kIndent) / columns_);
    for (int i = 0; i < count; ++i) {
        // With 3 per column, item 4 goes to column 1, row 1.
        const int col = i / perColumn;
        const int row = i % perColumn;
        buttons_[static_cast<std::size_t>(i)]->setGeometry(inside.left() + kIndent + col * columnWidth,
                                                           inside.top() + row * rowHeight, columnWidth,
                                                           rowHeight);
    }
}

} // namespace platform
