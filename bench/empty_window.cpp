// An empty Qt Widgets window of Velmora's size, the yardstick for the window's idle cost.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Empty"));
    window.resize(1024, 640);
    window.show();
    return QApplication::exec();
}
