#pragma once

#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

// Documents keep their keys in the order they were written.
using Json = nlohmann::ordered_json;

inline std::string toStd(const QString &s)
{
    return s.toStdString();
}
inline QString fromStd(const std::string &s)
{
    return QString::fromStdString(s);
}

// Record texts are refused beyond these bounds, before they are parsed: a larger file is no record
// of ours, and a deeper one could exhaust the stack of whatever walks the parsed document.
inline constexpr qint64 MaxRecordBytes = qint64(16) * 1024 * 1024;
inline constexpr int MaxJsonDepth = 64;

// Whether arrays and objects in the text nest deeper than `limit` (strings are skipped).
inline bool nestsDeeperThan(const char *begin, const char *end, int limit)
{
    int depth = 0;
    bool inString = false;
    for (const char *p = begin; p != end; ++p) {
        const char c = *p;
        if (inString) {
            if (c == '\\')
                ++p;
            else if (c == '"')
                inString = false;
            if (p == end)
                break;
            continue;
        }
        if (c == '"')
            inString = true;
        else if ((c == '[' || c == '{') && ++depth > limit)
            return true;
        else if (c == ']' || c == '}')
            --depth;
    }
    return false;
}

// The text a stored document is written as: two-space indentation, UTF-8, no trailing newline.
inline QByteArray documentText(const Json &doc)
{
    const std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Record id → document, in listing order; a later insert under the same id replaces the value but
// keeps the first position, as a map that remembers insertion order does.
class DocumentMap {
public:
    using Entry = std::pair<QString, Json>;

    void insert(const QString &id, Json doc)
    {
        auto it = m_index.constFind(id);
        if (it != m_index.constEnd()) {
            m_entries[*it].second = std::move(doc);
            return;
        }
        m_index.insert(id, m_entries.size());
        m_entries.emplace_back(id, std::move(doc));
    }
    const Json *find(const QString &id) const
    {
        auto it = m_index.constFind(id);
        return it == m_index.constEnd() ? nullptr : &m_entries[*it].second;
    }
    bool contains(const QString &id) const { return find(id) != nullptr; }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    void reserve(size_t n)
    {
        m_entries.reserve(n);
        m_index.reserve(qsizetype(n));
    }

private:
    std::vector<Entry> m_entries;
    QHash<QString, size_t> m_index;
};
