/*
 * Maps the shape control's brush styles to Qt's and paints the control from its three fields; each
 * setter stores only a changed value and schedules a repaint, so paintEvent always draws the
 * current state. Also gives the class name the windows compare, without its namespace.
 */
#include "platform/TShape.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

namespace platform {

namespace {

Qt::BrushStyle QtStyle(TBrushStyle s)
{
    switch (s) {
    case bsSolid:
        return Qt::SolidPattern;
    case bsClear:
        return Qt::NoBrush;
    case bsHorizontal:
        return Qt::HorPattern;
    case bsVertical:
        return Qt::VerPattern;
    case bsFDiagonal:
        return Qt::BDiagPattern;   // Qt names the diagonals the other way round
    case bsBDiagonal:
        return Qt::FDiagPattern;
    case bsCross:
        return Qt::CrossPattern;
    case bsDiagCross:
        return Qt::DiagCrossPattern;
    }
    // Reached only for a value outside the enum, such as a number cast to TBrushStyle; it then
    // fills solid.
    return Qt::SolidPattern;
}

} // namespace

TShape::TShape(QWidget* parent, const char* name, int left, int top, int width, int height) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(name));
    setGeometry(left, top, width, height);
}

void TShape::SetShape(TShapeType s)
{
    if (s != shape_) {
        shape_ = s;
        update();
    }
}

void TShape::SetBrushColor(const QColor& c)
{
    if (c != color_) {
        color_ = c;
        update();
    }
}

void TShape::SetBrushStyle(TBrushStyle s)
{
    if (s != style_) {
        style_ = s;
        update();
    }
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QBrush(color_, QtStyle(style_)));
    p.setBackgroundMode(Qt::TransparentMode);
    // The pen's line lies inside the box, as the outline of the design's
    // shapes does.
    QRect r(0, 0, width() - 1, height() - 1);
    if (shape_ == stCircle) {
        const int d = std::min(r.width(), r.height());
        // Centres the largest square in the box: for a 100 x 60 control r is 99 x 59, so d = 59
        // and the circle's box is (20, 0, 59, 59).
        r = QRect(r.left() + (r.width() - d) / 2, r.top() + (r.height() - d) / 2, d, d);
    }
    // Ellipse and circle both end in drawEllipse; they differ only in the box computed above.
    if (shape_ == stRectangle)
        p.drawRect(r);
    else
        p.drawEllipse(r);
}

std::string ClassName(const QObject& component)
{
    const char* name = component.metaObject()->className();
    const char* last = name;
    // Keeps the text after the last "::": "platform::TShape" gives "TShape", and a name without
    // "::" is returned whole.
    for (const char* p = name; (p = std::strstr(p, "::")) != nullptr; p += 2)
        last = p + 2;
    return last;
}

} // namespace platform
