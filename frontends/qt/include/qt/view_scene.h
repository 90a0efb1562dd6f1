// What the drawing view draws and snaps to, made by whoever knows the drawing's geometry.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QTransform;

namespace morvane {
struct Geometry;
}

namespace frontend::qt {

// A point the cursor snaps to, and what kind of point it is (the marker differs).
struct Snap {
    enum class Kind { End, Middle, Centre };
    QPointF at;
    Kind kind = Kind::End;
};

// What the view draws. The front end makes one from the drawing's geometry.
class ViewScene {
  public:
    virtual ~ViewScene() = default;
    // The drawing's extents; empty when there is nothing to draw.
    virtual QRectF extents() const = 0;
    // Draws what lies in `visible` (drawing units); `toPixels` maps the drawing to the view.
    virtual void paint(QPainter& painter, const QTransform& toPixels, const QRectF& visible) const = 0;
    // The snap point nearest to `at` within `radius` (drawing units).
    virtual std::optional<Snap> snap(QPointF at, double radius) const = 0;
};

// The view of a drawing's geometry (which it reads once: the scene does not keep it).
std::shared_ptr<const ViewScene> geometryScene(const morvane::Geometry& geometry);

// The text a person types for a point: the shortest decimals that read back as the same numbers.
QString pointText(QPointF point);

}  // namespace frontend::qt
