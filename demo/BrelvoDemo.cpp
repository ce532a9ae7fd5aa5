// A stand-in for Brelvo: one window that shows which version is running, so
// that the demonstration shows the upgrade's result at a glance.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString version = QStringLiteral(BRELVO_DEMO_VERSION);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Brelvo %1").arg(version));
    auto* layout = new QVBoxLayout(&window);
    auto* banner = new QLabel(QStringLiteral("Brelvo"), &window);
    QFont bannerFont = banner->font();
    bannerFont.setPixelSize(28);
    bannerFont.setBold(true);
    banner->setFont(bannerFont);
    layout->addWidget(banner, 0, Qt::AlignCenter);
    layout->addWidget(new QLabel(QStringLiteral("版本 %1").arg(version), &window), 0, Qt::AlignCenter);
    window.resize(320, 160);
    window.move(120, 120);
    window.show();
    return QApplication::exec();
}
