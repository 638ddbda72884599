// The wizard's real screens drawn by the Qt front end (offscreen platform): every control of
// each template is there with a geometry that follows its dialog units, and no text breaks
// where the text itself does not (a text without line breaks may wrap within the lines its
// box is tall enough for). Each screen is drawn in the desktop's default font and at 1.5 and 2
// times it, as a person who chose larger text sees it; registered at 1x and at 2x
// (QT_SCALE_FACTOR=2), on a 1920x1080 desktop (tests/qt_screen_*.json).
//
// Every text whole: each screen with the texts the wizard puts in it, and every message window
// the wizard shows, at the desktop font sizes people use; each text's extent as its widget
// lays it out lies inside the rectangle the widget draws it in, and each caption inside its
// window's width.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/session_state.h"
#include "core/start_up.h"
#include "core/text.h"
#include "frontends/qt/qt_text_fit.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/window.h"
#include "recovery/recovery_entry_screen.h"
#include "resources/dialog_template.h"
#include "testing/shown_messages.h"
#include "tftp/success_window.h"
#include "tftp/tftp_listener.h"
#include "tftp/tftp_session.h"
#include "tftp/transfer_window.h"
#include "web/connecting_window.h"
#include "web/password_window.h"
#include "wizard/address_screen.h"
#include "wizard/upgrade_path.h"
#include "wizard/warning_screen.h"
#include "wizard/welcome_screen.h"

namespace vxt {
namespace {

constexpr int hang_guard_ms = 30000;  // a guard against a hang, not a timing check

QWidget* shown_dialog(int dialog) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->property("vxt_dialog").toInt() == dialog) return widget;
  }
  return nullptr;
}

QWidget* wait_for_dialog(int dialog) {
  QWidget* found = nullptr;
  (void)QTest::qWaitFor([&] { return (found = shown_dialog(dialog)) != nullptr; }, hang_guard_ms);
  return found;
}

// Lines a box of `height` pixels shows in the dialog's font.
int box_lines(const QWidget* widget) {
  return std::max(1, widget->height() / std::max(1, widget->fontMetrics().height()));
}

// Every text of the window keeps its own line breaks and fits its box.
void expect_texts_fit(QWidget* dialog, int dialog_id) {
  for (auto* edit : dialog->findChildren<QPlainTextEdit*>()) {
    const QString text = edit->toPlainText();
    if (text.isEmpty()) continue;
    const bool has_breaks = text.contains(QLatin1Char('\n'));
    int lines = 0;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
      const int block_lines = block.layout() ? block.layout()->lineCount() : 1;
      lines += block_lines;
      if (has_breaks) {
        EXPECT_EQ(block_lines, 1) << "dialog " << dialog_id << " "
                                  << edit->objectName().toStdString() << " breaks the line \""
                                  << block.text().toStdString() << "\"";
      }
    }
    if (!has_breaks) {
      EXPECT_LE(lines, box_lines(edit))
          << "dialog " << dialog_id << " " << edit->objectName().toStdString() << " is cut";
    }
  }
  for (auto* label : dialog->findChildren<QLabel*>()) {
    const QString text = label->text();
    if (text.isEmpty()) continue;
    const QFontMetrics metrics = label->fontMetrics();
    const int width = label->contentsRect().width();
    const QRect bounds = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text);
    EXPECT_LE(bounds.height(), label->height())
        << "dialog " << dialog_id << " label \"" << text.toStdString() << "\" is cut";
    if (text.contains(QLatin1Char('\n')) || box_lines(label) == 1) {
      for (const QString& line : text.split(QLatin1Char('\n'))) {
        const int advance = metrics.horizontalAdvance(line);
        if (advance > 2 * width) continue;  // a paragraph, meant to wrap
        EXPECT_LE(advance, width) << "dialog " << dialog_id << " label \"" << line.toStdString()
                                  << "\"";
      }
    }
  }
  for (auto* edit : dialog->findChildren<QLineEdit*>()) {
    if (!edit->isReadOnly() || edit->text().isEmpty()) continue;
    EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width())
        << "dialog " << dialog_id << " field \"" << edit->text().toStdString() << "\"";
  }
  for (auto* button : dialog->findChildren<QAbstractButton*>()) {
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width())
        << "dialog " << dialog_id << " button \"" << button->text().toStdString() << "\"";
  }
}

// ---- every text whole -----------------------------------------------------------------------
//
// What each widget draws its text into, reckoned from its style and geometry as Qt paints it,
// and the text's extent as Qt lays it out there.

std::string where(const QWidget* widget, const QString& text) {
  return widget->window()->objectName().toStdString() + " " + widget->objectName().toStdString() +
         " \"" + text.toStdString() + "\"";
}

// A word-wrapping label draws into its contents less the indent a frame brings.
void expect_label_whole(const QLabel* label) {
  const QString text = label->text();
  if (text.isEmpty()) return;
  const QFontMetrics metrics = label->fontMetrics();
  QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                              -label->margin());
  int indent = label->indent();
  if (indent < 0 && label->frameWidth() > 0)
    indent = metrics.horizontalAdvance(QLatin1Char('x')) / 2 - label->margin();
  if (indent > 0) {
    if (label->alignment() & Qt::AlignLeft) room.setLeft(room.left() + indent);
    if (label->alignment() & Qt::AlignRight) room.setRight(room.right() - indent);
  }
  // Its height, whatever the vertical alignment inside the label.
  const int flags = static_cast<int>(label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop |
                    (label->wordWrap() ? static_cast<int>(Qt::TextWordWrap) : 0);
  const QRect bounds = metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20), flags, text);
  EXPECT_LE(bounds.height(), room.height()) << where(label, text) << " is cut at the bottom";
  EXPECT_LE(bounds.width(), room.width()) << where(label, text) << " is cut at the side";
  if (!label->wordWrap()) {
    for (const QString& line : text.split(QLatin1Char('\n')))
      EXPECT_LE(metrics.horizontalAdvance(line), room.width()) << where(label, line);
  }
}

// A text area lays each paragraph out in its viewport less the document's margin; the last
// line must end inside the viewport, and no line may run past its right edge.
void expect_text_area_whole(const QPlainTextEdit* edit) {
  const QString text = edit->toPlainText();
  if (text.isEmpty()) return;
  const QTextDocument* document = edit->document();
  const qreal margin = document->documentMargin();
  qreal bottom = margin;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    bottom += document->documentLayout()->blockBoundingRect(block).height();
    const QTextLayout* layout = block.layout();
    ASSERT_NE(layout, nullptr);
    for (int i = 0; i < layout->lineCount(); ++i) {
      EXPECT_LE(layout->lineAt(i).naturalTextWidth(), edit->viewport()->width() - 2 * margin)
          << where(edit, block.text()) << " runs past the right edge";
    }
  }
  bottom -= margin;  // the last block carries the bottom margin; the text ends above it
  EXPECT_LE(bottom, edit->viewport()->height()) << where(edit, text) << " loses its last line";
}

void expect_line_edit_whole(const QLineEdit* edit) {
  const QString text = edit->text();
  if (text.isEmpty()) return;
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = edit->rect();
  option.lineWidth = edit->hasFrame()
                         ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                         : 0;
  option.state |= QStyle::State_Sunken;
  if (edit->isReadOnly()) option.state |= QStyle::State_ReadOnly;
  const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  const QMargins margins = edit->textMargins();
  // QLineEdit keeps 2 pixels clear on either side of its text.
  const int room = contents.width() - margins.left() - margins.right() - 2 * 2;
  EXPECT_LE(edit->fontMetrics().horizontalAdvance(text), room) << where(edit, text);
}

void expect_button_whole(const QPushButton* button) {
  const QString text = button->text();
  if (text.isEmpty()) return;
  QStyleOptionButton option;
  option.initFrom(button);
  option.rect = button->rect();
  if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
  if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
  const QRect contents =
      button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
  EXPECT_LE(button->fontMetrics().size(Qt::TextShowMnemonic, text).width(), contents.width())
      << where(button, text);
}

// A title bar sets the caption in a bold title font (never smaller than the window's) beside
// the window icon and its buttons, and may centre it: a button's room on either side of it.
void expect_caption_whole(const QWidget* window) {
  const QString caption = window->windowTitle();
  QFont title = QApplication::font("QMdiSubWindowTitleBar");
  if (title.pointSizeF() < window->font().pointSizeF())
    title.setPointSizeF(window->font().pointSizeF());
  title.setBold(true);
  const QFontMetrics metrics(title);
  EXPECT_LE(metrics.horizontalAdvance(caption) + 4 * metrics.height(), window->width())
      << "the title bar cuts \"" << caption.toStdString() << "\"";
}

// Every text of a window whole, every control inside the window, the window on the screen.
void expect_window_whole(QWidget* window) {
  SCOPED_TRACE(window->objectName().toStdString() + " \"" + window->windowTitle().toStdString() +
               "\" at " + std::to_string(QApplication::font().pointSizeF()) + " pt");
  for (const QLabel* label : window->findChildren<QLabel*>()) {
    if (label->isVisible()) expect_label_whole(label);
  }
  for (const QPlainTextEdit* edit : window->findChildren<QPlainTextEdit*>())
    expect_text_area_whole(edit);
  for (const QLineEdit* edit : window->findChildren<QLineEdit*>()) {
    if (edit->isReadOnly()) expect_line_edit_whole(edit);
  }
  for (const QPushButton* button : window->findChildren<QPushButton*>()) {
    if (button->isVisible()) expect_button_whole(button);
  }
  expect_caption_whole(window);
  for (const QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isVisible() || child->isWindow()) continue;
    EXPECT_TRUE(window->rect().contains(child->geometry()))
        << where(child, QString()) << " lies outside its window";
  }
  const QRect room = window->screen()->availableGeometry();
  EXPECT_LE(window->width(), room.width());
  EXPECT_LE(window->height(), room.height());
}

// Each control with an id is in the widget tree where its dialog units put it.
void expect_layout_follows_template(QWidget* dialog, int dialog_id) {
  const DialogTemplate* layout = find_dialog_template(dialog_id);
  ASSERT_NE(layout, nullptr);
  const frontend::Metrics m = frontend::metrics();
  const double scale = dialog->property("vxt_scale_x").toDouble();
  EXPECT_GE(scale, 1.0);
  const auto x = [&](int units) {
    return static_cast<int>(std::floor(units * m.base_x * scale / 4.0));
  };
  // Across, every position and width by one factor; down, a text may grow and move what lies
  // below it down by as much, so nothing moves up or shrinks and the order stays.
  for (std::size_t i = 0; i < layout->control_count; ++i) {
    const ControlTemplate& c = layout->controls[i];
    if (c.id == no_control_id) continue;
    auto* widget = dialog->findChild<QWidget*>(QStringLiteral("control_%1").arg(c.id));
    ASSERT_NE(widget, nullptr) << "dialog " << dialog_id << " lacks control " << c.id;
    EXPECT_EQ(widget->x(), x(c.x)) << "dialog " << dialog_id << " control " << c.id;
    EXPECT_GE(widget->y(), c.y * m.base_y / 8) << "dialog " << dialog_id << " control " << c.id;
    EXPECT_EQ(widget->width(), std::max(1, x(c.width)))
        << "dialog " << dialog_id << " control " << c.id;
    if (c.kind != ControlKind::drop_down_list) {
      EXPECT_GE(widget->height(), std::max(1, c.height * m.base_y / 8))
          << "dialog " << dialog_id << " control " << c.id;
    }
    for (std::size_t j = 0; j < layout->control_count; ++j) {
      const ControlTemplate& above = layout->controls[j];
      if (above.id == no_control_id || above.y + above.height > c.y) continue;
      auto* other = dialog->findChild<QWidget*>(QStringLiteral("control_%1").arg(above.id));
      if (other == nullptr || above.kind == ControlKind::drop_down_list) continue;
      EXPECT_LE(other->geometry().bottom(), widget->geometry().top())
          << "dialog " << dialog_id << " control " << above.id << " overlaps " << c.id;
    }
  }
  EXPECT_GE(dialog->width(), layout->width * m.base_x / 4);
}

// The screens, opened by the wizard's own procedures on the wizard thread; the GUI thread
// checks each and ends it.
std::atomic<int> modeless_checked{0};

void show_modeless_until_checked(int dialog, WindowProc proc, void (*fill)(Window*)) {
  const int before = modeless_checked.load();
  Window* window = create_modeless(dialog, proc);
  if (fill) fill(window);
  show_window(window);
  while (modeless_checked.load() == before) {
    poll_event(window);
    sleep_ms(1);
  }
  destroy_window(window);
}

bool with_messages = false;

void wizard_screens() {
  session = SessionState{};  // each font size starts from a fresh process's state
  start_up();
  // A long version and a long device address: the confirm and success captions carry them.
  copy_text(session.image.version_text, "3.1.8-stable");
  run_welcome_screen();
  run_warning_screen();
  run_address_screen();
  copy_text(session.device_label, "192.168.100.200");
  copy_text(session.device_info.serial_number, "VX0001");
  copy_text(session.device_info.mac_address, "001A2B3C4D5E");
  copy_text(session.device_info.software_version, "1.0.0");
  copy_text(session.device_info.hardware_version, "HW-1");
  copy_text(session.device_info.product_name, "VXT-200");
  run_confirm_screen();
  run_modal(password_dialog, password_window_proc);
  show_modeless_until_checked(105, connecting_window_proc, nullptr);
  show_modeless_until_checked(waiting_dialog, transfer_window_proc, [](Window* w) {
    set_control_text(w, waiting_instructions, waiting_instruction_text);
  });
  show_modeless_until_checked(uploading_dialog, transfer_window_proc, [](Window* w) {
    set_caption(w, "Uploading Firmware to VXT@127.0.0.2 761368/761368 Bytes");
  });
  run_success_window(0x7F000002);
  run_recovery_entry_screen();
  session.device_kind = 1;  // the IP phone has an address screen of its own
  run_address_screen();
  if (!with_messages) return;
  for (const ShownMessage& message : shown_messages()) {
    if (message.is_failure()) {
      task_modal_message_box(message.title.c_str(), message.text.c_str());
    } else {
      message_box(nullptr, message.title.c_str(), message.text.c_str());
    }
  }
}

struct Screen {
  int dialog;
  bool modeless;
  std::function<void(QWidget*)> end;  // the person's gesture that ends it
};

void press(QWidget* dialog, int control) {
  auto* button = dialog->findChild<QAbstractButton*>(QStringLiteral("control_%1").arg(control));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
}

std::thread wizard;
std::atomic<bool> wizard_done{false};
double font_scale = 1.0;
double point_size = 0;  // when set, the desktop's font in points instead of a scale
// What is checked on each screen.
void (*check_screen)(QWidget* dialog, int dialog_id) = nullptr;

QMessageBox* shown_message(int not_message) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box && box->isVisible() && box->property("vxt_message").toInt() != not_message) return box;
  }
  return nullptr;
}

// The desktop's default font as the platform theme gives it, taken once: every run makes a new
// application, which must start from the same font.
double default_point_size() {
  static const double size = QApplication::font().pointSizeF();
  return size;
}

void start_wizard_screens() {
  // The person's larger text, chosen before the first window opens.
  QFont font = QApplication::font();
  font.setPointSizeF(point_size > 0 ? point_size : default_point_size() * font_scale);
  QApplication::setFont(font);
  wizard_done = false;
  wizard = std::thread([] {
    wizard_screens();
    wizard_done = true;
  });
  QTimer::singleShot(0, [] {
    const std::vector<Screen> screens = {
        {141, false, [](QWidget* d) { press(d, 1028); }},
        {139, false, [](QWidget* d) { press(d, 2); }},
        {101, false, [](QWidget* d) { press(d, 2); }},
        {103, false, [](QWidget* d) { press(d, 2); }},
        {104, false, [](QWidget* d) { press(d, 2); }},
        {105, true, nullptr},
        {114, true, nullptr},
        {110, true, nullptr},
        {111, false, [](QWidget* d) { press(d, 1); }},
        {142, false, [](QWidget* d) { press(d, 2); }},
        {168, false, [](QWidget* d) { press(d, 2); }},
    };
    for (const Screen& screen : screens) {
      SCOPED_TRACE("dialog " + std::to_string(screen.dialog));
      QWidget* dialog = wait_for_dialog(screen.dialog);
      if (dialog == nullptr) {
        ADD_FAILURE() << "dialog " << screen.dialog << " did not appear";
        break;
      }
      QTest::qWait(20);  // let queued text changes of the opening land; not a check
      EXPECT_EQ(dialog->font().toString().toStdString(),
                QApplication::font().toString().toStdString());
      check_screen(dialog, screen.dialog);
      if (screen.modeless) {
        ++modeless_checked;
        (void)QTest::qWaitFor([&] { return shown_dialog(screen.dialog) == nullptr; },
                              hang_guard_ms);
      } else {
        screen.end(dialog);
      }
    }
    int last_message = 0;
    for (const ShownMessage& message :
         with_messages ? shown_messages() : std::vector<ShownMessage>{}) {
      QMessageBox* box = nullptr;
      if (!QTest::qWaitFor([&] { return (box = shown_message(last_message)) != nullptr; },
                           hang_guard_ms)) {
        ADD_FAILURE() << "no message \"" << message.text << "\"";
        break;
      }
      last_message = box->property("vxt_message").toInt();
      QTest::qWait(20);  // let the box settle its size; not a check
      EXPECT_EQ(box->text().toStdString(), message.text);
      EXPECT_EQ(box->windowTitle().toStdString(), message.title);
      expect_window_whole(box);
      // Every message is shorter than a sensible line (75 letters): none of it wraps.
      if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        const QFontMetrics metrics = label->fontMetrics();
        const int flags = Qt::AlignLeft | Qt::AlignTop;
        EXPECT_EQ(
            metrics
                .boundingRect(QRect(0, 0, label->contentsRect().width(), 1 << 20),
                              flags | Qt::TextWordWrap, label->text())
                .height(),
            metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), flags, label->text()).height())
            << "\"" << message.text << "\" wraps";
      }
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    }
    if (!QTest::qWaitFor([] { return wizard_done.load(); }, hang_guard_ms)) {
      ADD_FAILURE() << "the screens did not all end";
    }
    QCoreApplication::exit(0);
  });
}

class ScreensQt : public testing::TestWithParam<double> {};

TEST_P(ScreensQt, EveryScreenHoldsItsControlsAndTexts) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  char name[] = "screens_qt_test";
  char* argv[] = {name, nullptr};
  font_scale = GetParam();
  point_size = 0;
  with_messages = false;
  check_screen = [](QWidget* dialog, int dialog_id) {
    expect_layout_follows_template(dialog, dialog_id);
    expect_texts_fit(dialog, dialog_id);
  };
  EXPECT_EQ(frontend::run(1, argv,
                          [] {
                            start_wizard_screens();
                            // The chosen font reaches the base units the windows are laid
                            // out with: larger text, larger units.
                            const frontend::Metrics m = frontend::metrics();
                            EXPECT_EQ(m.base_y, QFontMetrics(QApplication::font()).height());
                            if (font_scale > 1.0) {
                              QFont normal = QApplication::font();
                              normal.setPointSizeF(default_point_size());
                              const frontend::Metrics small = dialog_base_units(normal);
                              EXPECT_GT(m.base_x, small.base_x);
                              EXPECT_GT(m.base_y, small.base_y);
                            }
                          }),
            0);
  if (wizard_done) {
    wizard.join();
  } else {
    wizard.detach();
  }
}

// The desktop's default font, and a person's larger text.
INSTANTIATE_TEST_SUITE_P(FontSizes, ScreensQt, testing::Values(1.0, 1.5, 2.0),
                         [](const testing::TestParamInfo<double>& font) {
                           return "font_" + std::to_string(static_cast<int>(font.param * 10)) +
                                  "_tenths";
                         });

// Desktop fonts people use, from Debian's default 9 pt to large text.
class TextsWholeQt : public testing::TestWithParam<int> {};

TEST_P(TextsWholeQt, EveryScreenAndMessageShowsEveryTextWhole) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  char name[] = "screens_qt_test";
  char* argv[] = {name, nullptr};
  point_size = GetParam();
  with_messages = true;
  check_screen = [](QWidget* dialog, int dialog_id) {
    expect_layout_follows_template(dialog, dialog_id);
    expect_window_whole(dialog);
  };
  EXPECT_EQ(frontend::run(1, argv, start_wizard_screens), 0);
  if (wizard_done) {
    wizard.join();
  } else {
    wizard.detach();
  }
}

INSTANTIATE_TEST_SUITE_P(PointSizes, TextsWholeQt, testing::Values(9, 10, 11, 12, 14, 16),
                         [](const testing::TestParamInfo<int>& size) {
                           return std::to_string(size.param) + "_pt";
                         });

}  // namespace
}  // namespace vxt
