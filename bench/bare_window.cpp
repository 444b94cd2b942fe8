// The floor for the application's start-up figure: a bare Qt window of the panel's first-start size, measured
// by bench/app_shell.sh beside the application in the same run.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare Qt window"));
  window.resize(420, 660);
  window.show();
  return application.exec();
}
