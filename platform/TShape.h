#pragma once
// A shape control: an ellipse, circle or rectangle filled with a brush of a
// colour and a style, outlined with a black pen, on the parent's background.
// Hatched styles draw only their lines, so the parent shows between them.
// The windows use it for their indicator lamps, found by their Tag.
#include <QColor>
#include <QWidget>
#include <cstdint>
#include <string>

namespace platform {

enum TBrushStyle : uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TShapeType : uint8_t { stRectangle, stEllipse, stCircle };

class TShape : public QWidget {
    Q_OBJECT
public:
    TShape(QWidget* parent, const char* name, int left, int top, int width, int height);

    TShapeType Shape() const { return shape_; }
    void SetShape(TShapeType s);
    QColor BrushColor() const { return color_; }
    void SetBrushColor(const QColor& c);
    TBrushStyle BrushStyle() const { return style_; }
    // Repaints only when the style changes.
    void SetBrushStyle(TBrushStyle s);
    int32_t Tag() const { return tag_; }
    void SetTag(int32_t tag) { tag_ = tag; }
    std::string Name() const { return objectName().toStdString(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TShapeType shape_ = stRectangle;
    QColor color_ = Qt::white;
    TBrushStyle style_ = bsSolid;
    int32_t tag_ = 0;
};

// The class name of a component as the windows compare it: the meta-object's
// class name without its namespace ("TShape" for platform::TShape).  A class
// derived from another reports its own name.
std::string ClassName(const QObject& component);

} // namespace platform
