// The units module loaded as the host loads it, with the Qt interface installed and a test
// driving it: steps run one after another whenever the interface waits for the person, and each
// uses the widgets as a person would (Qt's test library sends the keys and clicks).
#pragma once

#include <morvane/drawing.h>
#include <morvane/help.h>
#include <morvane/host_state.h>
#include <morvane/loader.h>
#include <morvane/registry.h>
#include <qt/qt_ui.h>
#include <win32/format.h>
#include <win32/library.h>
#include <win32/ui.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Control and template ids of the module's dialogs.
enum : int {
    kUnitsDialog = 500,
    kLinearUnits = 1002,
    kLinearPrecision = 1004,
    kAngularUnits = 1007,
    kInsertUnits = 1012,
    kSample = 1014,
    kDirection = 1015,
    kLightingUnits = 1102,
    kDirectionDialog = 501,
    kEast = 1051,
    kNorth = 1052,
    kWest = 1053,
    kOther = 1055,
    kPick = 1061,
    kAngleEdit = 1063,
};

class QtSession : public ::testing::Test {
  protected:
    void SetUp() override {
        morvane::resetHostForTests();
        morvane::setHelpFolders({std::filesystem::path(MV_SOURCE_DIR) / "docs" / "help"});
        savedPath_ = win32::librarySearchPath();
        win32::setLibrarySearchPath({std::filesystem::path(MV_BIN_DIR)});
        const auto loaded = morvane::loadModule(std::filesystem::path(MV_BIN_DIR) / "units.mvx");
        ASSERT_TRUE(loaded.ok()) << win32::toUtf8(loaded.why());
        ui_ = std::make_unique<frontend::qt::QtUserInterface>();
        previous_ = win32::setUserInterface(ui_.get());
        ui_->setIdleHook([this] { nextStep(); });
        morvane::clearJournal();
    }
    void TearDown() override {
        win32::setUserInterface(previous_);
        ui_.reset();
        morvane::unloadAllModules();
        morvane::setHelpFolders({});
        win32::setLibrarySearchPath(savedPath_);
        morvane::resetHostForTests();
    }

    // Queues what the person does next; each step runs when the interface waits for input.
    void then(std::function<void()> step) { steps_.push_back(std::move(step)); }

    // Types a command at the command prompt and runs it as the host's command line does.
    // The steps queued before go to the dialogs that it opens.
    void command(const QString& name) {
        steps_.push_front([this, name] {
            QTest::keyClicks(input(), name);
            QTest::keyClick(input(), Qt::Key_Return);
        });
        const auto line = ui_->readLine(L"Command: ");
        ASSERT_TRUE(line.has_value());
        const auto found = morvane::findCommand(*line);
        ASSERT_TRUE(found.has_value()) << win32::toUtf8(*line);
        morvane::CommandRunningScope running;
        found->function();
        EXPECT_TRUE(steps_.empty()) << steps_.size() << " steps were not taken";
    }

    QLineEdit* input() const { return ui_->commandWindow()->findChild<QLineEdit*>(QStringLiteral("input")); }
    QWidget* dialog() const { return ui_->innermostDialog(); }
    int dialogId() const {
        const QWidget* d = dialog();
        return d == nullptr ? 0 : d->objectName().mid(7).toInt();
    }
    template <typename W = QWidget>
    W* control(int id) const {
        W* widget =
            dialog() != nullptr ? dialog()->findChild<W*>(QStringLiteral("control-%1").arg(id)) : nullptr;
        EXPECT_NE(widget, nullptr) << "control " << id << " of dialog " << dialogId();
        return widget;
    }
    void click(int id) const {
        if (auto* widget = control(id)) {
            QTest::mouseClick(widget, Qt::LeftButton);
        }
    }
    // A key to the widget that has the focus.
    void key(Qt::Key key) const {
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr && dialog() != nullptr) {
            target = dialog()->focusWidget() != nullptr ? dialog()->focusWidget() : dialog();
        }
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key);
    }
    // The mouse moved over a widget, with no button down (QTest moves the cursor only, which
    // the offscreen platform does not turn into an event).
    static void hover(QWidget* widget, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    // Opens a combo box's list and clicks the row with that text, as a person picks a row.
    void pick(int id, const QString& text) const {
        auto* combo = control<QComboBox>(id);
        ASSERT_NE(combo, nullptr);
        const int row = combo->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 0)).center());
    }
    void pickLast(int id) const {
        auto* combo = control<QComboBox>(id);
        ASSERT_NE(combo, nullptr);
        pick(id, combo->itemText(combo->count() - 1));
    }
    // The message box or task dialog that is up, or null.
    static QMessageBox* messageBox() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
                return box;
            }
        }
        return nullptr;
    }
    static void answer(const QString& buttonText) {
        QMessageBox* box = messageBox();
        ASSERT_NE(box, nullptr) << "no message box for " << buttonText.toStdString();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == buttonText) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no button " << buttonText.toStdString();
    }
    QString labelText(int id) const {
        auto* label = control<QLabel>(id);
        return label != nullptr ? label->text() : QString();
    }

    static std::vector<std::string> writesSince(std::size_t from) {
        std::vector<std::string> out;
        const auto& entries = morvane::journal();
        for (std::size_t i = from; i < entries.size(); ++i) {
            out.push_back(win32::toUtf8(entries[i].name + L"=" + entries[i].value));
        }
        return out;
    }
    static std::size_t writes() { return morvane::journal().size(); }

    std::unique_ptr<frontend::qt::QtUserInterface> ui_;

  private:
    void nextStep() {
        if (steps_.empty()) {
            // Nothing more to do: end the input, so that every dialog is cancelled and nothing hangs.
            ADD_FAILURE() << "the interface waits, but the test has no step left";
            ui_->endInput();
            return;
        }
        auto step = std::move(steps_.front());
        steps_.pop_front();
        step();
    }

    std::deque<std::function<void()>> steps_;
    win32::UserInterface* previous_ = nullptr;
    std::vector<std::filesystem::path> savedPath_;
};
