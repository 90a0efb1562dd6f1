// A small view of the drawing for picking points: a click gives the point under the mouse, and
// once a base point is known a rubber-band line follows the mouse from it. Its pixels map to
// drawing units with y upwards and the origin in the middle.
#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

namespace frontend::qt {

class PickView : public QWidget {
  public:
    static constexpr int kPixelsPerUnit = 20;

    PickView();

    QPointF toDrawing(QPointF pixel) const;
    QPointF toPixel(QPointF drawing) const;

    // A new pick: no base point yet.
    void start();
    // An answer given at the pick's prompt, typed or clicked: the first point becomes the base
    // of the rubber band; the second (or a cancel) ends it, as the host then starts over or stops.
    void answered(const QString& line);

    // Gives a clicked point as the answer a person would type: "x,y".
    std::function<void(const QString&)> onPoint;

    // What the rubber band runs between; for tests.
    std::optional<QPointF> base() const { return base_; }
    std::optional<QPointF> mouse() const { return mouse_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    std::optional<QPointF> base_;
    std::optional<QPointF> mouse_;  // in drawing units
};

}  // namespace frontend::qt
