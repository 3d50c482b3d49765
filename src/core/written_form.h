#pragma once

#include <QtGlobal>

#include <string>
#include <string_view>

// The text a save writes for one date (documentText of dailyEntryDocument: two-space indentation,
// keys "date", "items", and per item "itemName", "price", "time"), built item by item from values
// already read, so that a reader can tell a stored text in that form without a document.
class WrittenFormText {
public:
    void start(std::string_view date);
    void add(std::string_view itemName, qint64 price, std::string_view time);
    // The whole text; start() begins the next one.
    std::string_view finish();

private:
    std::string m_text;
    bool m_empty = true;
};
