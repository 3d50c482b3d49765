/*
 * Appends one date's JSON to a single string: start writes the head, add one item, finish the
 * closing brackets. They must run in that order, since each continues where the last stopped.
 */
#include "core/written_form.h"

namespace {

// A string as nlohmann's dump writes it (UTF-8 kept, control characters escaped).
void appendJsonString(std::string &out, std::string_view value)
{
    out += '"';
    for (const char ch : value) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as control
        // characters below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xf];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

} // namespace

void WrittenFormText::start(std::string_view date)
{
    m_text.clear();
    m_text += "{\n  \"date\": ";
    appendJsonString(m_text, date);
    m_text += ",\n  \"items\": [";
    m_empty = true;
}

void WrittenFormText::add(std::string_view itemName, qint64 price, std::string_view time)
{
    // The comma goes before each item but the first, so none trails the last.
    m_text += m_empty ? "\n    {\n      \"itemName\": " : ",\n    {\n      \"itemName\": ";
    m_empty = false;
    appendJsonString(m_text, itemName);
    m_text += ",\n      \"price\": ";
    m_text += std::to_string(price);
    m_text += ",\n      \"time\": ";
    appendJsonString(m_text, time);
    m_text += "\n    }";
}

std::string_view WrittenFormText::finish()
{
    // With no items the array closes on its own line, as [].
    m_text += m_empty ? "]\n}" : "\n  ]\n}";
    // The view points into m_text and is invalid once start or add changes it.
    return m_text;
}
