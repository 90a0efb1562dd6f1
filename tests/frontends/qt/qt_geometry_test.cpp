// The dialogs as laid out from their templates in the default font: nothing overlaps that the
// template does not nest, every text fits its control, and Tab follows the template.
#include "qt_session.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <gmock/gmock.h>

#include <string>

namespace {

enum : int { kAngularPrecision = 1009 };

std::string nameOf(const QWidget* widget) {
    return widget->objectName().toStdString();
}

std::vector<QWidget*> controlsOf(QWidget* dialog) {
    std::vector<QWidget*> out;
    for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->objectName().startsWith(QStringLiteral("control-")) && !child->isHidden()) {
            out.push_back(child);
        }
    }
    return out;
}

void expectNoOverlap(QWidget* dialog) {
    const auto controls = controlsOf(dialog);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(dialog->rect().contains(controls[i]->geometry())) << nameOf(controls[i]);
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const QRect a = controls[i]->geometry();
            const QRect b = controls[j]->geometry();
            if (!a.intersects(b)) {
                continue;
            }
            const bool nested = (qobject_cast<QGroupBox*>(controls[i]) != nullptr && a.contains(b)) ||
                                (qobject_cast<QGroupBox*>(controls[j]) != nullptr && b.contains(a));
            EXPECT_TRUE(nested) << nameOf(controls[i]) << " overlaps " << nameOf(controls[j]);
        }
    }
}

// The room a control's text needs beside its own decoration.
void expectTextsFit(QWidget* dialog) {
    for (QWidget* control : controlsOf(dialog)) {
        const QFontMetrics metrics(control->font());
        const QRect room = control->rect();
        if (auto* label = qobject_cast<QLabel*>(control)) {
            const QRect needed = metrics.boundingRect(room, Qt::TextWordWrap | Qt::AlignLeft, label->text());
            EXPECT_TRUE(room.contains(needed))
                << nameOf(label) << " \"" << label->text().toStdString() << "\"";
        } else if (qobject_cast<QCheckBox*>(control) != nullptr ||
                   qobject_cast<QRadioButton*>(control) != nullptr) {
            EXPECT_LE(control->sizeHint().width(), room.width()) << nameOf(control);
            EXPECT_LE(metrics.height(), room.height()) << nameOf(control);
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            EXPECT_LE(metrics.horizontalAdvance(button->text()) + 8, room.width()) << nameOf(control);
            EXPECT_LE(metrics.height() + 4, room.height()) << nameOf(control);
        } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
            EXPECT_LE(metrics.horizontalAdvance(box->title()) + 16, room.width()) << nameOf(control);
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            for (int row = 0; row < combo->count(); ++row) {
                // The arrow takes about a line's height at the right.
                EXPECT_LE(metrics.horizontalAdvance(combo->itemText(row)) + metrics.height() + 8,
                          room.width())
                    << nameOf(control) << " \"" << combo->itemText(row).toStdString() << "\"";
            }
        }
    }
}

// Tab from the first stop visits the stops in template order and comes back round.
// The control that has the focus in the innermost dialog, by its id.
int focusedId(QWidget* dialog) {
    const QWidget* focus = dialog != nullptr ? dialog->focusWidget() : nullptr;
    return focus != nullptr && focus->objectName().startsWith(QStringLiteral("control-"))
               ? focus->objectName().mid(8).toInt()
               : 0;
}

TEST_F(QtSession, DialogsKeepTheirTemplateGeometryTextsAndTabOrder) {
    // Tab goes round the template's tab stops, a radio group entered at its checked button.
    std::vector<int> visited;
    auto tabRound = [&](std::size_t stops) {
        for (std::size_t i = 0; i < stops; ++i) {
            then([&] {
                visited.push_back(focusedId(dialog()));
                key(Qt::Key_Tab);
            });
        }
    };
    then([&] {
        expectNoOverlap(dialog());
        expectTextsFit(dialog());
    });
    tabRound(12);
    then([&] {
        EXPECT_THAT(visited, ::testing::ElementsAre(kLinearUnits, kLinearPrecision, kAngularUnits, 1009, 1010,
                                                    kInsertUnits, kLightingUnits, IDOK, IDCANCEL, kDirection,
                                                    ID_HELP, kLinearUnits));
        visited.clear();
        // The longest samples: surveyor's angles and architectural lengths at their finest.
        pick(kAngularUnits, QStringLiteral("Surveyor's Units"));
    });
    then([&] { pickLast(kAngularPrecision); });
    then([&] { pick(kLinearUnits, QStringLiteral("Architectural")); });
    then([&] { pickLast(kLinearPrecision); });
    then([&] {
        expectTextsFit(dialog());
        click(kDirection);
    });
    then([&] {
        ASSERT_EQ(dialogId(), kDirectionDialog);
        expectNoOverlap(dialog());
        expectTextsFit(dialog());
        click(kOther);  // the angle edit and Pick take the focus only now
    });
    tabRound(6);
    then([&] {
        // The radio group is one stop, at its checked button; arrows move within it.
        EXPECT_THAT(visited, ::testing::ElementsAre(kOther, kAngleEdit, kPick, IDOK, IDCANCEL, kOther));
        key(Qt::Key_Escape);
    });
    then([&] { key(Qt::Key_Escape); });
    command(QStringLiteral("UNITS"));
}

}  // namespace
