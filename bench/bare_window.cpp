// The floor for the application's start-up figure: a bare Qt window of the panel's first-start size, measured
// by bench/app_shell.sh beside the application in the same run. Given a text, the window shows it in one label:
// the least a window that shows any text does, its fonts found and loaded.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare Qt window"));
  if (argc > 1) (new QVBoxLayout(&window))->addWidget(new QLabel(QString::fromLocal8Bit(argv[1])));
  window.resize(420, 660);
  window.show();
  return application.exec();
}
