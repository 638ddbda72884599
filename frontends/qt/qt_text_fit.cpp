#include "frontends/qt/qt_text_fit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "frontends/qt/qt_texts.h"

namespace vxt {

namespace {

// Any width far beyond a text's: what a style adds around its contents does not depend on it.
constexpr int wide_contents = 10000;

// QLineEdit keeps this many pixels clear on either side of its text.
constexpr int line_edit_text_margin = 2;
// The caret drawn after the last letter.
constexpr int caret_width = 1;

QStyleOptionButton button_option(const QPushButton& button, int width) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.features = QStyleOptionButton::None;
  if (button.autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
  if (button.isDefault()) option.features |= QStyleOptionButton::DefaultButton;
  option.text = button.text();
  option.rect = QRect(0, 0, width, std::max(1, button.height()));
  return option;
}

QStyleOptionFrame line_edit_option(const QLineEdit& edit, int width) {
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.rect = QRect(0, 0, width, std::max(1, edit.height()));
  option.lineWidth =
      edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  if (edit.isReadOnly()) option.state |= QStyle::State_ReadOnly;
  option.features = QStyleOptionFrame::None;
  return option;
}

// What the field draws its text into once its frame, text margins and own margins are off.
int line_edit_room_at(const QLineEdit& edit, int width) {
  const QStyleOptionFrame option = line_edit_option(edit, width);
  const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
  const QMargins margins = edit.textMargins();
  return contents.width() - margins.left() - margins.right() - 2 * line_edit_text_margin;
}

}  // namespace

frontend::Metrics dialog_base_units(const QFont& font) {
  const QFontMetrics font_metrics(font);
  const int letters = font_metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  frontend::Metrics metrics;
  metrics.base_x = std::max(1, (letters + 26) / 52);
  metrics.base_y = std::max(1, font_metrics.height());
  return metrics;
}

int button_text_room(const QPushButton& button) {
  const QStyleOptionButton option = button_option(button, button.width());
  return button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
}

int button_width_for(const QPushButton& button, const QString& text) {
  const QStyleOptionButton option = button_option(button, wide_contents);
  // The style's margins around the label (a minimum width some styles add is no text's need).
  const int around =
      button.style()
          ->sizeFromContents(QStyle::CT_PushButton, &option,
                             QSize(wide_contents, button.fontMetrics().height()), &button)
          .width() -
      wide_contents;
  const int drawn_around =
      wide_contents -
      button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
  const QSize label = button.fontMetrics().size(Qt::TextShowMnemonic, text);
  return label.width() + std::max(around, drawn_around);
}

int line_edit_text_room(const QLineEdit& edit) {
  return line_edit_room_at(edit, edit.width()) - caret_width;
}

int line_edit_width_for(const QLineEdit& edit, const QString& text) {
  const int around = wide_contents - line_edit_room_at(edit, wide_contents) + caret_width;
  return edit.fontMetrics().horizontalAdvance(text) + around;
}

int label_height_for(const QLabel& label, int width) {
  return label.heightForWidth(std::max(1, width));
}

int label_lines_width(const QLabel& label) {
  const QFontMetrics metrics = label.fontMetrics();
  // Unwrapped, as the label lays text out: the widest of its lines, with what the label keeps
  // clear around it (frame, margins, the indent a frame brings) found by its own measure: the
  // least width at which it takes no more lines than unwrapped.
  const int widest =
      metrics
          .boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop, label.text())
          .width();
  const int unwrapped = label.heightForWidth(1 << 20);
  int width = widest;
  for (const int most = widest + 8 * metrics.height();
       width < most && label.heightForWidth(width) > unwrapped;)
    ++width;
  return width;
}

int text_area_lines_width(const QPlainTextEdit& edit, const QString& text) {
  qreal widest = 0;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, edit.font());
    QTextOption option = edit.document()->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(wide_contents);
      widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
  }
  const qreal margin = edit.document()->documentMargin();
  return static_cast<int>(std::ceil(widest + 2 * margin)) + 2 * edit.frameWidth() + caret_width;
}

int text_area_height_for(const QPlainTextEdit& edit, const QString& text, int width) {
  // The document's own layout: each paragraph a block, each line advanced by its height with
  // the leading (QTextLine rounds it up), the margin around it all, the frame around that.
  const QTextDocument* document = edit.document();
  const qreal margin = document->documentMargin();
  const int frame = edit.frameWidth();
  const qreal line_width = std::max<qreal>(1, width - 2 * frame - 2 * margin);
  QTextOption option = document->defaultTextOption();
  if (edit.lineWrapMode() == QPlainTextEdit::NoWrap) option.setWrapMode(QTextOption::NoWrap);
  qreal height = 0;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, edit.font());
    layout.setTextOption(option);
    layout.beginLayout();
    qreal block = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLeadingIncluded(true);
      line.setLineWidth(line_width);
      line.setPosition(QPointF(margin, block));
      block += line.height();
      if (line.leading() < 0) block += std::ceil(line.leading());
    }
    layout.endLayout();
    height += std::max(block, layout.boundingRect().bottom());
  }
  return static_cast<int>(std::ceil(height + 2 * margin)) + 2 * frame;
}

int caption_width_for(const QString& caption, const QFont& dialog_font) {
  QFont title = QApplication::font("QMdiSubWindowTitleBar");
  if (title.pointSizeF() < dialog_font.pointSizeF()) title.setPointSizeF(dialog_font.pointSizeF());
  title.setBold(true);
  const QFontMetrics metrics(title);
  // The icon, or a button, and the space around it: a generous square of the title's height.
  const int button = metrics.height() + metrics.height() / 2 + 8;
  return metrics.horizontalAdvance(caption) + 2 * 2 * button;
}

FitLimits screen_limits(const QFont& dialog_font) {
  FitLimits limits;
  limits.max_stretch = widest_text_fit;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect room = screen->availableGeometry();
    const int frame = QFontMetrics(dialog_font).height();
    // The title bar above the client area and a thin border around it.
    limits.max_width = std::max(1, room.width() - frame);
    limits.max_height = std::max(1, room.height() - 3 * frame);
  }
  return limits;
}

}  // namespace vxt
