// Picking in the drawing view: a prompt that asks for a point takes a click, snapped to the end
// points and midpoints of the geometry; a band follows the mouse from the base point; the host
// reads the clicks as the points a person would type. The dialogs that stepped aside come back as
// they were.
#include "qt_session.h"

#include <qt/view_scene.h>

#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>

#include <gmock/gmock.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>

namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::Not;
using ::testing::StartsWith;

// A few lines, drawn in white, that snap at their ends and middles.
class Lines : public frontend::qt::ViewScene {
  public:
    explicit Lines(std::vector<QLineF> lines) : lines_(std::move(lines)) {}
    QRectF extents() const override {
        QRectF box;
        for (const QLineF& line : lines_) {
            box |= QRectF(line.p1(), line.p2()).normalized();
        }
        return box;
    }
    void paint(QPainter& painter, const QTransform& toPixels, const QRectF& /*visible*/) const override {
        painter.setPen(QPen(Qt::white, 0));
        for (const QLineF& line : lines_) {
            painter.drawLine(toPixels.map(line));
        }
    }
    std::optional<frontend::qt::Snap> snap(QPointF at, double radius) const override {
        std::optional<frontend::qt::Snap> best;
        double nearest = radius;
        auto consider = [&](QPointF p, frontend::qt::Snap::Kind kind) {
            if (const double d = QLineF(at, p).length(); d <= nearest) {
                nearest = d;
                best = frontend::qt::Snap{p, kind};
            }
        };
        for (const QLineF& line : lines_) {
            consider(line.p1(), frontend::qt::Snap::Kind::End);
            consider(line.p2(), frontend::qt::Snap::Kind::End);
            consider(line.center(), frontend::qt::Snap::Kind::Middle);
        }
        return best;
    }

  private:
    std::vector<QLineF> lines_;
};

struct PickCase {
    const char* name;
    QPointF from;
    QPointF to;
    bool typeFrom;  // the base point typed in the command line, the second one clicked
    const char* angbase;
};

void PrintTo(const PickCase& c, std::ostream* out) {
    *out << c.name;
}

class QtPick : public QtSession, public ::testing::WithParamInterface<PickCase> {
  protected:
    void SetUp() override {
        QtSession::SetUp();
        // The known line runs from (1,1) to (4,5); another from (9,2) to (5,2) points west.
        ui_->setScene(std::make_shared<Lines>(std::vector<QLineF>{{1, 1, 4, 5}, {9, 2, 5, 2}}));
    }
    // Opens Direction Control, chooses Other and presses Pick.
    void startPick() {
        then([&] { click(kDirection); });
        then([&] { click(kOther); });
        then([&] {
            direction_ = dialog();
            units_ = ui_->commandWindow()->findChild<QWidget*>(QStringLiteral("dialog-500"));
            directionAt_ = direction_->pos();
            beforePick_ = writes();
            control(kPick)->setFocus();  // as a click or Tab gives it
            click(kPick);
        });
    }
    // A click a few pixels off the point, where only a snap gives the point itself.
    void clickNear(QPointF point) {
        QTest::mouseClick(ui_->drawingView(), Qt::LeftButton, {},
                          ui_->viewPixel(point.x(), point.y()) + QPoint(3, -2));
    }
    QString prompt() const {
        return ui_->commandWindow()->findChild<QLabel*>(QStringLiteral("prompt"))->text();
    }
    QString transcript() const {
        return ui_->commandWindow()->findChild<QPlainTextEdit*>(QStringLiteral("output"))->toPlainText();
    }
    QString status(const char* name) const {
        return ui_->commandWindow()->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    QImage picture() const { return ui_->drawingView()->grab().toImage(); }
    // Whether the view changed around the point halfway between two points of the drawing.
    bool changedBetween(const QImage& before, QPointF a, QPointF b) const {
        const QImage after = picture();
        const QPoint middle = ui_->viewPixel((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
        for (int dx = -2; dx <= 2; ++dx) {
            for (int dy = -2; dy <= 2; ++dy) {
                const QPoint at = middle + QPoint(dx, dy);
                if (after.valid(at) && after.pixel(at) != before.pixel(at)) {
                    return true;
                }
            }
        }
        return false;
    }

    QWidget* direction_ = nullptr;
    QWidget* units_ = nullptr;
    QPoint directionAt_;
    std::size_t beforePick_ = 0;
};

// Two points in the drawing set the base angle, and the dialogs come back as they were.
TEST_P(QtPick, TwoPointsSetTheBaseAngle) {
    const PickCase& c = GetParam();
    // Off the geometry, so that only the band can colour the pixel between.
    const QPointF mouse(c.to.x() + 0.3, c.to.y() - 0.4);
    QImage empty;
    startPick();
    then([&] {
        EXPECT_EQ(prompt(), QStringLiteral("Pick an angle or type a value: "));
        EXPECT_FALSE(direction_->isVisible());
        EXPECT_FALSE(units_->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), input());
        empty = picture();
        if (c.typeFrom) {
            QTest::keyClicks(input(), frontend::qt::pointText(c.from));
            QTest::keyClick(input(), Qt::Key_Return);
        } else {
            clickNear(c.from);
        }
    });
    then([&] {
        EXPECT_EQ(prompt(), QStringLiteral("Second point: "));
        EXPECT_EQ(QApplication::focusWidget(), input());  // a typed point or angle still goes there
        hover(ui_->drawingView(), ui_->viewPixel(mouse.x(), mouse.y()));
        EXPECT_TRUE(changedBetween(empty, c.from, mouse)) << "no band from the base point";
        EXPECT_THAT(status("measure").toStdString(), StartsWith("Distance "));
        clickNear(c.to);
    });
    then([&] {
        EXPECT_TRUE(direction_->isVisible());
        EXPECT_TRUE(units_->isVisible());
        EXPECT_EQ(direction_->pos(), directionAt_);
        EXPECT_EQ(QApplication::activeModalWidget(), direction_);
        EXPECT_EQ(direction_->focusWidget(), control(kPick)) << "the focus where it was";
        EXPECT_THAT(writesSince(beforePick_), Contains(StartsWith(c.angbase)));
        EXPECT_TRUE(transcript().contains(QStringLiteral("Second point: ") + frontend::qt::pointText(c.to)))
            << transcript().toStdString();
        EXPECT_TRUE(status("measure").isEmpty());
        key(Qt::Key_Escape);  // Direction Control, then Drawing Units: both still answer
    });
    then([&] {
        EXPECT_EQ(dialogId(), kUnitsDialog);
        key(Qt::Key_Escape);
    });
    command(QStringLiteral("UNITS"));
    EXPECT_EQ(dialog(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, QtPick,
    ::testing::Values(PickCase{"AlongTheLine", {1, 1}, {4, 5}, false, "ANGBASE=0.92729521800161"},
                      PickCase{"BackAlongTheLine", {4, 5}, {1, 1}, false, "ANGBASE=4.06888787159140"},
                      PickCase{"WestOnTheOther", {9, 2}, {5, 2}, false, "ANGBASE=3.1415926535897931"},
                      PickCase{"TypedBaseClickedMiddle", {1, 1}, {7, 2}, true, "ANGBASE=0.16514867741462"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtPick, EscAfterTheBasePointCancelsThePickAndSnappingCanBeTurnedOff) {
    startPick();
    then([&] { clickNear({1, 1}); });
    then([&] {
        EXPECT_EQ(prompt(), QStringLiteral("Second point: "));
        QTest::keyClick(input(), Qt::Key_Escape);
    });
    then([&] {
        EXPECT_TRUE(direction_->isVisible());
        EXPECT_EQ(*morvane::getVariableText(L"ANGBASE"), L"0");
        click(kPick);
    });
    then([&] {
        // The same point twice: the host says so and starts over.
        clickNear({1, 1});
    });
    then([&] { clickNear({1, 1}); });
    then([&] {
        EXPECT_TRUE(transcript().contains(QStringLiteral("The second point must differ from the first.")));
        EXPECT_EQ(prompt(), QStringLiteral("Pick an angle or type a value: "));
        // F3 turns snapping off: the click gives the point under the mouse, not the end point.
        QTest::keyClick(input(), Qt::Key_F3);
        EXPECT_FALSE(ui_->commandWindow()->findChild<QToolButton*>(QStringLiteral("snap"))->isChecked());
        clickNear({1, 1});
    });
    then([&] {
        EXPECT_FALSE(transcript().endsWith(QStringLiteral("type a value: 1,1\n")))
            << transcript().toStdString();
        QTest::keyClick(input(), Qt::Key_F3);
        clickNear({4, 5});
    });
    then([&] {
        EXPECT_THAT(writesSince(beforePick_), Contains(StartsWith("ANGBASE=")));
        key(Qt::Key_Escape);
    });
    then([&] { key(Qt::Key_Escape); });
    command(QStringLiteral("UNITS"));
}

// The status bar shows the cursor in the drawing's units and follows each change of them at once,
// also those that the Drawing Units dialog writes while it is open.
TEST_F(QtPick, TheStatusBarShowsTheCursorInTheDrawingsUnits) {
    ui_->setScene(std::make_shared<Lines>(std::vector<QLineF>{{0, 0, 15.5, 0}}));
    hover(ui_->drawingView(), ui_->viewPixel(15.5, 0) + QPoint(2, 2));  // snapped to the end
    EXPECT_EQ(status("coordinates"), QStringLiteral("15.5000, 0.0000"));
    then([&] { pick(kLinearUnits, QStringLiteral("Architectural")); });
    then([&] {
        EXPECT_EQ(status("coordinates"), QStringLiteral("1'-3 1/2\", 0'-0\""));
        pick(kLinearPrecision, QStringLiteral("0'-0\""));
    });
    then([&] {
        EXPECT_EQ(status("coordinates"), QStringLiteral("1'-4\", 0'-0\""));
        key(Qt::Key_Escape);
    });
    command(QStringLiteral("UNITS"));
    EXPECT_EQ(status("coordinates"), QStringLiteral("15.5000, 0.0000"));  // Cancel put Decimal back
}

}  // namespace
