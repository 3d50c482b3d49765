#include "core/formatting.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // The same zone and platform however the binary is started (ctest or by hand).
    if (qEnvironmentVariableIsEmpty("TZ"))
        Formatting::setTimeZone("Europe/Berlin");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Reports need the font database, which only a GUI application has.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
