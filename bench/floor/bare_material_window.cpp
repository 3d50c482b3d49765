// The memory floor of the stack: a Qt Quick Controls window in the Material style with one label,
// built from the same Qt and shown at Tallovan's window size. bench/compare/memory.sh reads its
// resident set beside Tallovan's.
#include <QByteArray>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral("import QtQuick\n"
                                      "import QtQuick.Controls.Material\n"
                                      "ApplicationWindow {\n"
                                      "    width: 1000; height: 720; visible: true; title: \"Bare\"\n"
                                      "    Label { anchors.centerIn: parent; text: \"Bare\" }\n"
                                      "}\n"));
    if (engine.rootObjects().isEmpty())
        return 1;
    return QGuiApplication::exec();
}
