// The stories of a person at the Drawing Units and Direction Control dialogs, in real widgets.
#include "qt_session.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextBrowser>

#include <gmock/gmock.h>

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// Each test queues its steps with then() before command() types UNITS and runs it; the dialogs it
// opens take the steps, one whenever the interface waits. A key or click is therefore sent in one
// step and its effect checked in a later one. Results are read from the widgets and from the
// journal of variable writes. The last two tests call the reading functions directly instead. The
// sample below is what Decimal with four places and whole degrees gives.
const QString kDecimalSample = QStringLiteral("1.5000,2.0039,0.0000\n3.0000<45,0.0000");

TEST_F(QtSession, UnitsShowsTheSettingsArchitecturalChangesTheSampleF1HelpsAndEscRestores) {
    // Declared out here because the steps capture it by reference and run inside command(), long
    // after the line that queues them.
    std::size_t changed = 0;
    then([&] {
        ASSERT_EQ(dialogId(), kUnitsDialog);
        EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Drawing Units"));
        auto* units = control<QComboBox>(kLinearUnits);
        EXPECT_EQ(units->count(), 5);
        EXPECT_EQ(units->currentText(), QStringLiteral("Decimal"));
        EXPECT_EQ(control<QComboBox>(kLinearPrecision)->currentText(), QStringLiteral("0.0000"));
        EXPECT_EQ(control<QComboBox>(kInsertUnits)->currentText(), QStringLiteral("Millimeters"));
        EXPECT_EQ(labelText(kSample), kDecimalSample);
        EXPECT_TRUE(units->hasFocus());
        key(Qt::Key_Up);  // the row above Decimal
    });
    then([&] {
        // SetUp clears the journal, so counting from 0 covers the whole test: the arrow key caused
        // this one write and no other.
        EXPECT_THAT(writesSince(0), ElementsAre("LUNITS=4"));
        EXPECT_EQ(control<QComboBox>(kLinearUnits)->currentText(), QStringLiteral("Architectural"));
        // 1.5 becomes 0'-1 1/2" and 2.0039 rounds to 0'-2". Only the beginning is compared, so the
        // polar line of the sample is left open.
        EXPECT_TRUE(labelText(kSample).startsWith(QStringLiteral("0'-1 1/2\",0'-2\",0'-0\"")))
            << labelText(kSample).toStdString();
        // Marks the end of the journal, so that the last check sees what Esc writes and not the
        // LUNITS=4 from before.
        changed = writes();
        key(Qt::Key_F1);
    });
    then([&] {
        // The dialog's page, in a window of its own that the modal dialog does not block.
        QWidget* help = ui_->helpWindow();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        const auto* browser = help->findChild<QTextBrowser*>(QStringLiteral("help-browser"));
        ASSERT_NE(browser, nullptr);
        EXPECT_TRUE(browser->toPlainText().startsWith(QStringLiteral("Drawing Units")))
            << browser->toPlainText().toStdString();
        EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Insertion scale")));
        help->close();
        // key() sends to the widget with the focus. The dialog is made active again first, so that
        // Esc reaches it and not the help window just closed.
        dialog()->activateWindow();
        key(Qt::Key_Escape);
    });
    command(QStringLiteral("UNITS"));
    EXPECT_EQ(dialog(), nullptr);
    // Cancel writes back the whole set of saved values, also those that never changed; LUNITS=2
    // undoes the 4. The order is left free, but an extra or a lacking write fails.
    EXPECT_THAT(writesSince(changed), UnorderedElementsAre("ANGDIR=0", "AUNITS=0", "AUPREC=0", "INSUNITS=4",
                                                           "LUNITS=2", "LUPREC=4", "LIGHTINGUNITS=2"));
}

// The keyboard's list: F4 opens it, the row follows the arrows at once, Esc closes it on the
// row reached; the next Esc cancels the dialog, which writes the saved value back.
TEST_F(QtSession, F4OpensAListWhoseRowFollowsTheArrowsAndEscKeepsIt) {
    then([&] {
        // F4 goes to whatever has the focus, so the test stops here if the dialog did not open on
        // this list.
        ASSERT_TRUE(control<QComboBox>(kLinearUnits)->hasFocus());
        key(Qt::Key_F4);
    });
    then([&] {
        EXPECT_TRUE(control<QComboBox>(kLinearUnits)->view()->isVisible());
        key(Qt::Key_Down);
    });
    then([&] {
        // The value is written while the list is still open; closing it is not what commits the
        // row.
        EXPECT_THAT(writesSince(0), ElementsAre("LUNITS=3"));
        key(Qt::Key_Escape);
    });
    then([&] {
        auto* units = control<QComboBox>(kLinearUnits);
        EXPECT_FALSE(units->view()->isVisible());
        EXPECT_EQ(units->currentText(), QStringLiteral("Engineering"));
        // Still the one write: the first Esc closed the list without restoring the old value or
        // writing the new one again.
        EXPECT_THAT(writesSince(0), ElementsAre("LUNITS=3"));
        key(Qt::Key_Escape);
    });
    command(QStringLiteral("UNITS"));
    EXPECT_EQ(dialog(), nullptr);
    // Contains, not ElementsAre, because cancelling writes the other saved settings as well.
    EXPECT_THAT(writesSince(0), Contains("LUNITS=2"));
}

TEST_F(QtSession, DirectionWestOkSetsTheBaseAngle) {
    then([&] { click(kDirection); });
    then([&] {
        ASSERT_EQ(dialogId(), kDirectionDialog);
        EXPECT_TRUE(control<QRadioButton>(kEast)->isChecked());
        EXPECT_FALSE(control<QWidget>(kAngleEdit)->isEnabled());
        click(kWest);
    });
    then([&] {
        EXPECT_TRUE(control<QRadioButton>(kWest)->isChecked());
        EXPECT_FALSE(control<QRadioButton>(kEast)->isChecked());  // the model keeps the group
        // West is half a turn from East, and the variable holds radians: 180 degrees is 3.14159...
        EXPECT_THAT(writesSince(0), Contains("ANGBASE=3.1415926535897931"));
        key(Qt::Key_Up);  // the arrows move round the group and check
    });
    then([&] {
        EXPECT_TRUE(control<QRadioButton>(kNorth)->isChecked());
        EXPECT_FALSE(control<QRadioButton>(kWest)->isChecked());
        key(Qt::Key_Down);
    });
    then([&] {
        EXPECT_TRUE(control<QRadioButton>(kWest)->isChecked());
        click(IDOK);
    });
    then([&] {
        ASSERT_EQ(dialogId(), kUnitsDialog);
        click(IDOK);
    });
    command(QStringLiteral("UNITS"));
    EXPECT_EQ(dialog(), nullptr);
    // The last entry is what counts, since the detour through North may write an angle of its own.
    // After both OKs the base angle must still be that of West.
    EXPECT_EQ(writesSince(0).back(), "ANGBASE=3.1415926535897931");
}

TEST_F(QtSession, OtherPickStepsAsideForAnAngleTypedInTheCommandWindow) {
    // The pointer is kept to show that the very same dialog is hidden during the pick and visible
    // again after it.
    QWidget* direction = nullptr;
    std::size_t beforePick = 0;
    then([&] { click(kDirection); });
    then([&] { click(kOther); });
    then([&] {
        direction = dialog();
        EXPECT_TRUE(control<QWidget>(kAngleEdit)->isEnabled());
        // Taken just before Pick, so that an angle written when Other was chosen cannot satisfy
        // the check below.
        beforePick = writes();
        click(kPick);
    });
    then([&] {
        // Every dialog has stepped aside; the command window asks.
        EXPECT_FALSE(direction->isVisible());
        // Looks through the top-level windows by name, so that Drawing Units is covered too, not
        // just the innermost dialog.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(widget->isVisible() && widget->objectName().startsWith(QStringLiteral("dialog-")));
        }
        EXPECT_EQ(ui_->commandWindow()->findChild<QLabel*>(QStringLiteral("prompt"))->text(),
                  QStringLiteral("Pick an angle or type a value: "));
        QTest::keyClicks(input(), QStringLiteral("10"));
        QTest::keyClick(input(), Qt::Key_Return);
    });
    then([&] {
        EXPECT_TRUE(direction->isVisible());
        // 10 degrees is 10 * pi / 180 = 0.174532925... radians. The prefix leaves the last digits
        // open to rounding.
        EXPECT_THAT(writesSince(beforePick), Contains(StartsWith("ANGBASE=0.17453292519943")));
        key(Qt::Key_Escape);
    });
    then([&] { key(Qt::Key_Escape); });
    command(QStringLiteral("UNITS"));
}

// Typing in the angle edit reaches the module a keystroke at a time.
TEST_F(QtSession, TheAngleEditTakesOneKeystrokeAtATime) {
    then([&] { click(kDirection); });
    then([&] { click(kOther); });
    then([&] {
        auto* edit = control<QLineEdit>(kAngleEdit);
        edit->setFocus();
        // With the old text selected, the 4 replaces it; otherwise the digits would be added to
        // what stood there.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("45"));
    });
    // Both keys were sent in one step, but the interface waits once more between handling them.
    // This empty step uses up that wait; without it the check below would come too early.
    then([&] {});  // the second keystroke
    then([&] {
        EXPECT_EQ(control<QLineEdit>(kAngleEdit)->text(), QStringLiteral("45"));
        // 45 degrees is pi / 4 = 0.785398... radians. Contains allows for a write after the 4
        // alone.
        EXPECT_THAT(writesSince(0), Contains(StartsWith("ANGBASE=0.785398163397448")));
        click(IDOK);
    });
    then([&] { click(IDCANCEL); });
    command(QStringLiteral("UNITS"));
}

TEST_F(QtSession, UnitlessAsksWithTheTaskDialogAndKeepingChangesNothing) {
    then([&] { pick(kInsertUnits, QStringLiteral("Unitless")); });
    then([&] {
        QMessageBox* box = messageBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Insertion Units - Unitless"));
        std::vector<std::string> buttons;
        for (QAbstractButton* button : box->buttons()) {
            buttons.push_back(button->text().toStdString());
        }
        // The order of the buttons is left open, since QMessageBox arranges them by the platform's
        // style.
        EXPECT_THAT(buttons, UnorderedElementsAre("Set insertion units to Unitless",
                                                  "Keep the current insertion units"));
        answer(QStringLiteral("Keep the current insertion units"));
    });
    then([&] {
        EXPECT_EQ(control<QComboBox>(kInsertUnits)->currentText(), QStringLiteral("Millimeters"));
        // The question comes before any write: keeping the units puts the list back on Millimeters
        // and leaves the journal empty.
        EXPECT_THAT(writesSince(0), IsEmpty());
        pick(kInsertUnits, QStringLiteral("Unitless"));
    });
    then([&] { answer(QStringLiteral("Set insertion units to Unitless")); });
    then([&] {
        // With no insertion unit set, the lighting list is disabled.
        EXPECT_FALSE(control<QComboBox>(kLightingUnits)->isEnabled());
        EXPECT_THAT(writesSince(0), Contains("INSUNITS=0"));
        key(Qt::Key_Escape);
    });
    command(QStringLiteral("UNITS"));
}

TEST_F(QtSession, OkWithFeetAndInchesAsksFirst) {
    then([&] { key(Qt::Key_Up); });      // Architectural
    then([&] { key(Qt::Key_Return); });  // on a list, Enter presses the default button, OK
    then([&] {
        QMessageBox* box = messageBox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->text().startsWith(QStringLiteral("The length units are feet and inches")));
        answer(QStringLiteral("Cancel"));
    });
    then([&] {
        ASSERT_EQ(dialogId(), kUnitsDialog);  // still open
        click(IDOK);
    });
    then([&] { answer(QStringLiteral("OK")); });
    command(QStringLiteral("UNITS"));
    EXPECT_EQ(dialog(), nullptr);
    // LUNITS was written when the row was chosen. Neither the refused OK nor the accepted one adds
    // a write or takes it back.
    EXPECT_THAT(writesSince(0), ElementsAre("LUNITS=4"));
}

// The command window: history on Up and Down, Esc cancels, an empty Enter takes the default.
TEST_F(QtSession, TheCommandLineKeepsHistoryAndEscCancels) {
    auto typeLine = [this](const QString& text) {
        // The text is captured by value, because the step runs at a later readLine, when the
        // parameter is gone.
        then([this, text] {
            QTest::keyClicks(input(), text);
            QTest::keyClick(input(), Qt::Key_Return);
        });
    };
    typeLine(QStringLiteral("GETVAR LUNITS"));
    typeLine(QString());
    then([this] {
        QTest::keyClicks(input(), QStringLiteral("half"));
        QTest::keyClick(input(), Qt::Key_Up);
        // Up passes over the empty answer given in between, and Down then brings back the
        // unfinished text.
        EXPECT_EQ(input()->text(), QStringLiteral("GETVAR LUNITS"));
        QTest::keyClick(input(), Qt::Key_Down);
        EXPECT_EQ(input()->text(), QStringLiteral("half"));
        QTest::keyClick(input(), Qt::Key_Escape);
    });
    EXPECT_EQ(ui_->readLine(L"Command: "), L"GETVAR LUNITS");
    EXPECT_EQ(ui_->readLine(L"Next: "), L"");
    // Esc returns ^C and drops the typed text, so a caller can tell it from an empty Enter, which
    // returns an empty string.
    EXPECT_EQ(ui_->readLine(L"Command: "), L"^C");
    ui_->write(L"done\n");
    const QString transcript =
        ui_->commandWindow()->findChild<QPlainTextEdit*>(QStringLiteral("output"))->toPlainText();
    EXPECT_EQ(transcript, QStringLiteral("Command: GETVAR LUNITS\nNext: \nCommand: half *Cancel*\ndone\n"));
    ui_->endInput();
    // Ended input gives nullopt at once. No step is left, so a readLine that waited here would
    // fail the test.
    EXPECT_EQ(ui_->readLine(L"Command: "), std::nullopt);
}

// At the command prompt a Space ends a name that takes nothing after it, and Up walks the
// commands typed there, while a prompt's Up walks that prompt's answers.
TEST_F(QtSession, SpaceEndsACommandNameAndEachPromptHasItsOwnHistory) {
    // Tells readCommand which names a Space completes. UNITS is one; SETVAR is not, so its Space
    // stays in the line and LUPREC can follow.
    const auto endsName = [](std::wstring_view name) { return name == L"UNITS"; };
    then([this] { QTest::keyClicks(input(), QStringLiteral("UNITS ")); });
    then([this] {
        QTest::keyClicks(input(), QStringLiteral("SETVAR LUPREC"));
        QTest::keyClick(input(), Qt::Key_Return);
    });
    then([this] {
        QTest::keyClicks(input(), QStringLiteral("3"));
        QTest::keyClick(input(), Qt::Key_Return);
    });
    then([this] {
        QTest::keyClick(input(), Qt::Key_Up);
        // The 3 typed at the value prompt is not offered here, though it was entered last.
        EXPECT_EQ(input()->text(), QStringLiteral("SETVAR LUPREC"));
        QTest::keyClick(input(), Qt::Key_Up);
        EXPECT_EQ(input()->text(), QStringLiteral("UNITS"));
        QTest::keyClick(input(), Qt::Key_Escape);
    });
    then([this] {
        QTest::keyClick(input(), Qt::Key_Up);
        // This prompt reads <3> where the earlier one read <4>, yet its answer is found: the
        // history does not hang on the exact prompt text.
        EXPECT_EQ(input()->text(), QStringLiteral("3"));
        QTest::keyClick(input(), Qt::Key_Return);
    });
    // The five reads take the five steps in the order queued, one each, so a change to one list
    // needs the same change to the other.
    EXPECT_EQ(ui_->readCommand(L"Command: ", endsName), L"UNITS");
    EXPECT_EQ(ui_->readCommand(L"Command: ", endsName), L"SETVAR LUPREC");
    EXPECT_EQ(ui_->readLine(L"New value for LUPREC <4>: "), L"3");
    EXPECT_EQ(ui_->readCommand(L"Command: ", endsName), L"^C");
    EXPECT_EQ(ui_->readLine(L"New value for LUPREC <3>: "), L"3");
}

}  // namespace
