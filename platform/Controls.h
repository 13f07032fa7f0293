#pragma once
// Thin wrappers over Qt widgets with the behaviours the windows rely on.
// Each control is placed by absolute geometry in its parent (left, top,
// width, height in the design's pixels) and carries the design's name as its
// objectName.  Texts are the system's 8-bit strings (windows-1250).
//
// Geometry: the windows were designed at 120 pixels per inch.  The design's
// pixel numbers are used unchanged as Qt's device-independent pixels, and the
// form font is sized in pixels as the design had it, so text fits its controls
// exactly as designed; Qt's high-DPI scaling enlarges the whole window on a
// dense screen.
#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "platform/Handler.h"

namespace platform {

// The form font of the designs ("MS Sans Serif" 8 pt at 120 pixels per inch,
// 13 pixels high); a sans-serif face stands in where that one is missing.
QFont FormFont();

// Sets the geometry and objectName shared by every control.
void PlaceControl(QWidget& w, const char* name, int left, int top, int width, int height);

class TButton : public QPushButton {
    Q_OBJECT
public:
    TButton(QWidget* parent, const char* name, const std::string& caption, int left, int top, int width,
            int height);
    std::string Caption() const;
    void SetCaption(const std::string& caption);

    // The user's click; the button takes the focus before it, so a control
    // left for the button has already handled its focus exit.
    Handler OnClick;
};

class TLabel : public QLabel {
    Q_OBJECT
public:
    TLabel(QWidget* parent, const char* name, const std::string& caption, int left, int top, int width = 0,
           int height = 0);  // 0 × 0: sized to its caption
    std::string Caption() const;
    void SetCaption(const std::string& caption);
};

// A single-line edit.
class TEdit : public QLineEdit {
    Q_OBJECT
public:
    TEdit(QWidget* parent, const char* name, int left, int top, int width, int height);
    std::string Text() const;
    void SetText(const std::string& text);

    Handler OnChange;  // every change of the text, by the user or by code
};

// A two-state check box.  OnClick runs when the user clicks it and when code
// changes its state, and only when the state changes.
class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    TCheckBox(QWidget* parent, const char* name, const std::string& caption, int left, int top, int width,
              int height);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }
    std::string Caption() const;

    Handler OnClick;
};

// A plain container (the design's panel and group box).
class TPanel : public QFrame {
    Q_OBJECT
public:
    TPanel(QWidget* parent, const char* name, int left, int top, int width, int height);
};

class TGroupBox : public QGroupBox {
    Q_OBJECT
public:
    TGroupBox(QWidget* parent, const char* name, const std::string& caption, int left, int top, int width,
              int height);
    std::string Caption() const;
};

} // namespace platform
