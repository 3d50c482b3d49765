#pragma once

#include "services/daily_book_store.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// The daily book read from the local store on a worker thread as the process starts, beside the
// window and the screens' QML; the main screen takes the result as its first load instead of
// reading the same files again.
namespace EarlyBookLoad {

// Starts the reading when the book will come from the local store: no cloud is configured, and
// the preferences hold no legacy data (migrating it writes records). Called on the UI thread once
// the data folder is locked; nothing happens while an earlier reading waits to be taken.
void start();

// Whether a reading waits to be taken.
bool pending();

struct Taken {
    std::shared_ptr<DailyBookStore> store; // the store that read the book: it knows what is on disk
    DailyBookStore::LoadResult result;
};

// The early result, once (it is given up either way), after its console lines have been written
// as the load would write them. Nothing when no reading waits to be taken, when somebody is
// signed in now, or when the entries folder changed since the reading began: the screen then
// loads as always, so it never shows an older book than the disk holds.
QCoro::Task<std::optional<Taken>> take();

} // namespace EarlyBookLoad
