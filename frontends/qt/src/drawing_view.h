// The drawing on screen: y upwards, zoomed with the wheel about the cursor, panned with the middle
// button or Space and drag. While a prompt asks for a point, a click gives it (snapped to the
// geometry when snapping is on) and a band runs from the base point to the mouse.
#pragma once

#include <qt/view_scene.h>

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace frontend::qt {

class DrawingView : public QWidget {
  public:
    DrawingView();

    void setScene(std::shared_ptr<const ViewScene> scene);
    const ViewScene* scene() const { return scene_.get(); }

    // The whole drawing in view (a new drawing's limits when it is empty).
    void zoomExtents();
    // Zooms by `factor` (above 1: closer) keeping the drawing point under `pixel` in place.
    void zoomAbout(QPointF pixel, double factor);

    QPointF toDrawing(QPointF pixel) const;
    QPointF toPixel(QPointF drawing) const;
    double pixelsPerUnit() const { return scale_; }

    bool snapping() const { return snapping_; }
    void setSnapping(bool on);
    // The point a click at `pixel` gives: a snap point near it, or the point under it.
    QPointF pointAt(QPointF pixel, std::optional<Snap>* snapped = nullptr) const;

    // Said when a click gives a point: the text a person would type for it.
    std::function<void(const QString&)> onPoint;
    // Said when the cursor moves over the view (nullopt when it leaves).
    std::function<void(std::optional<QPointF>)> onCursor;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static bool focusIsEmptyLine(QObject* focus);
    void paintMarks(QPainter& painter);

    std::shared_ptr<const ViewScene> scene_;
    QPointF centre_;       // the drawing point in the middle of the view
    double scale_ = 1.0;   // pixels per drawing unit
    bool fitted_ = false;  // zoomed to the extents once it had a size
    bool snapping_ = true;
    bool spaceHeld_ = false;
    bool spaceUsed_ = false;          // a pan was made while Space was held
    bool replaying_ = false;          // handing a kept-back Space to the line
    std::optional<QPointF> panFrom_;  // the pixel a pan started at
    std::optional<QPointF> mouse_;    // the pixel under the cursor
};

}  // namespace frontend::qt
