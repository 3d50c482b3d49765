#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>

// The Firestore REST form of document fields ({"integerValue": "12"}, {"mapValue": {...}}) and
// back. Integers and doubles stay apart (12.0 comes back a double); timestamps come back as UTC
// ISO text with milliseconds, the form the in-memory cloud stores.
namespace FirestoreValues {

Json encodeValue(const Json &value);
Json decodeValue(const Json &value);

// {"fields": {...}} of a document, from plain fields (server timestamps must already be removed).
Json encodeFields(const Json &fields);
// Plain fields from a REST document's "fields", with our documents' keys in their written order
// (the server hands maps back in an order of its own).
Json decodeFields(const Json &fields);

// A field path as the REST interface writes it: simple names as they are, others in backticks.
QString fieldPath(const QStringList &segments);

// What a set-with-merge of `fields` sends: the fields without server timestamps, the update mask
// (leaf paths, so nested objects merge) and the paths that take the request time.
struct MergeWrite {
    Json fields = Json::object();
    QStringList mask;
    QStringList serverTimestamps;
};
MergeWrite mergeWrite(const Json &fields);
// The same for an update: top-level fields replace what was there, nested objects included.
MergeWrite updateWrite(const Json &fields);

// Reorders an object's keys (recursively) into the order our records write them; keys we do not
// know follow in the order they came.
Json inRecordOrder(const Json &value);

} // namespace FirestoreValues
