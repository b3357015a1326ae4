// The yardstick for start-up and memory: the least a Qt Widgets program can show, one label
// the size of Velmora's testee window.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Velmora"));
    label.setWindowTitle(QStringLiteral("bench_bare_window"));
    label.resize(448, 358);
    label.show();
    return QApplication::exec();
}
