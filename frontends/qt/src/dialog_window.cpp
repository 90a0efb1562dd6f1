#include "dialog_window.h"

#include <win32/dialog_manager.h>
#include <win32/dialog_queries.h>
#include <win32/dialog_template.h>
#include <win32/window.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QAbstractItemView>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QFocusEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace frontend::qt {
namespace {

// The closed part of a drop-down list, and the height of one-line edits: the template's height
// of a combo box is that of its open list.
constexpr int kComboFieldPixels = 21;

int mulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

QString toQt(const std::wstring& text) {
    return QString::fromStdWString(text);
}

// A static's line breaks are "\r\n" in the model; Qt wants "\n".
QString staticText(const std::wstring& text) {
    QString out = toQt(text);
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

bool isCheckType(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

bool isRadioType(DWORD type) {
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

void setRows(QComboBox& combo, HWND control) {
    combo.clear();
    const auto count = static_cast<int>(SendMessageW(control, CB_GETCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        combo.addItem(toQt(win32::comboRowText(control, row)));
    }
}

// A group box as Windows draws one: the title on the frame's top line, which runs half a text
// line below the box's top, an etched frame, nothing filled.
class EtchedGroupBox : public QGroupBox {
  public:
    EtchedGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const int top = metrics.height() / 2;
        const QRect frame = rect().adjusted(0, top, -1, -1);
        const QColor dark = palette().color(QPalette::Dark);
        const QColor light = palette().color(QPalette::Light);
        painter.setPen(dark);
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.setPen(light);
        painter.drawRect(frame.adjusted(1, 1, 0, 0));
        const QString text = title();
        if (text.isEmpty()) {
            return;
        }
        const int left = metrics.averageCharWidth() + 2;
        QRect room(left, 0, metrics.horizontalAdvance(text, Qt::TextShowMnemonic) + 4, metrics.height());
        painter.fillRect(room, palette().color(QPalette::Window));
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        style()->drawItemText(&painter, room.adjusted(2, 0, 0, 0),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, palette(), isEnabled(),
                              text);
    }
};

// Rows of an open list at the height the dialog's units give a text line.
class RowHeight : public QStyledItemDelegate {
  public:
    RowHeight(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

  private:
    int height_;
};

// Qt's key as the dialog manager names it; nullopt for a key it has no name for.
std::optional<win32::DialogKey> dialogKeyOf(const QKeyEvent& event) {
    using win32::DialogKey;
    static constexpr std::pair<int, DialogKey::Code> kCodes[] = {
        {Qt::Key_Tab, DialogKey::Tab},
        {Qt::Key_Backtab, DialogKey::Tab},
        {Qt::Key_Return, DialogKey::Enter},
        {Qt::Key_Enter, DialogKey::Enter},
        {Qt::Key_Escape, DialogKey::Escape},
        {Qt::Key_Up, DialogKey::Up},
        {Qt::Key_Down, DialogKey::Down},
        {Qt::Key_Left, DialogKey::Left},
        {Qt::Key_Right, DialogKey::Right},
        {Qt::Key_Home, DialogKey::Home},
        {Qt::Key_End, DialogKey::End},
        {Qt::Key_PageUp, DialogKey::PageUp},
        {Qt::Key_PageDown, DialogKey::PageDown},
        {Qt::Key_Backspace, DialogKey::Backspace},
        {Qt::Key_Delete, DialogKey::Delete},
        {Qt::Key_F1, DialogKey::F1},
        {Qt::Key_F4, DialogKey::F4},
    };
    DialogKey key;
    key.alt = (event.modifiers() & Qt::AltModifier) != 0;
    key.shift = (event.modifiers() & Qt::ShiftModifier) != 0 || event.key() == Qt::Key_Backtab;
    for (const auto& [qtKey, code] : kCodes) {
        if (qtKey == event.key()) {
            key.code = code;
            return key;
        }
    }
    if ((event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0) {
        return std::nullopt;
    }
    // Alt and a letter: the letter of the key, whatever Alt makes of its text.
    QString text = event.text();
    if (key.alt && event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) {
        text = QString(QChar(static_cast<char16_t>(u'a' + (event.key() - Qt::Key_A))));
    }
    if (text.size() != 1 || !text.front().isPrint()) {
        return std::nullopt;
    }
    key.code = DialogKey::Character;
    key.ch = static_cast<wchar_t>(text.front().unicode());
    return key;
}

// A drop-down list whose list, opened or closed by Qt (a click on it or outside it), opens and
// closes in the model too. `chosen`: a row was clicked, which ends the list with that row.
class ListBox : public QComboBox {
  public:
    ListBox(QWidget* parent, std::function<void()> opened, std::function<void()> closed)
        : QComboBox(parent), opened_(std::move(opened)), closed_(std::move(closed)) {}
    void showPopup() override {
        QComboBox::showPopup();
        opened_();
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        closed_();
    }
    void setClosed(std::function<void()> closed) { closed_ = std::move(closed); }

    bool chosen = false;

  private:
    std::function<void()> opened_;
    std::function<void()> closed_;
};

}  // namespace

QRect DialogUnits::toPixels(int x, int y, int cx, int cy) const {
    // The corners are mapped, as a dialog rectangle is, so that a control flush with its frame's
    // edge stays flush after rounding.
    const int left = mulDiv(x, baseX, 4);
    const int top = mulDiv(y, baseY, 8);
    return {left, top, mulDiv(x + cx, baseX, 4) - left, mulDiv(y + cy, baseY, 8) - top};
}

namespace {

int templatePoints(const win32::DialogTemplate& dialogTemplate) {
    return dialogTemplate.pointSize > 0 ? dialogTemplate.pointSize : 8;
}

// The average character width by Windows' rule: the 52 letters' width / 26, plus one, halved.
int averageWidth(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return (letters / 26 + 1) / 2;
}

}  // namespace

DialogUnits templateUnits(const win32::DialogTemplate& dialogTemplate) {
    // Windows' dialog font at 8 points and 96 dpi gives 6 by 13 pixels; other sizes in proportion.
    const int points = templatePoints(dialogTemplate);
    return {mulDiv(6, points, 8), mulDiv(13, points, 8)};
}

QFont dialogFont(const win32::DialogTemplate& dialogTemplate) {
    // The template names a Windows face; the application's sans face stands in for it, at the
    // largest size whose average width is no more than the Windows face's, so that texts fit the
    // controls that a dialog of Windows' size gives them.
    QFont font = QApplication::font();
    const int points = templatePoints(dialogTemplate);
    font.setBold(dialogTemplate.weight >= 600);
    font.setItalic(dialogTemplate.italic != 0);
    const int wanted = templateUnits(dialogTemplate).baseX;
    for (int pixels = mulDiv(points, 96, 72); pixels > 4; --pixels) {
        font.setPixelSize(pixels);
        if (averageWidth(font) <= wanted) {
            break;
        }
    }
    return font;
}

DialogUnits dialogUnits(const QFont& font) {
    return {averageWidth(font), QFontMetrics(font).height()};
}

void pressEscape(HWND dialog) {
    win32::DialogKey escape;
    escape.code = win32::DialogKey::Escape;
    win32::dialogKey(dialog, escape);
}

DialogWindow::DialogWindow(HWND dialog, QWidget* parent, Enqueue enqueue)
    : QDialog(parent), dialog_(dialog), enqueue_(std::move(enqueue)) {
    const win32::DialogTemplate* dialogTemplate = win32::dialogTemplateOf(dialog);
    setObjectName(QStringLiteral("dialog-%1").arg(templateId()));
    setWindowTitle(toQt(win32::windowText(dialog)));
    // Modal to the windows under it; a dialog has a close box but no minimise or maximise box.
    setWindowModality(Qt::WindowModal);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (dialogTemplate == nullptr) {
        return;
    }
    setFont(dialogFont(*dialogTemplate));
    const DialogUnits units = templateUnits(*dialogTemplate);
    setFixedSize(units.toPixels(0, 0, dialogTemplate->cx, dialogTemplate->cy).size());

    // The dialog manager moves the focus; Qt only takes it from the mouse.
    const std::vector<HWND> children = win32::childWindows(dialog);
    for (std::size_t i = 0; i < children.size() && i < dialogTemplate->items.size(); ++i) {
        QWidget* widget = makeControl(children[i], dialogTemplate->items[i], units);
        controls_.emplace_back(children[i], widget);
        connectControl(children[i], widget);
        if (widget->focusPolicy() != Qt::NoFocus) {
            widget->setFocusPolicy(Qt::ClickFocus);
        }
        widget->installEventFilter(this);
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            combo->view()->installEventFilter(this);
        }
    }
    applyAll();
    // After the texts: a label shows its mnemonic underlined only once it has a buddy.
    // A label's mnemonic moves to the next control that takes the focus, as in a dialog box.
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(controls_[i].second);
        constexpr DWORD kNoPrefix = 0x0080;  // SS_NOPREFIX: the '&' is a plain one
        if (label == nullptr || !label->text().contains(QLatin1Char('&')) ||
            (win32::windowStyle(controls_[i].first) & kNoPrefix) != 0) {
            continue;
        }
        for (std::size_t j = i + 1; j < controls_.size(); ++j) {
            if ((win32::windowStyle(controls_[j].first) & WS_TABSTOP) != 0) {
                label->setBuddy(controls_[j].second);
                break;
            }
        }
    }
    if (QWidget* focus = widgetFor(win32::dialogFocus(dialog))) {
        const bool was = std::exchange(applyingFocus_, true);
        // Shown as keyboard focus, so that the focused list's text is highlighted from the start.
        focus->setFocus(Qt::TabFocusReason);
        applyingFocus_ = was;
    }
}

int DialogWindow::templateId() const {
    const win32::DialogTemplate* dialogTemplate = win32::dialogTemplateOf(dialog_);
    return dialogTemplate != nullptr ? dialogTemplate->id : 0;
}

QWidget* DialogWindow::makeControl(HWND control, const win32::DialogItemTemplate& item,
                                   const DialogUnits& units) {
    const DWORD style = win32::windowStyle(control);
    const QString text = toQt(item.title);
    QRect rect = units.toPixels(item.x, item.y, item.cx, item.cy);
    QWidget* widget = nullptr;
    switch (win32::windowKind(control)) {
        case win32::WindowKind::Button: {
            const DWORD type = style & BS_TYPEMASK;
            if (type == BS_GROUPBOX) {
                auto* box = new EtchedGroupBox(text, this);
                box->setFocusPolicy(Qt::NoFocus);
                widget = box;
            } else if (isCheckType(type)) {
                auto* check = new QCheckBox(text, this);
                check->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
                widget = check;
            } else if (isRadioType(type)) {
                auto* radio = new QRadioButton(text, this);
                // The model keeps the groups; Qt would make all radio buttons of a window one.
                radio->setAutoExclusive(false);
                radio->installEventFilter(this);  // for the arrows
                widget = radio;
            } else {
                auto* push = new QPushButton(text, this);
                push->setAutoDefault(true);
                push->setDefault(type == BS_DEFPUSHBUTTON);
                widget = push;
            }
            break;
        }
        case win32::WindowKind::ComboBox: {
            auto* combo = new ListBox(
                this,
                [this, control] {
                    enqueue_([this, control] {
                        // Only while Qt's list is still open: a click may have ended it already.
                        auto* shown = qobject_cast<QComboBox*>(widgetFor(control));
                        if (shown != nullptr && shown->view()->isVisible() &&
                            SendMessageW(control, CB_GETDROPPEDSTATE, 0, 0) == FALSE) {
                            win32::userOpenList(control);
                        }
                    });
                },
                [] {});
            combo->setClosed([this, control, combo] {
                enqueue_([control, combo] {
                    if (!combo->chosen) {
                        win32::userCloseList(control, false);
                    }
                });
            });
            combo->setEditable((style & 0x3) == CBS_DROPDOWN);
            // The template's height is the open list's; the field is 21 pixels at Windows' size.
            const int field = mulDiv(kComboFieldPixels, units.baseY, 13);
            const int row = units.baseY;
            combo->setMaxVisibleItems(std::max(1, (rect.height() - field) / row));
            rect.setHeight(std::min(rect.height(), field));
            // The list drops below its field, as wide as the field.
            combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
            combo->setItemDelegate(new RowHeight(row, combo));
            combo->view()->setFixedWidth(rect.width());
            widget = combo;
            break;
        }
        case win32::WindowKind::Edit: {
            auto* edit = new QLineEdit(this);
            // The model turns WS_BORDER into a sunken client edge, as Windows does.
            edit->setFrame((style & WS_BORDER) != 0 ||
                           (static_cast<DWORD>(GetWindowLongW(control, GWL_EXSTYLE)) & WS_EX_CLIENTEDGE) !=
                               0);
            widget = edit;
            break;
        }
        case win32::WindowKind::Static: {
            auto* label = new QLabel(this);
            const DWORD align = style & 0x3;
            label->setAlignment((align == SS_CENTER  ? Qt::AlignHCenter
                                 : align == SS_RIGHT ? Qt::AlignRight
                                                     : Qt::AlignLeft) |
                                Qt::AlignTop);
            label->setWordWrap(true);
            widget = label;
            break;
        }
        default:
            // A class that has no widget here still takes its place.
            widget = new QWidget(this);
            widget->setFocusPolicy(Qt::NoFocus);
            break;
    }
    widget->setObjectName(QStringLiteral("control-%1").arg(static_cast<int>(item.id)));
    widget->setGeometry(rect);
    if (qobject_cast<QGroupBox*>(widget) != nullptr) {
        widget->lower();  // beneath the controls it frames, whatever the template order
    }
    return widget;
}

void DialogWindow::connectControl(HWND control, QWidget* widget) {
    auto later = [this](std::function<void()> act) { enqueue_(std::move(act)); };
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        connect(button, &QAbstractButton::clicked, this, [later, control] {
            // Qt has already toggled its own state; the model's answer comes back as a change.
            later([control] { win32::userClick(control); });
        });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        connect(combo, &QComboBox::activated, this, [later, control, combo](int row) {
            auto* list = dynamic_cast<ListBox*>(combo);
            if (list != nullptr) {
                list->chosen = true;
            }
            later([control, row, list] {
                if (list != nullptr) {
                    list->chosen = false;
                }
                // A row clicked in an open list ends it with that row.
                if (SendMessageW(control, CB_GETDROPPEDSTATE, 0, 0) != FALSE) {
                    win32::userMoveInList(control, row);
                    win32::userCloseList(control, true);
                } else {
                    win32::userSelectRow(control, row);
                }
            });
        });
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        connect(edit, &QLineEdit::textEdited, this, [later, control](const QString& text) {
            later([control, text = text.toStdWString()] { win32::userEdit(control, text); });
        });
    }
}

QWidget* DialogWindow::widgetFor(HWND control) const {
    for (const auto& [handle, widget] : controls_) {
        if (handle == control) {
            return widget;
        }
    }
    return nullptr;
}

void DialogWindow::apply(HWND window, win32::ControlChange change) {
    using win32::ControlChange;
    if (window == dialog_) {
        // The dialog's own state: shown or hidden (a pick), its caption. While a nested dialog
        // runs the model disables this one; the nested window's modality already keeps input
        // away, and greying every control would only hide the settings.
        if (change == ControlChange::Shown) {
            const bool visible = IsWindowVisible(dialog_) != FALSE;
            if (!visible && isVisible()) {
                focusBeforeHiding_ = focusWidget();
            }
            setVisible(visible);
        } else if (change == ControlChange::Text) {
            setWindowTitle(toQt(win32::windowText(dialog_)));
        }
        return;
    }
    QWidget* widget = widgetFor(window);
    if (widget == nullptr) {
        return;
    }
    const QSignalBlocker blocker(widget);
    switch (change) {
        case ControlChange::Focus:
            if (GetFocus() == window && !widget->hasFocus()) {
                const bool was = std::exchange(applyingFocus_, true);
                widget->setFocus(Qt::OtherFocusReason);
                applyingFocus_ = was;
            }
            return;
        case ControlChange::Dropped:
            if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                if (SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0) != FALSE) {
                    if (!combo->view()->isVisible()) {
                        combo->showPopup();
                    }
                } else if (combo->view()->isVisible()) {
                    combo->QComboBox::hidePopup();
                }
            }
            return;
        case ControlChange::Style:
            if (auto* push = qobject_cast<QPushButton*>(widget)) {
                push->setDefault((win32::windowStyle(window) & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
            }
            return;
        case ControlChange::Enabled:
            widget->setEnabled(IsWindowEnabled(window) != FALSE);
            return;
        case ControlChange::Shown:
            widget->setVisible((win32::windowStyle(window) & WS_VISIBLE) != 0);
            return;
        default:
            break;
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (change == ControlChange::Rows) {
            setRows(*combo, window);
        }
        if (change == ControlChange::Rows || change == ControlChange::Selection) {
            const int row = static_cast<int>(SendMessageW(window, CB_GETCURSEL, 0, 0));
            combo->setCurrentIndex(row);
            if (combo->view()->isVisible()) {
                combo->view()->setCurrentIndex(combo->model()->index(row, 0));  // the open list follows
            }
        }
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        if (change == ControlChange::Check) {
            const auto state = SendMessageW(window, BM_GETCHECK, 0, 0);
            check->setCheckState(state == BST_CHECKED         ? Qt::Checked
                                 : state == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                              : Qt::Unchecked);
        } else if (change == ControlChange::Text) {
            check->setText(toQt(win32::windowText(window)));
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (change == ControlChange::Check && button->isCheckable()) {
            button->setChecked(SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED);
        } else if (change == ControlChange::Text) {
            button->setText(toQt(win32::windowText(window)));
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        const QString text = toQt(win32::windowText(window));
        if (change == ControlChange::Text && edit->text() != text) {
            edit->setText(text);
        }
        if (change == ControlChange::Selection) {
            DWORD start = 0;
            DWORD end = 0;
            SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            edit->setSelection(static_cast<int>(start), static_cast<int>(end - start));
        }
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (change == ControlChange::Text) {
            label->setText(staticText(win32::windowText(window)));
        }
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        if (change == ControlChange::Text) {
            box->setTitle(toQt(win32::windowText(window)));
        }
    }
}

void DialogWindow::applyAll() {
    using win32::ControlChange;
    for (const auto& [control, widget] : controls_) {
        for (ControlChange change : {ControlChange::Rows, ControlChange::Check, ControlChange::Text,
                                     ControlChange::Enabled, ControlChange::Shown}) {
            apply(control, change);
        }
    }
}

HWND DialogWindow::controlOf(QObject* widget) const {
    for (const auto& [control, shown] : controls_) {
        if (shown == widget) {
            return control;
        }
        if (auto* combo = qobject_cast<QComboBox*>(shown); combo != nullptr && combo->view() == widget) {
            return control;
        }
    }
    return nullptr;
}

bool DialogWindow::routeKey(QObject* target, const QKeyEvent& event) {
    const auto key = dialogKeyOf(event);
    if (!key || win32::controlOwnsKey(controlOf(target), *key)) {
        return false;
    }
    enqueue_([dialog = dialog_, key = *key] { win32::dialogKey(dialog, key); });
    return true;
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Alt and a letter is the dialog's mnemonic, not a shortcut of Qt's.
            if (const auto key = dialogKeyOf(*static_cast<QKeyEvent*>(event));
                key && !win32::controlOwnsKey(controlOf(watched), *key)) {
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (routeKey(watched, *static_cast<QKeyEvent*>(event))) {
                return true;
            }
            break;
        case QEvent::FocusIn:
            // A click (or anything but the model) gave a control the focus: the model hears of it.
            if (!applyingFocus_) {
                if (HWND control = controlOf(watched); control != nullptr && GetFocus() != control) {
                    enqueue_([control] { SetFocus(control); });
                }
            }
            break;
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    if (!routeKey(this, *event)) {
        QDialog::keyPressEvent(event);
    }
}

void DialogWindow::closeEvent(QCloseEvent* event) {
    // The window's close box is Esc; the model decides whether the dialog ends.
    event->ignore();
    reject();
}

void DialogWindow::reject() {
    enqueue_([dialog = dialog_] { win32::closeDialog(dialog); });
}

}  // namespace frontend::qt
