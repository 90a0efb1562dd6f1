/*
 * Shows a scene with y upwards and turns mouse, wheel and Space into view changes, cursor reports
 * and typed points. The view rests on centre_, the drawing point in the middle, and scale_, the
 * pixels per unit: toDrawing and toPixel are inverses built on that pair, and panning, zooming and
 * painting all go by it. A click goes through pointAt, which may snap it, and pointText to
 * onPoint. The keys belong to another widget, so a filter on the whole application watches for
 * Space.
 */
#include "drawing_view.h"

#include <morvane/point_request.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <array>
#include <charconv>
#include <cmath>

namespace frontend::qt {
namespace {

// How near, in pixels, the cursor must come to a point to snap to it.
constexpr double kSnapPixels = 8.0;
// A new drawing's limits: what an empty drawing shows.
const QRectF kEmptyLimits(0.0, 0.0, 12.0, 9.0);

// to_chars gives the shortest text that reads back as the same double and ignores the locale, so
// the decimal sign is a point and cannot be mixed up with the comma in pointText. That form takes
// at most 24 characters, so the buffer is large enough. The zero test also catches -0.0, which
// would otherwise come out as "-0".
QString number(double value) {
    if (value == 0.0) {
        return QStringLiteral("0");
    }
    std::array<char, 32> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(result.ptr - text.data()));
}

std::optional<QPointF> requestBase() {
    const auto request = morvane::currentPointRequest();
    if (!request || !request->hasBase()) {
        return std::nullopt;
    }
    return QPointF(*request->baseX, *request->baseY);
}

}  // namespace

// The point (1.5, -2) becomes "1.5,-2", with no space after the comma.
QString pointText(QPointF point) {
    return number(point.x()) + QLatin1Char(',') + number(point.y());
}

DrawingView::DrawingView() {
    setObjectName(QStringLiteral("drawing-view"));
    // Without tracking, Qt sends moves only while a button is down, and the band and snap mark
    // would not follow the cursor.
    setMouseTracking(true);
    // The input line keeps the keys: a point or an angle can still be typed, and Esc cancels.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::CrossCursor);
    setMinimumSize(240, 160);
    // Qt no longer clears the background, so paintEvent must fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A window of its own on a display, so that a tool driving the display can find the view
    // (the largest child window of the drawing window) and click points on it.
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        setAttribute(Qt::WA_NativeWindow);
    }
    // The view never has the focus, so it can see Space only by filtering the events of the whole
    // application.
    qApp->installEventFilter(this);
}

// A new scene drops the current pan and zoom. A null scene is allowed and shows the empty limits.
void DrawingView::setScene(std::shared_ptr<const ViewScene> scene) {
    scene_ = std::move(scene);
    zoomExtents();
}

void DrawingView::zoomExtents() {
    QRectF extents = scene_ ? scene_->extents() : QRectF();
    if (!extents.isValid() || (extents.width() <= 0.0 && extents.height() <= 0.0)) {
        extents = extents.isNull() || !std::isfinite(extents.x()) ? kEmptyLimits
                                                                  : extents.adjusted(-1.0, -1.0, 1.0, 1.0);
    }
    centre_ = extents.center();
    const double w = std::max(extents.width(), 1e-9);
    const double h = std::max(extents.height(), 1e-9);
    // A margin of a twentieth all round, so that lines on the extents stay in sight.
    scale_ = 0.95 * std::min(std::max(width(), 1) / w, std::max(height(), 1) / h);
    // A fit made before the widget has a size does not count, and resizeEvent repeats it. Once
    // fitted, a resize keeps centre and scale.
    fitted_ = width() > 0 && height() > 0;
    update();
}

void DrawingView::zoomAbout(QPointF pixel, double factor) {
    // Written as a negation so that NaN is turned away along with zero and negative factors.
    if (!(factor > 0.0) || !std::isfinite(factor)) {
        return;
    }
    const double scale = scale_ * factor;
    // Far enough for any drawing, and never so close that a unit outgrows the numbers.
    if (scale < 1e-12 || scale > 1e12) {
        return;
    }
    // The point under the pixel is read before and after the scale changes, and the centre takes
    // up the difference. With the centre at x 0 in a view 800 wide, pixel 600 is 200 at scale 1
    // and 100 at scale 2; moving the centre to 100 makes it 200 again.
    const QPointF fixed = toDrawing(pixel);
    scale_ = scale;
    const QPointF moved = toDrawing(pixel);
    centre_ += fixed - moved;
    update();
}

// Pixel rows grow downwards and the drawing's y upwards, hence the minus here and in toPixel. The
// two must change together.
QPointF DrawingView::toDrawing(QPointF pixel) const {
    return {centre_.x() + (pixel.x() - width() / 2.0) / scale_,
            centre_.y() - (pixel.y() - height() / 2.0) / scale_};
}

QPointF DrawingView::toPixel(QPointF drawing) const {
    return {width() / 2.0 + (drawing.x() - centre_.x()) * scale_,
            height() / 2.0 - (drawing.y() - centre_.y()) * scale_};
}

void DrawingView::setSnapping(bool on) {
    snapping_ = on;
    update();
}

QPointF DrawingView::pointAt(QPointF pixel, std::optional<Snap>* snapped) const {
    std::optional<Snap> snap;
    if (snapping_ && scene_) {
        // The reach is fixed in pixels and divided by the scale: 8 pixels at 2 pixels per unit are
        // 4 units.
        snap = scene_->snap(toDrawing(pixel), kSnapPixels / scale_);
    }
    if (snapped != nullptr) {
        *snapped = snap;
    }
    return snap ? snap->at : toDrawing(pixel);
}

void DrawingView::resizeEvent(QResizeEvent* /*event*/) {
    if (!fitted_) {
        zoomExtents();
    }
}

void DrawingView::mousePressEvent(QMouseEvent* event) {
    const QPointF pixel = event->position();
    // Tested before the point request, so that a Space drag during a prompt pans and gives no
    // point.
    if (event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && spaceHeld_)) {
        panFrom_ = pixel;
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && morvane::currentPointRequest() && onPoint) {
        event->accept();
        onPoint(pointText(pointAt(pixel)));
        return;
    }
    QWidget::mousePressEvent(event);
}

void DrawingView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pixel = event->position();
    if (panFrom_) {
        const QPointF delta = pixel - *panFrom_;
        // The centre moves against the drag: 10 pixels to the right at scale 2 move it 5 units
        // left. panFrom_ then follows the mouse, so each move adds only its own step, and onCursor
        // below already sees the new centre.
        centre_ -= QPointF(delta.x() / scale_, -delta.y() / scale_);
        panFrom_ = pixel;
    }
    mouse_ = pixel;
    if (onCursor) {
        onCursor(pointAt(pixel));
    }
    update();
}

void DrawingView::mouseReleaseEvent(QMouseEvent* event) {
    if (panFrom_ && (event->button() == Qt::MiddleButton || event->button() == Qt::LeftButton)) {
        panFrom_.reset();
        setCursor(Qt::CrossCursor);
        // Marks the held Space as spent, so that letting it go does not type a blank.
        spaceUsed_ = true;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void DrawingView::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 for one wheel notch. Each notch zooms by 1.25, and as the steps are an
    // exponent, one notch back undoes one forward.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0.0) {
        zoomAbout(event->position(), std::pow(1.25, steps));
    }
    event->accept();
}

void DrawingView::leaveEvent(QEvent* /*event*/) {
    mouse_.reset();
    if (onCursor) {
        onCursor(std::nullopt);
    }
    update();
}

bool DrawingView::eventFilter(QObject* watched, QEvent* event) {
    // Space held over the view pans with the left button. While the input line is empty a Space
    // is no text yet: it is kept back, and given to the line when it moved nothing.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && !replaying_) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The hover and focus tests matter only for the first press. Once Space is held, its
        // repeats and its release are taken wherever the cursor or the focus has gone, or
        // spaceHeld_ would stay set.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && isVisible() &&
            (spaceHeld_ ||
             (underMouse() && watched == QApplication::focusWidget() && focusIsEmptyLine(watched)))) {
            if (event->type() == QEvent::KeyPress) {
                if (!key->isAutoRepeat()) {
                    spaceHeld_ = true;
                    spaceUsed_ = false;
                    setCursor(Qt::OpenHandCursor);
                }
            } else if (!key->isAutoRepeat()) {
                spaceHeld_ = false;
                setCursor(panFrom_ ? Qt::ClosedHandCursor : Qt::CrossCursor);
                if (!spaceUsed_ && !panFrom_) {
                    // The replayed events pass through this same filter, and the flag lets them
                    // by; otherwise the press would be held back again.
                    replaying_ = true;
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                    QApplication::sendEvent(watched, &press);
                    QApplication::sendEvent(watched, &release);
                    replaying_ = false;
                }
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool DrawingView::focusIsEmptyLine(QObject* focus) {
    const auto* line = qobject_cast<QLineEdit*>(focus);
    return line != nullptr && line->text().isEmpty();
}

void DrawingView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(33, 40, 48));
    if (scene_) {
        // Qt applies the last call first: a point is moved by the centre, scaled with y turned
        // over, then shifted to the middle of the widget, which is what toPixel computes.
        QTransform toPixels;
        toPixels.translate(width() / 2.0, height() / 2.0);
        toPixels.scale(scale_, -scale_);
        toPixels.translate(-centre_.x(), -centre_.y());
        const QRectF visible =
            QRectF(toDrawing(QPointF(0, height())), toDrawing(QPointF(width(), 0))).normalized();
        scene_->paint(painter, toPixels, visible);
    }
    paintMarks(painter);
}

void DrawingView::paintMarks(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    // The axes at the origin, a short arrow each, so that an empty drawing still shows where it is.
    const QPointF origin = toPixel(QPointF(0, 0));
    painter.setPen(QPen(QColor(200, 80, 80), 1));
    painter.drawLine(origin, origin + QPointF(30, 0));
    painter.setPen(QPen(QColor(80, 200, 80), 1));
    painter.drawLine(origin, origin - QPointF(0, 30));
    if (!mouse_) {
        return;
    }
    std::optional<Snap> snap;
    // Goes through pointAt as a click does, so the band and the mark end exactly where a click
    // would land.
    const QPointF at = toPixel(pointAt(*mouse_, &snap));
    if (const auto base = requestBase()) {
        painter.setPen(QPen(QColor(255, 255, 255), 1));
        painter.drawLine(toPixel(*base), at);
    }
    if (snap) {
        painter.setPen(QPen(QColor(255, 200, 0), 2));
        painter.setBrush(Qt::NoBrush);
        const double r = 5.0;
        switch (snap->kind) {
            case Snap::Kind::End:
                painter.drawRect(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r));
                break;
            case Snap::Kind::Middle: {
                const QPointF triangle[] = {at + QPointF(0, -r), at + QPointF(r, r), at + QPointF(-r, r)};
                painter.drawPolygon(triangle, 3);
                break;
            }
            case Snap::Kind::Centre:
                painter.drawEllipse(at, r, r);
                break;
        }
    }
}

}  // namespace frontend::qt
