// The model's texts in Qt and back: bytes of a single-byte character set (Latin-1 maps them
// one to one) with "\r\n" line breaks, where Qt widgets hold Unicode and break at "\n".
#pragma once

#include <QString>

#include <string>

namespace vxt {

QString from_bytes(const std::string& bytes);
std::string to_bytes(const QString& text);

// Multi-line texts: "\r\n" in the model, "\n" on the screen.
QString display_lines(const std::string& bytes);
std::string model_lines(QString text);

// Static texts treat '&' as a mnemonic marker: "&&" shows one '&', a single '&' nothing.
QString without_mnemonics(const QString& text);

}  // namespace vxt
