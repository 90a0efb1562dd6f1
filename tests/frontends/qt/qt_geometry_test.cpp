// The dialogs as laid out from their templates in the default font: nothing overlaps that the
// template does not nest, every text fits its control, and Tab follows the template.
#include "qt_session.h"

#include "support/templates.h"

#include <win32/dialog_template.h>
#include <win32/window.h>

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

// Windows' size at 96 dpi; controls of a group box below the line its title sits on; the angle
// edit framed; a close box but no minimise or maximise box.
void expectWindowsGeometry(QWidget* dialog, QSize size) {
    EXPECT_EQ(dialog->size(), size);
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    const auto controls = controlsOf(dialog);
    for (QWidget* box : controls) {
        if (qobject_cast<QGroupBox*>(box) == nullptr) {
            continue;
        }
        const int line = box->y() + QFontMetrics(box->font()).height() / 2;
        for (QWidget* inner : controls) {
            if (inner != box && box->geometry().contains(inner->geometry())) {
                EXPECT_GT(inner->y(), line + 1) << nameOf(inner) << " on the title line of " << nameOf(box);
            }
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
        expectWindowsGeometry(dialog(), {456, 257});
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
        expectWindowsGeometry(dialog(), {246, 215});
        EXPECT_TRUE(control<QLineEdit>(kAngleEdit)->hasFrame());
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

namespace {

// A label's '&' marks its letter, underlined once the label has its buddy: the control after it
// that takes the focus. A label with SS_NOPREFIX has a plain '&'.
TEST_F(QtSession, ALabelsMnemonicIsUnderlinedWithTheNextControlAsItsBuddy) {
    win32::DialogTemplate t = testsupport::dialogTemplate(
        L"Mnemonics",
        {testsupport::control(L"Static", 12, WS_CHILD | WS_VISIBLE | 0x80, L"Fish & chips", {4, 20, 80, 8}),
         testsupport::control(L"Static", 10, WS_CHILD | WS_VISIBLE, L"T&ype:", {4, 4, 40, 8}),
         testsupport::control(L"ComboBox", 11, WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_TABSTOP, L"",
                              {48, 4, 80, 60})});
    t.cx = 140;
    t.cy = 40;
    const HWND handle = win32::createDialog(t, nullptr);
    ASSERT_NE(handle, nullptr);
    ui_->dialogOpened(handle);
    auto* label = QtSession::control<QLabel>(10);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("T&ype:"));
    EXPECT_EQ(label->buddy(), QtSession::control<QWidget>(11));
    EXPECT_EQ(QtSession::control<QLabel>(12)->buddy(), nullptr) << "SS_NOPREFIX shows its '&' as it is";
    ui_->dialogClosed(handle);
    DestroyWindow(handle);
}

}  // namespace
