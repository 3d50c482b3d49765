// Saves four daily records over and over until it is killed: round n writes each record with n
// items, each priced n, so that a reader can tell a whole document from a torn one.
#include "core/json.h"
#include "services/windows_file_storage.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    WindowsFileStorage::setBaseDirectory(QString::fromLocal8Bit(argv[1]));
    WindowsFileStorage::initializeNow();
    const char *dates[] = {"2026-12-01", "2026-12-02", "2026-12-03", "2026-12-04"};
    try {
        for (int n = 1;; n = n % 400 + 1) {
            for (const char *date : dates) {
                Json items = Json::array();
                for (int i = 0; i < n; ++i)
                    items.push_back(
                        Json{{"itemName", "item " + std::to_string(i)}, {"price", n}, {"time", "09:00 AM"}});
                WindowsFileStorage::saveNow(QString::fromLatin1(date),
                                            Json{{"date", date}, {"items", std::move(items)}}, QStringLiteral("entry"));
            }
        }
    } catch (const std::exception &) {
        return 1; // a save failed: the test sees the driver end on its own
    }
}
