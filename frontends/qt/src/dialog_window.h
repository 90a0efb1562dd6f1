// One modal dialog as a Qt window: the controls at their template rectangles, kept in step with
// the window model. Widgets never call the model themselves: what a person does is handed to the
// interface as an action, which the modal loop performs as its next user action.
#pragma once

#include <win32/dialog_template.h>
#include <win32/window_changes.h>
#include <win32/windows.h>

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QRect>

#include <functional>
#include <utility>
#include <vector>

namespace frontend::qt {

// Dialog units to pixels for one font: four horizontal units are its average character width,
// eight vertical units its height.
struct DialogUnits {
    int baseX = 0;
    int baseY = 0;
    QRect toPixels(int x, int y, int cx, int cy) const;
};
// The units that give a dialog the size Windows gives it at 96 dpi, and the font whose text fits.
DialogUnits templateUnits(const win32::DialogTemplate& dialogTemplate);
QFont dialogFont(const win32::DialogTemplate& dialogTemplate);
// The units by Windows' rule for a font.
DialogUnits dialogUnits(const QFont& font);

// Esc, as the dialog manager takes it (also the close box's answer).
void pressEscape(HWND dialog);

class DialogWindow : public QDialog {
  public:
    using Enqueue = std::function<void(std::function<void()>)>;

    DialogWindow(HWND dialog, QWidget* parent, Enqueue enqueue);

    HWND handle() const { return dialog_; }
    // The template id (0 when unknown).
    int templateId() const;
    QWidget* widgetFor(HWND control) const;
    const std::vector<std::pair<HWND, QWidget*>>& controls() const { return controls_; }

    // The control that had the focus when the model last hid the dialog.
    QWidget* focusBeforeHiding() const { return focusBeforeHiding_; }

    // Shows one change of the model on its widget, raising no signal.
    void apply(HWND window, win32::ControlChange change);
    void applyAll();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    QWidget* makeControl(HWND control, const win32::DialogItemTemplate& item, const DialogUnits& units);
    void connectControl(HWND control, QWidget* widget);
    // Hands a key to the dialog manager; false when the key is Qt's to handle (an edit's typing,
    // a key with no name there).
    bool routeKey(QObject* target, const QKeyEvent& event);
    HWND controlOf(QObject* widget) const;

    HWND dialog_;
    Enqueue enqueue_;
    std::vector<std::pair<HWND, QWidget*>> controls_;
    QPointer<QWidget> focusBeforeHiding_;
    bool applyingFocus_ = false;  // the focus being shown from the model
};

}  // namespace frontend::qt
