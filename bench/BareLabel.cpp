// The yardstick of the wizard's start-up: the least a Qt Widgets program
// does to show a window with some text.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("Brelvo"));
    label.show();
    return QApplication::exec();
}
