// The main of the test programs that need Qt widgets: the offscreen
// platform, one QApplication for every test, and a message handler that
// fails the running test on Qt's warning about a key claimed twice.
#include <QApplication>
#include <gtest/gtest.h>

namespace {

QtMessageHandler previousHandler = nullptr;

void FailOnAmbiguousShortcut(QtMsgType type, const QMessageLogContext& context,
                             const QString& text) {
  if (text.contains(QLatin1String("Ambiguous shortcut")))
    ADD_FAILURE() << "Qt: " << text.toStdString();
  if (previousHandler) previousHandler(type, context, text);
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  previousHandler = qInstallMessageHandler(FailOnAmbiguousShortcut);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
