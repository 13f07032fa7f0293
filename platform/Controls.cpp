/*
 * Builds the design's controls on Qt widgets: each constructor decodes its windows-1250 caption,
 * places the widget by absolute geometry and the design name through PlaceControl, and connects
 * the Qt signal a window uses to a Handler member through InvokeHandler. The text accessors encode
 * the widget's text back to windows-1250.
 */
#include "platform/Controls.h"

#include "platform/Cp1250.h"

namespace platform {

QFont FormFont()
{
    // setPixelSize fixes the height in pixels whatever the screen's point-to-pixel ratio; the
    // style hint picks a sans-serif face where the named one is missing.
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(13);
    return f;
}

void PlaceControl(QWidget& w, const char* name, int left, int top, int width, int height)
{
    // Names are taken as Latin-1.
    w.setObjectName(QString::fromLatin1(name));
    w.setGeometry(left, top, width, height);
}

TButton::TButton(QWidget* parent, const char* name, const std::string& caption, int left, int top, int width,
                 int height)
    : QPushButton(FromCp1250(caption), parent)
{
    PlaceControl(*this, name, left, top, width, height);
    connect(this, &QPushButton::clicked, this, [this] { InvokeHandler(OnClick); });
}

std::string TButton::Caption() const { return ToCp1250(text()); }
void TButton::SetCaption(const std::string& caption) { setText(FromCp1250(caption)); }

TLabel::TLabel(QWidget* parent, const char* name, const std::string& caption, int left, int top, int width,
               int height)
    : QLabel(FromCp1250(caption), parent)
{
    // Plain text keeps a caption with markup characters such as "<" from being taken as rich text.
    setTextFormat(Qt::PlainText);
    // A zero or negative size takes the size hint, which is computed after the text and format are
    // set so that it fits the caption.
    if (width <= 0 || height <= 0) {
        const QSize hint = sizeHint();
        width = hint.width();
        height = hint.height();
    }
    PlaceControl(*this, name, left, top, width, height);
}

std::string TLabel::Caption() const { return ToCp1250(text()); }
void TLabel::SetCaption(const std::string& caption) { setText(FromCp1250(caption)); }

TEdit::TEdit(QWidget* parent, const char* name, int left, int top, int width, int height) : QLineEdit(parent)
{
    PlaceControl(*this, name, left, top, width, height);
    // textChanged also fires for SetText from code, which is why OnChange sees changes made by
    // code too.
    connect(this, &QLineEdit::textChanged, this, [this] { InvokeHandler(OnChange); });
}

std::string TEdit::Text() const { return ToCp1250(text()); }
void TEdit::SetText(const std::string& text) { setText(FromCp1250(text)); }

TCheckBox::TCheckBox(QWidget* parent, const char* name, const std::string& caption, int left, int top,
                     int width, int height)
    : QCheckBox(FromCp1250(caption), parent)
{
    PlaceControl(*this, name, left, top, width, height);
    // toggled comes for the user's click and for setChecked from code, and
    // only when the state really changes.
    connect(this, &QCheckBox::toggled, this, [this] { InvokeHandler(OnClick); });
}

std::string TCheckBox::Caption() const { return ToCp1250(text()); }

TPanel::TPanel(QWidget* parent, const char* name, int left, int top, int width, int height) : QFrame(parent)
{
    PlaceControl(*this, name, left, top, width, height);
}

TGroupBox::TGroupBox(QWidget* parent, const char* name, const std::string& caption, int left, int top,
                     int width, int height)
    : QGroupBox(FromCp1250(caption), parent)
{
    PlaceControl(*this, name, left, top, width, height);
}

std::string TGroupBox::Caption() const { return ToCp1250(title()); }

} // namespace platform
