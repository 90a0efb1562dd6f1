// Picking a direction in the drawing view of the command window: the first click is the base
// point, a rubber band follows the mouse, the second click ends the pick; the host reads the
// clicks as the points a person would type.
#include "qt_session.h"

#include <QImage>
#include <QPlainTextEdit>

#include <gmock/gmock.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::Not;
using ::testing::StartsWith;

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
    // Opens Direction Control, chooses Other and presses Pick; `atPrompt` runs when the
    // command window asks for the angle.
    void startPick() {
        then([&] { click(kDirection); });
        then([&] { click(kOther); });
        then([&] {
            direction_ = dialog();
            beforePick_ = writes();
            EXPECT_FALSE(ui_->pickView()->isVisible());
            click(kPick);
        });
    }
    void clickAt(QPointF point) {
        QTest::mouseClick(ui_->pickView(), Qt::LeftButton, {}, ui_->pickPixel(point.x(), point.y()));
    }
    QString prompt() const {
        return ui_->commandWindow()->findChild<QLabel*>(QStringLiteral("prompt"))->text();
    }
    QString transcript() const {
        return ui_->commandWindow()->findChild<QPlainTextEdit*>(QStringLiteral("output"))->toPlainText();
    }
    // The colour halfway between two points of the drawing, as the view shows it.
    QRgb colourBetween(QPointF a, QPointF b) const {
        const QPoint middle = ui_->pickPixel((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
        return ui_->pickView()->grab().toImage().pixel(middle);
    }

    QWidget* direction_ = nullptr;
    std::size_t beforePick_ = 0;
};

TEST_P(QtPick, TwoPointsInTheViewSetTheBaseAngle) {
    const PickCase& c = GetParam();
    // Away from the grid lines, so that only the rubber band can colour the pixel between.
    const QPointF mouse = c.to + QPointF(0.35, 0.65);
    std::optional<QRgb> empty;
    startPick();
    then([&] {
        EXPECT_EQ(prompt(), QStringLiteral("Pick an angle or type a value: "));
        ASSERT_TRUE(ui_->pickView()->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), input());
        empty = colourBetween(c.from, mouse);
        if (c.typeFrom) {
            QTest::keyClicks(input(), QStringLiteral("%1,%2").arg(c.from.x()).arg(c.from.y()));
            QTest::keyClick(input(), Qt::Key_Return);
        } else {
            clickAt(c.from);
        }
    });
    then([&] {
        EXPECT_EQ(prompt(), QStringLiteral("Second point: "));
        EXPECT_EQ(QApplication::focusWidget(), input());  // a typed point or angle still goes there
        QTest::mouseMove(ui_->pickView(), ui_->pickPixel(mouse.x(), mouse.y()));
        EXPECT_NE(colourBetween(c.from, mouse), *empty) << "no rubber band from the base point";
        clickAt(c.to);
    });
    then([&] {
        EXPECT_TRUE(direction_->isVisible());
        EXPECT_FALSE(ui_->pickView()->isVisible());
        EXPECT_THAT(writesSince(beforePick_), Contains(StartsWith(c.angbase)));
        EXPECT_TRUE(
            transcript().contains(QStringLiteral("Second point: %1,%2\n").arg(c.to.x()).arg(c.to.y())))
            << transcript().toStdString();
        key(Qt::Key_Escape);
    });
    then([&] { key(Qt::Key_Escape); });
    command(QStringLiteral("UNITS"));
}

INSTANTIATE_TEST_SUITE_P(
    Directions, QtPick,
    ::testing::Values(PickCase{"West", {1, 0}, {0, 0}, false, "ANGBASE=3.1415926535897931"},
                      PickCase{"NorthEast", {-1, -1}, {2, 2}, false, "ANGBASE=0.78539816339744"},
                      PickCase{"TypedBaseNorth", {1, 0}, {1, 3}, true, "ANGBASE=1.5707963267948"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtPick, EscAfterTheBasePointCancelsThePick) {
    startPick();
    then([&] { clickAt({1, 0}); });
    then([&] {
        EXPECT_EQ(prompt(), QStringLiteral("Second point: "));
        QTest::keyClick(input(), Qt::Key_Escape);
    });
    then([&] {
        EXPECT_TRUE(direction_->isVisible());
        EXPECT_FALSE(ui_->pickView()->isVisible());
        EXPECT_THAT(writesSince(beforePick_), Each(Not(StartsWith("ANGBASE=3.14"))));
        // A new pick starts from no base point: one click only asks for the second.
        click(kPick);
    });
    then([&] { clickAt({0, 0}); });
    then([&] {
        EXPECT_EQ(prompt(), QStringLiteral("Second point: "));
        clickAt({0, 0});  // the same point: the host says so and starts over
    });
    then([&] {
        EXPECT_TRUE(transcript().contains(QStringLiteral("The second point must differ from the first.")));
        EXPECT_EQ(prompt(), QStringLiteral("Pick an angle or type a value: "));
        clickAt({0, 0});
    });
    then([&] { clickAt({0, -1}); });  // south
    then([&] {
        EXPECT_THAT(writesSince(beforePick_), Contains(StartsWith("ANGBASE=4.712388980384")));
        key(Qt::Key_Escape);
    });
    then([&] { key(Qt::Key_Escape); });
    command(QStringLiteral("UNITS"));
}

}  // namespace
