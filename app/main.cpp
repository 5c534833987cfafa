/*
 * Starts the application, builds the main window, applies the orange theme and runs the event loop
 * until exit.
 */
#include "app/CStyleSheet.h"
#include "app/MainWindow.h"

#include <QApplication>
#include <QFont>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Both names locate the default QSettings store, so they are set before the window or its
    // pages can read a setting.
    QCoreApplication::setOrganizationName(QStringLiteral("Vextra"));
    QCoreApplication::setApplicationName(QStringLiteral("Vextra"));
    Q_INIT_RESOURCE(images);

    MainWindow window;
    auto *styleSheet = new CStyleSheet(QStringLiteral("ORANGE_STYLE"));

    QFont font = QApplication::font();
    font.setPointSize(font.pointSize() + 1);
    QApplication::setFont(font);
    app.setStyleSheet(styleSheet->styleSheet());

    window.show();
    return app.exec();
}
