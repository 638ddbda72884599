// The desktop front end: shows the window model with Qt 6 Widgets and turns what the person
// does into gestures.
//
// The model notifies from wizard threads while it holds its lock, so every notification only
// copies its data and queues the work to the GUI thread. Widgets never decide anything: a
// click, a key or the close box becomes a gesture, and the window goes away only when the
// model says it is destroyed. Input reaches a window exactly when the model would take it:
// while a message window blocks it (its owner, or every window of the thread that shows a
// task-modal one), the front end keeps the person's input out, and only then.
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "frontends/qt/qt_text_fit.h"
#include "frontends/qt/qt_texts.h"
#include "frontends/support/accessible_names.h"
#include "frontends/support/dialog_units.h"
#include "frontends/support/display_pacer.h"
#include "frontends/support/echo_filter.h"
#include "frontends/support/metrics_store.h"
#include "frontends/support/window_fit.h"
#include "platform/frontend.h"

namespace vxt {
namespace {

// ---- metrics -------------------------------------------------------------------------------

MetricsStore stored_metrics;

// The dialogs take the desktop's default font (the platform theme's general font), as a
// dialog in the shell font follows the system's setting: larger text, larger dialogs, laid
// out from the same dialog units. GUI thread only.
QFont dialog_font() { return QApplication::font(); }

frontend::Metrics measure_metrics() {
  frontend::Metrics metrics = dialog_base_units(dialog_font());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    metrics.screen_width = screen->geometry().width();
    metrics.screen_height = screen->geometry().height();
  }
  return metrics;
}

void store_metrics() { stored_metrics.store(measure_metrics()); }

// ---- widgets -------------------------------------------------------------------------------

// Turns typed letters into capitals. It may rewrite the input, so textEdited carries the
// capitals; characters whose capital lies outside the character set stay as typed.
class UpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& /*position*/) const override {
    for (QChar& c : input) {
      const QChar upper = c.toUpper();
      if (upper.unicode() < 256) c = upper;
    }
    return Acceptable;
  }
};

// The program's icon, rendered from its SVG at build time in every hicolor size and embedded,
// so windows and the dialogs' icon control stay sharp at any scale.
const QIcon& program_icon() {
  static const QIcon icon = [] {
    QIcon made;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
      made.addFile(QStringLiteral(":/icons/%1x%1/apps/vxt-upgrade.png").arg(size),
                   QSize(size, size));
    }
    return made;
  }();
  return icon;
}

// Read-only single-line texts keep their text unselected when tabbed to: a selected read-only
// value looks like something about to be replaced.
class TextLine : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    if (isReadOnly()) deselect();
  }
};

// A drop-down as a screen reader meets it: named by its label, its value the entry shown. Qt's
// own interface for a combo box on Linux gives the current entry as the name, whatever
// accessible name the widget carries, and leaves the label to a relation that readers may
// not follow.
class DropDownAccessible : public QAccessibleWidget {
 public:
  explicit DropDownAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return list()->currentText();
    const QString text = QAccessibleWidget::text(kind);
    // A drop-down without a label is known by what it shows.
    if (kind == QAccessible::Name && text.isEmpty()) return list()->currentText();
    // Qt 6.4's AT-SPI bridge carries no value or selection for a combo box: the entry picked
    // reaches a screen reader as the description, spoken after the name.
    if (kind == QAccessible::Description && text.isEmpty()) return list()->currentText();
    return text;
  }

  // Its one part is the list that drops down.
  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && child->object() == list()->view() ? 0 : -1;
  }
  QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }

  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& action) override {
    if (action != showMenuAction() && action != pressAction()) return;
    if (list()->view()->isVisible()) {
      list()->hidePopup();
    } else {
      list()->showPopup();
    }
  }
  QStringList keyBindingsForAction(const QString& /*action*/) const override { return {}; }

 private:
  QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* accessible_interface(const QString& class_name, QObject* object) {
  if (class_name != QLatin1String("QComboBox")) return nullptr;
  auto* list = qobject_cast<QComboBox*>(object);
  return list ? new DropDownAccessible(list) : nullptr;
}

void blend_into_dialog(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  widget->setPalette(palette);
}

Qt::Alignment horizontal_alignment(unsigned style) {
  if (style & style_align_right) return Qt::AlignRight;
  if (style & style_align_center) return Qt::AlignHCenter;
  return Qt::AlignLeft;
}

// A message's text is at least this wide (dialog units), whatever its text, and wraps at the
// narrower of this many average letters and this share of the screen.
constexpr int message_min_width_units = 160;
constexpr int message_max_letters = 75;
constexpr double message_max_screen_share = 0.6;

// Bars and captions that change faster than a person can see, paced (defined below).
DisplayPacer pacer;

// A title, a close box and nothing else: the windows have a fixed size.
constexpr Qt::WindowFlags dialog_window_flags = Qt::Dialog | Qt::CustomizeWindowHint |
                                                Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                Qt::WindowCloseButtonHint;
constexpr Qt::WindowFlags message_window_flags = dialog_window_flags;

class DialogWindow : public QDialog {
 public:
  DialogWindow(const WindowSnapshot& window, const frontend::Metrics& metrics)
      : number_(window.number),
        metrics_(metrics),
        snapshot_(window),
        model_x_(window.x),
        model_y_(window.y) {
    setObjectName(QStringLiteral("window_%1").arg(window.number));
    setProperty("vxt_dialog", window.dialog);
    setProperty("vxt_window", window.number);
    setWindowFlags(dialog_window_flags);
    setFont(dialog_font());
    setWindowTitle(from_bytes(window.caption));

    QWidget* previous = nullptr;
    for (const ControlState& control : window.controls) {
      QWidget* widget = make_control(control);
      widgets_.push_back(widget);
      if (control.id != no_control_id) {
        widget->setObjectName(QStringLiteral("control_%1").arg(control.id));
      }
      if (widget->focusPolicy() != Qt::NoFocus) {
        if (control.style & style_no_tab_stop) widget->setFocusPolicy(Qt::ClickFocus);
        if (previous) QWidget::setTabOrder(previous, widget);
        previous = widget;
      }
    }
    lay_out();
    name_controls();
    setWindowIcon(program_icon());
    set_focus(window.focus);
    blocked_ = window.blocked;
  }

  // Moves to where the model put the window. A window drawn larger than the model knows it
  // keeps the centre the model gave it, on the screen.
  void place(int x, int y) {
    model_x_ = x;
    model_y_ = y;
    QPoint at(x - grown_.width() / 2, y - grown_.height() / 2);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect room = screen->availableGeometry();
      at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - width())));
      at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - height())));
    }
    move(at);
  }

  void set_caption(const std::string& caption) {
    snapshot_.caption = caption;
    setWindowTitle(from_bytes(caption));
    // A longer caption may need a wider window; a shorter one leaves it as it is.
    if (caption_width_for(windowTitle(), font()) > width()) lay_out();
  }

  bool blocked() const { return blocked_; }
  void set_blocked(bool blocked) { blocked_ = blocked; }

  void change(const ControlState& control, ControlChange what) {
    auto found = controls_.find(control.id);
    if (found == controls_.end()) return;
    Control& entry = found->second;
    // The layout works from the controls as they stand now.
    for (ControlState& known : snapshot_.controls) {
      if (known.id == control.id) known = control;
    }
    switch (what) {
      case ControlChange::text:
        set_text(entry, control.text);
        // The new text is measured where it is drawn: the window may need to grow for it.
        if (text_need(control) != TextNeed::none) lay_out();
        // It may be a label (the address screen's prompt is filled in after the window opens).
        name_controls();
        break;
      case ControlChange::progress:
        set_progress(entry, control);
        break;
      case ControlChange::list:
        set_list(entry, control);
        break;
    }
  }

  void set_focus(int control_id) {
    auto found = controls_.find(control_id);
    if (found == controls_.end()) return;
    QWidget* widget = found->second.widget;
    widget->setFocus(Qt::OtherFocusReason);
    // The wizard moves the focus into a box after refusing its text (an invalid address):
    // selected, the next keystroke replaces the bad text.
    if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && !edit->isReadOnly()) {
      edit->selectAll();
    }
  }

  void reject() override { escape(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      // A focused push button takes Enter itself; anywhere else Enter means the default one.
      std::string error;
      gesture::key_enter(number_, &error);
      event->accept();
      return;
    }
    if (plain && key == Qt::Key_Escape) {
      escape();
      event->accept();
      return;
    }
    QDialog::keyPressEvent(event);
  }

  void closeEvent(QCloseEvent* event) override {
    // The model decides what the close box does; the window goes when the model destroys it.
    event->ignore();
    std::string error;
    gesture::close(number_, &error);
  }

 private:
  struct Control {
    ControlKind kind;
    unsigned style;
    QWidget* widget;
    // Texts the person typed and sent, not yet seen coming back from the model.
    EchoFilter typed;
  };

  // Where every control goes so that each text is whole: the template widened and grown as
  // the widgets' own measures say, within the screen.
  FittedWindow fit() const {
    // fit_window measures the snapshot's own controls: a control's place in it names its
    // widget.
    const auto widget_of = [this](const ControlState& control) {
      return widgets_[static_cast<std::size_t>(&control - snapshot_.controls.data())];
    };
    FitMeasure measure;
    measure.line_width = [widget_of](const ControlState& control) {
      QWidget* widget = widget_of(control);
      if (auto* button = qobject_cast<QPushButton*>(widget))
        return button_width_for(*button, button->text());
      if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return line_edit_width_for(*edit, edit->text());
      return 0;
    };
    measure.wrapped_height = [widget_of](const ControlState& control, int width) {
      QWidget* widget = widget_of(control);
      if (auto* label = qobject_cast<QLabel*>(widget)) return label_height_for(*label, width);
      if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
        return text_area_height_for(*edit, edit->toPlainText(), width);
      return 0;
    };
    measure.own_lines_width = [widget_of](const ControlState& control) {
      QWidget* widget = widget_of(control);
      if (auto* label = qobject_cast<QLabel*>(widget)) return label_lines_width(*label);
      if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
        return text_area_lines_width(*edit, edit->toPlainText());
      return 0;
    };
    measure.caption_width = caption_width_for(windowTitle(), font());
    return fit_window(snapshot_, metrics_.base_x, metrics_.base_y, measure, screen_limits(font()));
  }

  void lay_out() {
    const FittedWindow fitted = fit();
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
      const ControlState& control = snapshot_.controls[i];
      const DeviceBox& box = fitted.controls[i];
      QWidget* widget = widgets_[i];
      int height = std::max(1, box.height);
      // The template's height includes the dropped list; the closed box keeps its own.
      if (control.kind == ControlKind::drop_down_list) height = widget->sizeHint().height();
      widget->setGeometry(box.x, box.y, std::max(1, box.width), height);
      if (auto* edit = qobject_cast<QPlainTextEdit*>(widget); edit && fitted.scrolls[i]) {
        // Even the whole screen is too small: the rest of the text is a scroll away.
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      }
      if (control.kind == ControlKind::progress_bar && control.id != no_control_id) {
        pacer.bar_laid_out(number_, control,
                           static_cast<int>(std::ceil(widget->width() * devicePixelRatioF())));
      }
    }
    // The model's size is in pixels of our own base units; never cut the laid-out controls.
    const QSize size(std::max({1, snapshot_.width, fitted.width}),
                     std::max({1, snapshot_.height, fitted.height}));
    const QSize grown(size.width() - std::max(0, snapshot_.width),
                      size.height() - std::max(0, snapshot_.height));
    setProperty("vxt_scale_x", fitted.stretch);
    if (size == this->size() && grown == grown_) return;
    grown_ = grown;
    setFixedSize(size);
    place(model_x_, model_y_);
  }

  // Names each field by the label a person sees beside or above it, as a screen reader says
  // it, and makes a static label its field's buddy (the labelled-by relation readers follow).
  void name_controls() {
    for (std::size_t i = 0; i < snapshot_.controls.size(); ++i) {
      if (!needs_label(snapshot_.controls[i])) continue;
      QWidget* field = widgets_[i];
      const int label = label_control(snapshot_, i);
      const QString name = from_bytes(control_label(snapshot_, i));
      // Each change is announced to the screen reader: only real ones.
      if (field->accessibleName() != name) field->setAccessibleName(name);
      if (label < 0) continue;
      if (auto* text = qobject_cast<QLabel*>(widgets_[static_cast<std::size_t>(label)]);
          text && text->buddy() != field) {
        text->setBuddy(field);
      }
    }
  }

  void escape() {
    std::string error;
    gesture::key_escape(number_, &error);
  }

  void typed(int id, const std::string& text) {
    auto found = controls_.find(id);
    if (found == controls_.end()) return;
    EchoFilter& typed_texts = found->second.typed;
    typed_texts.sent(text);
    std::string error;
    // A refused gesture is not echoed.
    if (!gesture::type_text(number_, id, text, &error)) typed_texts.refused();
  }

  QWidget* make_control(const ControlState& control) {
    QWidget* widget = nullptr;
    const int id = control.id;
    const unsigned style = control.style;
    switch (control.kind) {
      case ControlKind::push_button: {
        auto* button = new QPushButton(this);
        button->setAutoDefault(true);
        button->setDefault((style & style_default) != 0);
        connect(button, &QPushButton::clicked, this, [this, id] {
          std::string error;
          gesture::press(number_, id, &error);
        });
        widget = button;
        break;
      }
      case ControlKind::static_text: {
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(horizontal_alignment(style) | Qt::AlignTop);
        if (style & style_border) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        widget = label;
        break;
      }
      case ControlKind::edit:
        widget = (style & style_multi_line) ? make_multi_line_edit(id, style)
                                            : make_line_edit(id, style);
        break;
      case ControlKind::ipv4_field: {
        // Any text may be typed: whether it is an address is the wizard's decision.
        auto* edit = new QLineEdit(this);
        edit->setMaxLength(30);
        connect(edit, &QLineEdit::textEdited, this,
                [this, id](const QString& text) { typed(id, to_bytes(text)); });
        widget = edit;
        break;
      }
      case ControlKind::progress_bar: {
        auto* bar = new QProgressBar(this);
        bar->setTextVisible(false);
        widget = bar;
        break;
      }
      case ControlKind::drop_down_list: {
        auto* list = new QComboBox(this);
        list->setEditable(false);
        // activated comes from the person only, never from setCurrentIndex.
        connect(list, &QComboBox::activated, this, [this, id](int index) {
          std::string error;
          gesture::select(number_, id, index, &error);
        });
        widget = list;
        break;
      }
      case ControlKind::icon: {
        auto* picture = new QLabel(this);
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = picture;
        break;
      }
    }
    Control entry{control.kind, style, widget, {}};
    set_text(entry, control.text);
    if (control.kind == ControlKind::progress_bar) set_progress(entry, control);
    if (control.kind == ControlKind::drop_down_list) set_list(entry, control);
    if (control.kind == ControlKind::icon) {
      // Icons keep their natural size at the control's corner, as dialogs draw them.
      auto* picture = static_cast<QLabel*>(widget);
      picture->setPixmap(program_icon().pixmap(QSize(32, 32), devicePixelRatioF()));
    }
    if (id != no_control_id) controls_[id] = std::move(entry);
    return widget;
  }

  QWidget* make_line_edit(int id, unsigned style) {
    auto* edit = new TextLine(this);
    edit->setReadOnly((style & style_read_only) != 0);
    edit->setFrame((style & style_border) != 0 || !(style & style_read_only));
    edit->setAlignment(horizontal_alignment(style) | Qt::AlignVCenter);
    if (style & style_masked) edit->setEchoMode(QLineEdit::Password);
    if (style & style_upper_case) edit->setValidator(new UpperCaseValidator(edit));
    if (style & style_read_only) blend_into_dialog(edit);
    connect(edit, &QLineEdit::textEdited, this,
            [this, id](const QString& text) { typed(id, to_bytes(text)); });
    return edit;
  }

  QWidget* make_multi_line_edit(int id, unsigned style) {
    auto* edit = new QPlainTextEdit(this);
    const bool read_only = (style & style_read_only) != 0;
    edit->setReadOnly(read_only);
    if (!(style & style_border)) edit->setFrameStyle(QFrame::NoFrame);
    edit->setVerticalScrollBarPolicy((style & style_vscroll) ? Qt::ScrollBarAsNeeded
                                                             : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setLineWrapMode((style & style_auto_hscroll) ? QPlainTextEdit::NoWrap
                                                       : QPlainTextEdit::WidgetWidth);
    edit->document()->setDocumentMargin(1);
    QTextOption option = edit->document()->defaultTextOption();
    option.setAlignment(horizontal_alignment(style));
    edit->document()->setDefaultTextOption(option);
    if (read_only) {
      blend_into_dialog(edit);
      edit->viewport()->setAutoFillBackground(false);
      // A caret shows where the focus is when the text is tabbed to; nothing gets selected.
      edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    } else {
      // QPlainTextEdit has no textEdited; programmatic changes are fenced by the flag.
      connect(edit, &QPlainTextEdit::textChanged, this, [this, id, edit] {
        if (edit->property("vxt_setting").toBool()) return;
        typed(id, model_lines(edit->toPlainText()));
      });
    }
    return edit;
  }

  static QString shown_text(const Control& control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control.widget)) return edit->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(control.widget)) return edit->toPlainText();
    return QString();
  }

  void set_text(Control& control, const std::string& text) {
    const bool line_edit = qobject_cast<QLineEdit*>(control.widget) != nullptr;
    const QString shown = line_edit ? from_bytes(text) : display_lines(text);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(control.widget); edit || line_edit) {
      // The model echoes what the person typed; leave the widget (and its cursor) alone then.
      // Newer typing may already stand in the widget then; it comes back in its own turn.
      if (control.typed.is_echo(line_edit ? to_bytes(shown) : model_lines(shown))) return;
      if (shown == shown_text(control)) return;
      if (edit) {
        edit->setProperty("vxt_setting", true);
        edit->setPlainText(shown);
        edit->setProperty("vxt_setting", false);
      } else {
        static_cast<QLineEdit*>(control.widget)->setText(shown);
      }
      return;
    }
    if (auto* button = qobject_cast<QPushButton*>(control.widget)) {
      button->setText(shown);
    } else if (control.kind == ControlKind::static_text) {
      static_cast<QLabel*>(control.widget)->setText(without_mnemonics(shown));
    }
  }

  static void set_progress(Control& control, const ControlState& state) {
    auto* bar = qobject_cast<QProgressBar*>(control.widget);
    if (!bar) return;
    // The model keeps positions outside the range; only the display is clamped.
    // An empty range shows an empty bar, not Qt's busy indicator.
    const int low = state.range_min;
    const int high = std::max(state.range_min, state.range_max);
    bar->setRange(low, high > low ? high : low + 1);
    bar->setValue(clamped_position(state));
  }

  static void set_list(Control& control, const ControlState& state) {
    auto* list = qobject_cast<QComboBox*>(control.widget);
    if (!list) return;
    QStringList items;
    for (const std::string& item : state.items) items.append(from_bytes(item));
    bool same = list->count() == items.size();
    for (int i = 0; same && i < list->count(); ++i) same = list->itemText(i) == items[i];
    if (!same) {
      list->clear();
      list->addItems(items);
    }
    const int selected =
        (state.selected >= 0 && state.selected < list->count()) ? state.selected : -1;
    if (list->currentIndex() != selected) list->setCurrentIndex(selected);
  }

  int number_;
  frontend::Metrics metrics_;
  WindowSnapshot snapshot_;        // the texts as they stand, for the layout
  std::vector<QWidget*> widgets_;  // in the snapshot's order
  int model_x_, model_y_;
  QSize grown_;  // how much larger than the model knows it the window is drawn
  std::map<int, Control> controls_;
  bool blocked_ = false;
};

// What a person does to a window: kept out of a blocked one. Everything else (painting,
// hovering, the model's own changes) goes on.
bool is_input(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

// ---- the GUI thread's side -----------------------------------------------------------------

// Lives on the GUI thread; queued notifications run in its context.
class Hub : public QObject {
 public:
  Hub() {
    qApp->installEventFilter(this);
    display_timer.setSingleShot(true);
  }
  ~Hub() override {
    qApp->removeEventFilter(this);
    for (auto& [number, box] : messages) delete box.data();
    for (auto& [number, window] : windows) delete window;
  }

  DialogWindow* window(int number) const {
    auto found = windows.find(number);
    return found == windows.end() ? nullptr : found->second;
  }

  std::map<int, DialogWindow*> windows;
  std::map<int, QPointer<QMessageBox>> messages;
  QTimer display_timer;  // paces the display of fast changes; runs only while they come

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A font chosen on the desktop while the program runs applies to the windows opened after.
    if (event->type() == QEvent::ApplicationFontChange && watched == qApp) store_metrics();
    if (!is_input(event->type()) || !watched->isWidgetType()) return false;
    auto* dialog = dynamic_cast<DialogWindow*>(static_cast<QWidget*>(watched)->window());
    if (dialog == nullptr || !dialog->blocked()) return false;
    // A close that is merely swallowed would count as accepted and hide the window.
    event->ignore();
    return true;
  }
};

std::mutex hub_mutex;
Hub* hub = nullptr;  // set while run() has its QApplication

// Queues work for the GUI thread. Never blocks beyond posting an event.
void post(std::function<void(Hub&)> work) {
  std::lock_guard<std::mutex> lock(hub_mutex);
  if (!hub) return;
  Hub* target = hub;
  QMetaObject::invokeMethod(
      target, [target, work = std::move(work)] { work(*target); }, Qt::QueuedConnection);
}

// The pacer holds the newest state of each moved bar and each changed caption; the first
// change after a quiet spell wakes the GUI thread, which shows what waits and looks again
// `display_interval_ms` later, until a look finds nothing. Each picture costs the GUI thread
// more than one wake-up on X11 (the look, then waits inside Qt's paint and flush), and a
// virtual machine charges each dearly: about twelve pictures a second keep the creeping
// waiting bar moving while the thread wakes fewer than 35 times a second.
constexpr int display_interval_ms = 80;

void display_pending(Hub& gui) {
  DisplayPacer::Pending latest;
  if (!pacer.take(&latest)) return;  // nothing came: the next change wakes us again
  DisplayPacer::Pending early;       // for windows the GUI thread has not made yet
  for (auto& [window, caption] : latest.captions) {
    if (DialogWindow* dialog = gui.window(window)) {
      dialog->set_caption(caption);
    } else {
      early.captions.emplace(window, std::move(caption));
    }
  }
  for (auto& [key, state] : latest.bars) {
    if (DialogWindow* dialog = gui.window(key.first)) {
      dialog->change(state, ControlChange::progress);
    } else {
      early.bars.emplace(key, std::move(state));
    }
  }
  if (!early.empty()) pacer.put_back(std::move(early));
  gui.display_timer.start(display_interval_ms);
}

// hub_mutex held: wakes the GUI thread to show what waits.
void wake_display() {
  Hub* target = hub;
  QMetaObject::invokeMethod(
      target, [target] { display_pending(*target); }, Qt::QueuedConnection);
}

void post_progress(int window, const ControlState& control) {
  std::lock_guard<std::mutex> lock(hub_mutex);
  if (!hub) return;
  if (pacer.progress(window, control)) wake_display();
}

void post_caption(int window, const std::string& caption) {
  std::lock_guard<std::mutex> lock(hub_mutex);
  if (!hub) return;
  if (pacer.caption(window, caption)) wake_display();
}

// A message window that sizes its text itself. QMessageBox keeps a text on one line up to a
// width of its own and sizes the window for the title by a guess; here the text wraps at a
// sensible width, the label is as wide and as tall as the wrapped text, and the window as wide
// as its title.
class MessageWindow : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  bool event(QEvent* event) override {
    // QMessageBox sizes itself anew on every layout request, undoing the fit below.
    if (event->type() == QEvent::LayoutRequest) return QDialog::event(event);
    return QMessageBox::event(event);
  }
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    fit_text();
  }
  void changeEvent(QEvent* event) override {
    QMessageBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fit_text();
  }

 private:
  void fit_text() {
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || !layout()) return;
    const QFontMetrics font_metrics(label->font());
    int most = message_max_letters * font_metrics.averageCharWidth();
    if (const QScreen* shown_on = screen()) {
      most = std::min(
          most, static_cast<int>(shown_on->availableGeometry().width() * message_max_screen_share));
    }
    const QMargins margins = layout()->contentsMargins();
    const int title = caption_width_for(windowTitle(), font()) - margins.left() - margins.right();
    label->setWordWrap(true);
    // The widest line as the label itself sets it: a line given exactly its advance may still
    // wrap its last word.
    const MessageFit fit = fit_message(
        label_lines_width(*label), title,
        dialog_units_across(message_min_width_units, dialog_base_units(label->font()).base_x), most,
        [label](int width) { return label_height_for(*label, width); });
    label->setFixedSize(fit.text_width, fit.text_height);
    layout()->invalidate();
    layout()->activate();
    setFixedSize(layout()->totalMinimumSize().expandedTo(
        QSize(caption_width_for(windowTitle(), font()), 0)));
  }
};

void retire(QWidget* widget) {
  widget->hide();
  widget->deleteLater();  // a nested loop (a context menu, say) may still be inside it
}

}  // namespace

namespace frontend {

int run(int argc, char** argv, void (*start_wizard)()) {
  static char program_name[] = "vxt-upgrade";
  static char* fallback_argv[] = {program_name, nullptr};
  int qt_argc = argc;
  char** qt_argv = argv;
  if (argc <= 0 || !argv || !argv[0]) {
    qt_argc = 1;
    qt_argv = fallback_argv;
  }
  // Shared-memory images make Qt's X11 flush wait for the server after every picture: one
  // more wake-up of the GUI thread per picture, for dialogs small enough to send over the
  // connection. A person's own choice stands.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
  QApplication application(qt_argc, qt_argv);
  // Installed after the toolkit's own, so asked first.
  QAccessible::installFactory(accessible_interface);
  // Between two screens no window may be open; the process ends through the wizard.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(program_icon());
  // The menu entry's name without .desktop: Wayland compositors match windows to it by this id.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.example.VxtUpgrade"));
  store_metrics();
  auto* gui_hub = new Hub;
  QObject::connect(&gui_hub->display_timer, &QTimer::timeout, gui_hub,
                   [gui_hub] { display_pending(*gui_hub); });
  {
    std::lock_guard<std::mutex> lock(hub_mutex);
    hub = gui_hub;
  }
  if (start_wizard) start_wizard();
  const int status = QApplication::exec();
  {
    std::lock_guard<std::mutex> lock(hub_mutex);
    hub = nullptr;
    pacer.reset();  // its pacing went with the hub; a later run starts clean
  }
  delete gui_hub;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // retired windows
  QAccessible::removeFactory(accessible_interface);
  return status;
}

Metrics metrics() { return stored_metrics.load(); }

void window_shown(const WindowSnapshot& window) {
  pacer.window_opened(window.number);
  post([window, measured = metrics()](Hub& gui) {
    if (DialogWindow* old = gui.window(window.number)) retire(old);
    auto* dialog = new DialogWindow(window, measured);
    gui.windows[window.number] = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
  });
}

void caption_changed(int window, const std::string& caption) { post_caption(window, caption); }

void control_changed(int window, const ControlState& control, ControlChange change) {
  if (change == ControlChange::progress) {
    post_progress(window, control);
    return;
  }
  post([window, control, change](Hub& gui) {
    if (DialogWindow* dialog = gui.window(window)) dialog->change(control, change);
  });
}

void focus_changed(int window, int control) {
  post([window, control](Hub& gui) {
    if (DialogWindow* dialog = gui.window(window)) dialog->set_focus(control);
  });
}

void window_moved(int window, int x, int y) {
  post([window, x, y](Hub& gui) {
    if (DialogWindow* dialog = gui.window(window)) {
      dialog->place(x, y);
      dialog->raise();
    }
  });
}

void window_destroyed(int window, bool /*had_result*/, int /*result*/) {
  pacer.window_closed(window);
  post([window](Hub& gui) {
    auto found = gui.windows.find(window);
    if (found == gui.windows.end()) return;
    retire(found->second);
    gui.windows.erase(found);
  });
}

void message_opened(const MessageSnapshot& message) {
  post([message](Hub& gui) {
    DialogWindow* owner = gui.window(message.owner);
    auto* box = new MessageWindow(owner);
    box->setObjectName(QStringLiteral("message_%1").arg(message.number));
    box->setProperty("vxt_message", message.number);
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(from_bytes(message.title));
    box->setText(display_lines(message.text));
    box->setStandardButtons(QMessageBox::Ok);
    // Drawn like the screens: their font, a plain OK button, room for a short message.
    box->setFont(dialog_font());
    box->setWindowIcon(program_icon());
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->setIcon(QIcon());
    // Qt's own modality can only block the owner or everything; what a task-modal message
    // blocks comes from the model (input_blocked), and a message owned by none blocks nothing.
    box->setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
    // A window-modal message box makes itself a sheet, which Wayland shows with no title bar
    // and no close box, away from its owner. As a dialog whose parent is the owner it is the
    // owner's transient: the compositor frames it and may place it over its owner.
    box->setWindowFlags(message_window_flags);
    const int number = message.number;
    // OK, Escape and the close box all dismiss a window with one OK button.
    QObject::connect(box, &QMessageBox::finished, box, [number] {
      std::string error;
      gesture::dismiss(number, &error);
    });
    if (QMessageBox* old = gui.messages[number]) retire(old);
    gui.messages[number] = box;
    box->show();
    box->raise();
    box->activateWindow();
  });
}

void message_closed(int message) {
  post([message](Hub& gui) {
    auto found = gui.messages.find(message);
    if (found == gui.messages.end()) return;
    if (QMessageBox* box = found->second) {
      QObject::disconnect(box, &QMessageBox::finished, nullptr, nullptr);
      retire(box);
    }
    gui.messages.erase(found);
  });
}

void input_blocked(int window, bool blocked) {
  post([window, blocked](Hub& gui) {
    if (DialogWindow* dialog = gui.window(window)) dialog->set_blocked(blocked);
  });
}

// A person sees the window go; nothing more to say.
void gesture_refused(const std::string& /*text*/) {}

void process_ending(int /*status*/) {
  // Nothing is buffered here: everything shown is already on the screen.
}

}  // namespace frontend
}  // namespace vxt
