#include "pick_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStringList>

#include <cmath>

namespace frontend::qt {
namespace {

QString number(double value) {
    // Whole pixels are multiples of 1/20: twelve digits give them exactly, and never an exponent.
    return QString::number(value == 0.0 ? 0.0 : value, 'g', 12);
}

QString pointText(QPointF point) {
    return number(point.x()) + QLatin1Char(',') + number(point.y());
}

// "x,y" or "x,y,z" as the host reads a point; the pick only needs to know where it is.
std::optional<QPointF> pointOf(const QString& line) {
    const QStringList parts = line.split(QLatin1Char(','));
    if (parts.size() < 2 || parts.size() > 3) {
        return std::nullopt;
    }
    bool xOk = false;
    bool yOk = false;
    const QPointF point(parts[0].trimmed().toDouble(&xOk), parts[1].trimmed().toDouble(&yOk));
    if (!xOk || !yOk) {
        return std::nullopt;
    }
    return point;
}

}  // namespace

PickView::PickView() {
    setObjectName(QStringLiteral("pick-view"));
    setMouseTracking(true);
    // The input line keeps the keys: an angle can still be typed, and Esc still cancels.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::CrossCursor);
    setMinimumSize(240, 160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Click the base point, then the second point"));
}

QPointF PickView::toDrawing(QPointF pixel) const {
    const QPointF origin(width() / 2, height() / 2);
    return {(pixel.x() - origin.x()) / kPixelsPerUnit, (origin.y() - pixel.y()) / kPixelsPerUnit};
}

QPointF PickView::toPixel(QPointF drawing) const {
    const QPointF origin(width() / 2, height() / 2);
    return {origin.x() + drawing.x() * kPixelsPerUnit, origin.y() - drawing.y() * kPixelsPerUnit};
}

void PickView::start() {
    base_.reset();
    update();
}

void PickView::answered(const QString& line) {
    const auto point = pointOf(line);
    if (line == QStringLiteral("^C") || (point && base_)) {
        base_.reset();
    } else if (point) {
        base_ = point;
    }
    update();
}

void PickView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Whole pixels, so that a click on a grid line gives the whole number a person would type.
    const QPointF pixel(std::round(event->position().x()), std::round(event->position().y()));
    event->accept();
    if (onPoint) {
        onPoint(pointText(toDrawing(pixel)));
    }
}

void PickView::mouseMoveEvent(QMouseEvent* event) {
    mouse_ = toDrawing(QPointF(std::round(event->position().x()), std::round(event->position().y())));
    update();
}

void PickView::leaveEvent(QEvent* /*event*/) {
    mouse_.reset();
    update();
}

void PickView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Base));
    // A grid of whole units, and the axes through the origin.
    const QPointF lowLeft = toDrawing(QPointF(0, height()));
    const QPointF highRight = toDrawing(QPointF(width(), 0));
    painter.setPen(colours.color(QPalette::Midlight));
    for (double x = std::ceil(lowLeft.x()); x <= highRight.x(); x += 1.0) {
        painter.drawLine(QLineF(toPixel({x, lowLeft.y()}), toPixel({x, highRight.y()})));
    }
    for (double y = std::ceil(lowLeft.y()); y <= highRight.y(); y += 1.0) {
        painter.drawLine(QLineF(toPixel({lowLeft.x(), y}), toPixel({highRight.x(), y})));
    }
    painter.setPen(colours.color(QPalette::Dark));
    painter.drawLine(QLineF(toPixel({lowLeft.x(), 0}), toPixel({highRight.x(), 0})));
    painter.drawLine(QLineF(toPixel({0, lowLeft.y()}), toPixel({0, highRight.y()})));

    painter.setRenderHint(QPainter::Antialiasing);
    if (base_) {
        const QPointF at = toPixel(*base_);
        painter.setPen(QPen(colours.color(QPalette::Highlight), 2));
        painter.drawEllipse(at, 3, 3);
        if (mouse_) {
            painter.drawLine(QLineF(at, toPixel(*mouse_)));
        }
    }
    // What the next click gives, on a clear patch so that the grid does not cross the text.
    const QString text = (base_ ? QStringLiteral("Second point") : QStringLiteral("Base point")) +
                         (mouse_ ? QStringLiteral("  ") + pointText(*mouse_) : QString());
    const QRect where = fontMetrics().boundingRect(text).translated(6, 4 + fontMetrics().ascent());
    painter.fillRect(where.adjusted(-3, -1, 3, 1), colours.color(QPalette::Base));
    painter.setPen(colours.color(QPalette::Text));
    painter.drawText(where, Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace frontend::qt
