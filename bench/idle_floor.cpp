// The floor of the idle measurements: a Qt Widgets application that shows one
// maximised, empty window on the same display and does nothing else. What it
// costs idle is what any window of this toolkit costs there.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Idle floor"));
    window.showMaximized();
    return QApplication::exec();
}
