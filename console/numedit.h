#pragma once
// TNumberEdit: the console window's numeric field.  A one-line edit that
// holds an extended-precision value, shows it through a display format, and
// filters typed keys by its entry type.  On the console window the fields are
// displays: the status handling sets their values, nothing reads them back.
#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/FloatFormat.h"

namespace kelvora {

enum TNumberEditType : uint8_t {
    integervalue = 0,
    longintvalue = 1,
    floatingpointvalue = 2,
    wordvalue = 3,
    CurrencyValue = 4,
};

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

class TNumberEdit : public QLineEdit {
    Q_OBJECT

public:
    // The platform operations the control uses, replaceable by tests.
    using BeepFn = std::function<void()>;                          // the asterisk alert sound
    using SettingsFn = std::function<platform::FormatSettings()>;  // read afresh at every use
    using ErrorFn = std::function<void(const std::string&)>;       // the application's error box

    explicit TNumberEdit(QWidget* owner = nullptr);

    TNumberEditType EntryRequired() const { return entryRequired_; }
    // Stores the type and resets DisplayFormat to the type's default, every
    // time, also when the type is unchanged.
    void SetEntryRequired(TNumberEditType type);

    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const std::string& format);

    long double Value() const { return value_; }
    // Redisplays only when the value differs; a NaN on either side counts
    // as equal.  No limit is applied.
    void SetValue(long double v);

    long double MinValue() const { return minValue_; }
    void SetMinValue(long double v) { minValue_ = v; }
    long double MaxValue() const { return maxValue_; }
    void SetMaxValue(long double v) { maxValue_ = v; }

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);

    // The current text into Value: the sign, then the digits, 'E' and the
    // decimal separator taken out of it.  A text the conversion rejects
    // beeps and leaves Value as it was.
    void ParseText();
    // The text := Value in DisplayFormat.
    void Redisplay();

    // Filters one typed 8-bit character; 0 drops it.  Enter commits the
    // text (no limits) and is dropped.
    void KeyPress(int& key);

    void SetBeep(BeepFn f) { beep_ = std::move(f); }
    void SetFormatSettingsSource(SettingsFn f) { settings_ = std::move(f); }
    void SetErrorHandler(ErrorFn f) { error_ = std::move(f); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;   // CMEnter
    void focusOutEvent(QFocusEvent* e) override;  // CMExit

private:
    void ApplyDefaultFormat();
    // One typed character through KeyPress: its 8-bit code, 0 when dropped
    // (a conversion error goes to the error handler).
    int FilterCharacter(const QString& t);
    void CommitWithLimits();
    bool WithinTypedLimit(const std::string& prospective);

    TNumberEditType entryRequired_ = floatingpointvalue;
    std::string displayFormat_;
    long double value_ = 0;
    long double maxValue_ = 0;
    long double minValue_ = 0;
    TAlignment alignment_ = taRightJustify;
    // The focus went to the field's context menu or to another window.
    bool focusKept_ = false;

    BeepFn beep_;
    SettingsFn settings_;
    ErrorFn error_;
};

} // namespace kelvora
