// The measures the fitting rule takes from Qt, judged by what they are for: a widget given the
// measured size shows its text whole as Qt itself lays it out there, at the font sizes people
// use; the gap between the rounded font height and the line spacing a text area really
// advances by is where a hand-made measure goes wrong.
#include "frontends/qt/qt_text_fit.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <string>

#include "frontends/qt/qt_texts.h"

namespace vxt {
namespace {

QFont font_of(int points) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSize(points);
  return font;
}

const int point_sizes[] = {8, 9, 10, 11, 12, 14, 16};

const char* const texts[] = {
    "The following information was extracted\r\nfrom your VXT. Please click \"Upgrade\"\r\nif "
    "you would like to proceed. If you would\r\nlike to quit click \"Cancel\".",
    "Please enter IP address of your VXT:",
    "Please do not unplug the power of your VXT until the Status Light stops blinking",
    "* * * Warning * * *\r\n\r\nA firmware upgrade without first reentering service "
    "configuration information.",
};

// The last line's bottom in the text area's viewport, as the text area lays its document out.
qreal text_bottom(const QPlainTextEdit& edit) {
  const QTextDocument* document = edit.document();
  qreal bottom = document->documentMargin();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
    bottom += document->documentLayout()->blockBoundingRect(block).height();
  return bottom - document->documentMargin();
}

TEST(QtTextFit, ATextAreaOfTheMeasuredHeightShowsEveryLine) {
  for (int points : point_sizes) {
    for (const char* text : texts) {
      for (int width : {180, 260, 400}) {
        SCOPED_TRACE(std::to_string(points) + " pt, " + std::to_string(width) + " px: " + text);
        QPlainTextEdit edit;
        edit.setFont(font_of(points));
        edit.setFrameStyle(QFrame::NoFrame);
        edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit.document()->setDocumentMargin(1);
        edit.setPlainText(display_lines(text));
        const int height = text_area_height_for(edit, edit.toPlainText(), width);
        edit.resize(width, height);
        edit.show();
        QApplication::processEvents();
        EXPECT_LE(text_bottom(edit), edit.viewport()->height());
        // Not a page taller than needed either: at most one line of slack.
        EXPECT_GT(text_bottom(edit) + QFontMetrics(edit.font()).lineSpacing() + 2,
                  edit.viewport()->height());
      }
    }
  }
}

TEST(QtTextFit, ALabelOfTheMeasuredHeightShowsEveryLine) {
  for (int points : point_sizes) {
    for (const char* text : texts) {
      for (bool framed : {false, true}) {
        SCOPED_TRACE(std::to_string(points) + " pt" + (framed ? " framed: " : ": ") + text);
        QLabel label;
        label.setFont(font_of(points));
        label.setWordWrap(true);
        label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (framed) label.setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label.setText(display_lines(text));
        const int width = 220;
        label.resize(width, label_height_for(label, width));
        const QRect room = label.contentsRect();
        const QRect bounds = label.fontMetrics().boundingRect(
            QRect(0, 0, room.width(), 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
            label.text());
        EXPECT_LE(bounds.height(), room.height());
        // As wide as its own lines, none of them wraps.
        EXPECT_EQ(label_height_for(label, label_lines_width(label)),
                  label_height_for(label, 1 << 20));
      }
    }
  }
}

TEST(QtTextFit, ButtonsAndFieldsOfTheMeasuredWidthShowTheirTextWhole) {
  for (int points : point_sizes) {
    SCOPED_TRACE(std::to_string(points) + " pt");
    QPushButton button(QStringLiteral("Upgrade Firmware "));
    button.setFont(font_of(points));
    button.setAutoDefault(true);
    button.setDefault(true);
    button.resize(button_width_for(button, button.text()), 24);
    EXPECT_GE(button_text_room(button), button.fontMetrics().horizontalAdvance(button.text()));

    for (bool framed : {false, true}) {
      QLineEdit field(QStringLiteral("001A2B3C4D5E VXT-200 3.1.8-stable"));
      field.setFont(font_of(points));
      field.setReadOnly(true);
      field.setFrame(framed);
      field.resize(line_edit_width_for(field, field.text()), 24);
      EXPECT_GE(line_edit_text_room(field), field.fontMetrics().horizontalAdvance(field.text()));
      // One pixel less and the text no longer fits: the measure is exact, not padded.
      field.resize(field.width() - 1, 24);
      EXPECT_LE(line_edit_text_room(field), field.fontMetrics().horizontalAdvance(field.text()));
    }
  }
}

}  // namespace
}  // namespace vxt

int main(int argc, char** argv) {
  // Fonts need an application, which needs a platform, also when the tests are only listed.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
