// The default message sink: every text on standard error under the
// program's name; no box where nobody could answer it (this test runs on
// the offscreen platform, where a box would never return).
#include "common/qt/Messages.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace common::qt {
namespace {

TEST(Messages, EachTextGoesToStandardErrorUnderTheProgramsName) {
  static int argc = 1;
  static char name[] = "pocket_qt_widgets_tests";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() == nullptr) new QApplication(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen");

  const MessageSink kelvo = DefaultMessageSink("kelvo", "KELVO_NO_DIALOGS");
  const MessageSink zirna = DefaultMessageSink("zirna", "ZIRNA_NO_DIALOGS");
  ::testing::internal::CaptureStderr();
  kelvo(nullptr, MessageKind::Warning, "Failed to load the file rom0.bin");
  kelvo(nullptr, MessageKind::Error, "Cannot open the file x.txt");
  zirna(nullptr, MessageKind::Warning, "Failed to save the file ram.bin");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "kelvo: Failed to load the file rom0.bin\n"
            "kelvo: Cannot open the file x.txt\n"
            "zirna: Failed to save the file ram.bin\n");
}

}  // namespace
}  // namespace common::qt
