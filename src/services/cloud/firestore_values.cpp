/*
 * Translates between plain JSON and Firestore's typed REST values, and splits a partial write into
 * mask paths, server-timestamp paths and the values to store. encodeValue and encodeFields call
 * each other to follow nesting down, as do decodeValue and decodeFields, and each decoded map
 * leaves through inRecordOrder. mergeWrite and updateWrite share the walker collectMerge and
 * differ only in whether it descends into nested maps. Their fields stay plain JSON, not yet in
 * typed form.
 */
#include "services/cloud/firestore_values.h"

#include "services/cloud/cloud_service.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace FirestoreValues {

namespace {

// The field orders our records, their items and the user document are written in.
const std::vector<std::vector<std::string>> &recordShapes()
{
    // Row order matters: a tie goes to the earlier row, so an object with only "updatedAt" takes
    // the first one.
    static const std::vector<std::vector<std::string>> shapes{
        {"date", "items", "updatedAt"},
        {"sheetName", "items", "updatedAt"},
        {"entries", "updatedAt"},
        {"itemName", "price", "time"},
        {"name", "price", "date", "status"},
        {"date", "remark", "amount", "type"},
        {"uid", "email", "displayName", "photoURL", "updatedAt", "emailVerified", "provider", "createdAt"}};
    return shapes;
}

// The shape sharing the most keys with `value`; the first of equals.
const std::vector<std::string> &shapeOf(const Json &value)
{
    const auto &shapes = recordShapes();
    size_t best = 0;
    size_t bestCommon = 0;
    for (size_t i = 0; i < shapes.size(); ++i) {
        size_t common = 0;
        for (const std::string &key : shapes[i])
            common += value.contains(key) ? 1 : 0;
        // Strictly greater keeps the first of equals. {"name", "price", "date"} shares one key
        // with the first row but three with the "status" row, which wins. With no shared key the
        // first row is returned, harmless because inRecordOrder keeps unlisted keys.
        if (common > bestCommon) {
            best = i;
            bestCommon = common;
        }
    }
    return shapes[best];
}

QString timestampText(const std::string &text)
{
    // Every parsed time ends up in UTC with exactly three decimals, so "2024-05-01T10:00:00Z"
    // becomes "2024-05-01T10:00:00.000Z" and the texts compare in time order. Text that does not
    // parse is passed through unchanged.
    QDateTime t = QDateTime::fromString(fromStd(text), Qt::ISODateWithMs);
    if (!t.isValid())
        return fromStd(text);
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

Json encodeDouble(double d)
{
    // JSON numbers cannot express NaN or the infinities, so these travel as strings; decodeDouble
    // reverses it.
    if (std::isnan(d))
        return Json{{"doubleValue", "NaN"}};
    if (std::isinf(d))
        return Json{{"doubleValue", d > 0 ? "Infinity" : "-Infinity"}};
    return Json{{"doubleValue", d}};
}

double decodeDouble(const Json &v)
{
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        if (s == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (s == "Infinity")
            return std::numeric_limits<double>::infinity();
        if (s == "-Infinity")
            return -std::numeric_limits<double>::infinity();
        // Throws a standard library exception, not a CloudError, if the text does not start with a
        // number.
        return std::stod(s);
    }
    return 0;
}

// `prefix` is one path stack shared by the whole recursion; each key is pushed and popped again.
// With leafPaths, {"a": {"b": 1, "c": <server timestamp>}} gives mask a.b, timestamp a.c and
// fields {"a": {"b": 1}}.
void collectMerge(const Json &fields, QStringList &prefix, MergeWrite &out, Json &target, bool leafPaths)
{
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        prefix << fromStd(it.key());
        const Json &value = it.value();
        if (CloudDocuments::isServerTimestamp(value)) {
            out.serverTimestamps << fieldPath(prefix);
        } else if (leafPaths && value.is_object() && !value.empty()) {
            // Only leaves enter the mask, so siblings stored under the same map are not named by
            // the write. A map holding nothing but timestamps is left out of the fields; an empty
            // map counts as a leaf and is written as such.
            Json nested = Json::object();
            collectMerge(value, prefix, out, nested, true);
            if (!nested.empty())
                target[it.key()] = std::move(nested);
        } else {
            out.mask << fieldPath(prefix);
            target[it.key()] = value;
        }
        prefix.removeLast();
    }
}

} // namespace

Json encodeValue(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return Json{{"nullValue", nullptr}};
    case Json::value_t::boolean:
        return Json{{"booleanValue", value.get<bool>()}};
    case Json::value_t::number_integer:
        // Integers travel as decimal text, 42 as "42", because a JSON number read as a double
        // loses precision above 2^53.
        return Json{{"integerValue", std::to_string(value.get<std::int64_t>())}};
    case Json::value_t::number_unsigned:
        return Json{{"integerValue", std::to_string(value.get<std::uint64_t>())}};
    case Json::value_t::number_float:
        return encodeDouble(value.get<double>());
    case Json::value_t::string:
        return Json{{"stringValue", value.get<std::string>()}};
    case Json::value_t::array: {
        Json values = Json::array();
        for (const Json &v : value)
            values.push_back(encodeValue(v));
        // An empty array becomes {"arrayValue": {}} without "values"; decodeValue reads the absent
        // key as empty.
        Json array = Json::object();
        if (!values.empty())
            array["values"] = std::move(values);
        return Json{{"arrayValue", std::move(array)}};
    }
    case Json::value_t::object:
        return Json{{"mapValue", encodeFields(value)}};
    default:
        throw CloudError(QStringLiteral("invalid-argument"), QStringLiteral("A value cannot be stored in a document."));
    }
}

// Returns the wrapper, {"a": 1} becoming {"fields": {"a": {"integerValue": "1"}}}, which also fits
// directly under "mapValue". No fields give {}.
Json encodeFields(const Json &fields)
{
    Json out = Json::object();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        out[it.key()] = encodeValue(it.value());
    Json wrapped = Json::object();
    if (!out.empty())
        wrapped["fields"] = std::move(out);
    return wrapped;
}

// A typed value is an object whose single key names its type, so only the first entry is read.
// Empty, non-object and unknown kinds decode to null.
Json decodeValue(const Json &value)
{
    if (!value.is_object() || value.empty())
        return nullptr;
    const auto first = value.begin();
    const std::string &kind = first.key();
    const Json &v = first.value();
    if (kind == "nullValue")
        return nullptr;
    if (kind == "booleanValue")
        return v.get<bool>();
    if (kind == "integerValue") {
        if (v.is_number_integer())
            return v.get<std::int64_t>();
        return std::stoll(v.get<std::string>());
    }
    if (kind == "doubleValue")
        return decodeDouble(v);
    if (kind == "stringValue")
        return v.get<std::string>();
    // The type is lost here: a decoded timestamp is a plain string, and encoding it again yields a
    // stringValue.
    if (kind == "timestampValue")
        return toStd(timestampText(v.get<std::string>()));
    if (kind == "bytesValue" || kind == "referenceValue")
        return v.get<std::string>();
    if (kind == "geoPointValue")
        return v;
    if (kind == "arrayValue") {
        Json out = Json::array();
        if (v.contains("values"))
            for (const Json &e : v["values"])
                out.push_back(decodeValue(e));
        return out;
    }
    if (kind == "mapValue")
        return decodeFields(v.contains("fields") ? v["fields"] : Json::object());
    return nullptr;
}

// Expects the contents of "fields", not the wrapper encodeFields returns. Anything but an object
// gives an empty object.
Json decodeFields(const Json &fields)
{
    Json out = Json::object();
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it)
            out[it.key()] = decodeValue(it.value());
    return inRecordOrder(out);
}

// Segments that are not plain identifiers are quoted in backticks: "items", "2024-05" becomes
// items.`2024-05`.
QString fieldPath(const QStringList &segments)
{
    static const QRegularExpression simple(QStringLiteral("^[A-Za-z_][A-Za-z_0-9]*$"));
    QStringList parts;
    for (const QString &s : segments) {
        if (simple.match(s).hasMatch()) {
            parts << s;
        } else {
            QString quoted = s;
            // Backslashes are doubled first; the other way round, those added before backticks
            // would be doubled too.
            quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('`'), QStringLiteral("\\`"));
            parts << QLatin1Char('`') + quoted + QLatin1Char('`');
        }
    }
    return parts.join(QLatin1Char('.'));
}

// Nested maps are merged leaf by leaf, to any depth.
MergeWrite mergeWrite(const Json &fields)
{
    MergeWrite out;
    QStringList prefix;
    collectMerge(fields, prefix, out, out.fields, true);
    return out;
}

// Each top-level key is replaced whole, nested map included. A dot in a key does not split it:
// "a.b" is quoted as one segment.
MergeWrite updateWrite(const Json &fields)
{
    MergeWrite out;
    QStringList prefix;
    collectMerge(fields, prefix, out, out.fields, false);
    return out;
}

// Reorders at every depth without dropping anything: {"time", "note", "itemName"} comes out as
// itemName, time, note.
Json inRecordOrder(const Json &value)
{
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &v : value)
            out.push_back(inRecordOrder(v));
        return out;
    }
    if (!value.is_object())
        return value;
    Json out = Json::object();
    for (const std::string &key : shapeOf(value)) {
        auto it = value.find(key);
        if (it != value.end())
            out[key] = inRecordOrder(*it);
    }
    // Keys outside the shape follow in the order they had.
    for (auto it = value.begin(); it != value.end(); ++it)
        if (!out.contains(it.key()))
            out[it.key()] = inRecordOrder(it.value());
    return out;
}

} // namespace FirestoreValues
