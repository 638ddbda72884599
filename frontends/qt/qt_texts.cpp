/*
 * Converts between the model's byte strings and Qt strings. Latin-1 maps each byte to one
 * character and back. The line helpers swap "\r\n" and "\n" around that conversion.
 */
#include "frontends/qt/qt_texts.h"

#include <QByteArray>

namespace vxt {

QString from_bytes(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string to_bytes(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString display_lines(const std::string& bytes) {
  QString text = from_bytes(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

std::string model_lines(QString text) {
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return to_bytes(text);
}

QString without_mnemonics(const QString& text) {
  QString shown;
  shown.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A '&' that is followed by anything is dropped and the next character is kept, so "&&" keeps
    // one '&'. A '&' at the very end stays.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    shown.append(text[i]);
  }
  return shown;
}

}  // namespace vxt
