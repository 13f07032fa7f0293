#pragma once
// A spin edit: a whole number held as text.
//
// - Value() is the text read as a decimal integer; a text that is not one
//   (also an empty text) counts as MinValue().
// - Typed text is not brought into the range while typing; that happens when
//   the control loses the focus.  MinValue() == MaxValue() (0 and 0 in the
//   designs) means no limits.
// - The arrow buttons and the up and down keys step by 1 inside the range.
// - Every change of the text, by typing or by code, calls OnChange.
// - Only digits and signs can be typed.
#include <QAbstractSpinBox>
#include <string>

#include "platform/Handler.h"

namespace platform {

class TSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    TSpinEdit(QWidget* parent, const char* name, int left, int top, int width, int height);

    int Value() const;
    // Sets the text to the value brought into the range.
    void SetValue(int value);
    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    // The value is not changed by a new range; the next focus exit applies it.
    void SetMinValue(int v) { min_ = v; }
    void SetMaxValue(int v) { max_ = v; }

    std::string Text() const;
    void SetText(const std::string& text);

    // The value brought into the range (unchanged when there are no limits).
    int CheckValue(int value) const;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

    Handler OnChange;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    void focusOutEvent(QFocusEvent* event) override;

private:
    int min_ = 0;
    int max_ = 0;
};

} // namespace platform
