// The peer of the start-up and memory figures: a bare Qt Widgets program, one
// QWidget of the tool's client size with a title, shown; nothing else.
#include <QApplication>
#include <QString>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QString::fromUtf8(argc > 1 ? argv[1] : "bare window"));
  window.resize(615, 465);
  window.show();
  return app.exec();
}
