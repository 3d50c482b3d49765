#include "services/preferences.h"
#include "services/windows_file_storage.h"

#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(TallovanPlugin)

// Every QML test runs against fresh locations, never the user's own.
class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        WindowsFileStorage::setBaseDirectory(m_data.path());
        Preferences::setConfigDirectory(m_config.path());
    }
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }

private:
    QTemporaryDir m_data;
    QTemporaryDir m_config;
};

QUICK_TEST_MAIN_WITH_SETUP(tallovan_qml, Setup)

#include "qml_tests.moc"
