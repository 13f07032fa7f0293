#pragma once
// A captioned group of radio buttons, one per item, arranged in columns.
// ItemIndex is the checked item, -1 for none; setting it to a value at or
// above the item count checks the last item, below -1 checks none.
#include <QGroupBox>
#include <string>
#include <vector>

#include "platform/Handler.h"

class QButtonGroup;
class QRadioButton;

namespace platform {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(QWidget* parent, const char* name, const std::string& caption, int left, int top, int width,
                int height, const std::vector<std::string>& items, int columns = 1);

    int ItemIndex() const { return index_; }
    void SetItemIndex(int index);
    int ItemCount() const { return static_cast<int>(buttons_.size()); }
    std::string Item(int index) const;
    int Columns() const { return columns_; }
    std::string Caption() const;

    // The checked item changed, by the user or by code.
    Handler OnClick;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ArrangeButtons();

    QButtonGroup* group_;
    std::vector<QRadioButton*> buttons_;
    int columns_;
    int index_ = -1;
};

} // namespace platform
