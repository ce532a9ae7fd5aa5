// The yardstick of the wizard's start-up: the least a Qt Widgets program
// does to show a window with some text. With "chinese" it shows the text of
// the wizard's first page instead, which needs a font for Chinese first.
#include <QApplication>
#include <QLabel>
#include <cstring>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const bool chinese = argc == 2 && std::strcmp(argv[1], "chinese") == 0;
    QLabel label(chinese ? QStringLiteral("欢迎使用Brelvo在线升级程序\n\n"
                                          "本程序将帮助您将Brelvo升级到最新版本。\n\n"
                                          "如果您想退出此升级程序，请点击退出！\n\n"
                                          "需要升级，请点击：“下一步”...\n\n"
                                          "暂不升级，请点击：“退出”")
                         : QStringLiteral("Brelvo"));
    label.show();
    return QApplication::exec();
}
