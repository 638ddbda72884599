#include "frontends/qt/qt_text_fit.h"

#include <QFontMetrics>
#include <QRect>
#include <QStringList>

#include <algorithm>

#include "frontends/qt/qt_texts.h"

namespace vxt {

frontend::Metrics dialog_base_units(const QFont& font) {
  const QFontMetrics font_metrics(font);
  const int letters = font_metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  frontend::Metrics metrics;
  metrics.base_x = std::max(1, (letters + 26) / 52);
  metrics.base_y = std::max(1, font_metrics.height());
  return metrics;
}

int wrapped_line_count(const QFontMetrics& font_metrics, const QString& text, int width) {
  const QRect bounds =
      font_metrics.boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), Qt::TextWordWrap, text);
  return std::max(1, (bounds.height() + font_metrics.lineSpacing() / 2) /
                         std::max(1, font_metrics.lineSpacing()));
}

double text_fit_scale(const WindowSnapshot& window, const frontend::Metrics& metrics,
                      const QFont& font) {
  const QFontMetrics font_metrics(font);
  double scale = 1.0;
  for (const ControlState& control : window.controls) {
    int overhead = 0;
    const bool read_only = (control.style & style_read_only) != 0;
    if (control.kind == ControlKind::static_text) {
      overhead = label_overhead;
    } else if (control.kind == ControlKind::push_button) {
      overhead = button_overhead;
    } else if (control.kind == ControlKind::edit && read_only) {
      overhead = (control.style & style_multi_line) ? text_area_overhead : text_line_overhead;
    } else {
      continue;  // what a person types may be as long as they like; the box scrolls
    }
    const double room = control.width * metrics.base_x / 4.0;
    if (room <= 0 || control.text.empty()) continue;
    QString text = display_lines(control.text);
    if (control.kind == ControlKind::static_text) text = without_mnemonics(text);
    const int box_lines = control.height * metrics.base_y / 8 / std::max(1, font_metrics.height());
    const bool may_wrap =
        control.kind != ControlKind::push_button && !text.contains(QLatin1Char('\n')) &&
        box_lines >= 2 &&
        (control.kind == ControlKind::static_text || (control.style & style_multi_line) != 0);
    if (may_wrap) {
      double needed = 1.0;
      while (needed < widest_text_fit &&
             wrapped_line_count(font_metrics, text, static_cast<int>(room * needed) - overhead) >
                 box_lines) {
        needed += 0.05;
      }
      scale = std::max(scale, needed);
      continue;
    }
    for (const QString& line : text.split(QLatin1Char('\n'))) {
      const int needed = font_metrics.horizontalAdvance(line) + overhead;
      // A line that no stretch could hold is a paragraph, meant to wrap in its box.
      if (needed > room && needed <= room * widest_text_fit) scale = std::max(scale, needed / room);
    }
  }
  return std::min(scale, widest_text_fit);
}

}  // namespace vxt
