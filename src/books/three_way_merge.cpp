/*
 * Merges two changed copies of a list, ours and theirs, against the base both came from, and
 * decides after a write which list is the next base. Daily items and cash entries have no
 * identity, so they are merged by counting equal values. Sheet items are recognized by the moment
 * they were added, so their edits are merged field by field. Both ways mark which items of ours
 * stay and what each item of theirs is, then hand that to arrange, which builds the list in our
 * order. The document functions add the case of a list that doesn't exist at all.
 */
#include "books/three_way_merge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

namespace ThreeWayMerge {

namespace {

// Where an item of theirs stands in the merge.
struct TheirsPlace {
    // Gone is the default and stands for an item of theirs that the result leaves out because ours
    // removed it; arrange passes over it.
    enum Kind { Addition, Matched, Gone };
    Kind kind = Gone;
    size_t oursIndex = 0; // Matched: the item of ours it is
};

// Ours with what is not kept left out (an empty optional), and theirs' additions each after the
// item that precedes it in theirs.
template<typename T>
std::vector<T> arrange(std::vector<std::optional<T>> kept, const std::vector<T> &theirs,
                       const std::vector<TheirsPlace> &places)
{
    std::vector<std::vector<const T *>> after(kept.size() + 1); // [0]: the front; [i + 1]: after ours[i]
    size_t anchor = 0;
    // The anchor moves only on matched items, so an addition behind a gone item joins the last
    // matched one before it. With ours A, B and theirs A, X, B, X is filed under after[1] and the
    // result is A, X, B. Additions ahead of any match go to the front.
    for (size_t j = 0; j < theirs.size(); ++j) {
        if (places[j].kind == TheirsPlace::Matched)
            anchor = places[j].oursIndex + 1;
        else if (places[j].kind == TheirsPlace::Addition)
            after[anchor].push_back(&theirs[j]);
    }
    std::vector<T> out;
    out.reserve(kept.size() + theirs.size());
    for (const T *t : after[0])
        out.push_back(*t);
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i])
            out.push_back(std::move(*kept[i]));
        for (const T *t : after[i + 1])
            out.push_back(*t);
    }
    return out;
}

struct Counts {
    long base = 0;
    long ours = 0;
    long theirs = 0;
};

// How many copies of a value the merge keeps (the header's rule for daily items).
long mergedCount(const Counts &c)
{
    const long oursChange = c.ours - c.base;
    const long theirsChange = c.theirs - c.base;
    // Removals on both sides are taken as the same removals as far as they overlap: from 3 copies,
    // ours with 2 and theirs with 1 leave 1, not 3 - 1 - 2 = 0.
    if (oursChange <= 0 && theirsChange <= 0)
        return std::min(c.ours, c.theirs);
    // Once a side has added copies, both changes count in full: base 1, ours 2 and theirs 3 give 1
    // + 1 + 2 = 4, and base 2, ours 3 and theirs 1 give 2.
    return c.base + oursChange + theirsChange;
}

// Counts each value on the three sides, picks the copies ours keeps, then sorts theirs into
// additions, matches and gone ones. Kept copies and additions together come to mergedCount for
// each value.
template<typename T, typename KeyOf>
std::vector<T> mergeByCounts(const std::vector<T> &base, const std::vector<T> &ours, const std::vector<T> &theirs,
                             KeyOf keyOf)
{
    std::unordered_map<std::string, Counts> counts;
    for (const T &x : base)
        ++counts[keyOf(x)].base;
    std::vector<std::string> oursKeys;
    oursKeys.reserve(ours.size());
    for (const T &x : ours)
        ++counts[oursKeys.emplace_back(keyOf(x))].ours;
    std::vector<std::string> theirsKeys;
    theirsKeys.reserve(theirs.size());
    for (const T &x : theirs)
        ++counts[theirsKeys.emplace_back(keyOf(x))].theirs;

    // Ours keeps its first copies of each value, as many as the merge has (theirs removed the rest).
    std::vector<std::optional<T>> kept(ours.size());
    std::unordered_map<std::string, std::vector<size_t>> keptAt;
    for (size_t i = 0; i < ours.size(); ++i) {
        std::vector<size_t> &at = keptAt[oursKeys[i]];
        // The number kept is capped by what ours has; when the merge wants more, the rest comes
        // from theirs below.
        if (long(at.size()) < std::min(counts[oursKeys[i]].ours, mergedCount(counts[oursKeys[i]]))) {
            at.push_back(i);
            kept[i] = ours[i];
        }
    }
    // Theirs' first copies of a value beyond what ours keeps are added; the others are the copies
    // ours kept, in order, or copies that ours removed.
    std::vector<TheirsPlace> places(theirs.size());
    std::unordered_map<std::string, long> seen;
    for (size_t j = 0; j < theirs.size(); ++j) {
        const std::string &key = theirsKeys[j];
        const Counts &c = counts[key];
        // With base 1, ours 1 and theirs 3 the merge has 3 copies, so 2 are added: theirs' copies
        // 0 and 1 are additions, and copy 2 matches the first one ours kept.
        const long added = std::max(0L, mergedCount(c) - c.ours);
        const long n = seen[key]++;
        if (n < added) {
            places[j].kind = TheirsPlace::Addition;
            continue;
        }
        const std::vector<size_t> &at = keptAt[key];
        // A copy with no kept partner stays Gone: with base 2, ours 1 and theirs 2, the second
        // copy of theirs is the one ours removed.
        if (size_t(n - added) < at.size())
            places[j] = {TheirsPlace::Matched, at[size_t(n - added)]};
    }
    return arrange(std::move(kept), theirs, places);
}

// Whether theirs holds every change `sent` made to `base`, counted per value.
template<typename T, typename KeyOf>
bool holdsChangesByCounts(const std::vector<T> &base, const std::vector<T> &sent, const std::vector<T> &theirs,
                          KeyOf keyOf)
{
    struct Three {
        long base = 0;
        long sent = 0;
        long theirs = 0;
    };
    std::unordered_map<std::string, Three> counts;
    for (const T &x : base)
        ++counts[keyOf(x)].base;
    for (const T &x : sent)
        ++counts[keyOf(x)].sent;
    for (const T &x : theirs)
        ++counts[keyOf(x)].theirs;
    for (const auto &[key, c] : counts) {
        const long sentChange = c.sent - c.base;
        const long theirsChange = c.theirs - c.base;
        // Only values the write changed are tested, each in its own direction. After a write that
        // took a value from 1 to 2 copies, theirs needs at least 2; after one that took it from 1
        // to 0, theirs must have none.
        if ((sentChange > 0 && theirsChange < sentChange) || (sentChange < 0 && theirsChange > sentChange))
            return false;
    }
    return true;
}

// The zero characters keep the fields apart: without them "Tea1" at 2 and "Tea" at 12 would both
// begin "Tea12". As the key holds all three fields, an edited item counts as one removed and one
// added.
std::string dailyKey(const Records::DailyItem &item)
{
    std::string key = toStd(item.itemName);
    key += '\0';
    key += std::to_string(item.price);
    key += '\0';
    key += toStd(item.time);
    return key;
}

// A text equal for equal content: object keys sorted, a number by its value (12 and 12.0 alike).
void canonical(const Json &v, std::string &out)
{
    if (v.is_object()) {
        std::vector<std::string> keys;
        for (auto it = v.begin(); it != v.end(); ++it)
            keys.push_back(it.key());
        std::sort(keys.begin(), keys.end());
        out += '{';
        for (const std::string &k : keys) {
            // Dumping the key quotes and escapes it, so a brace or colon within it can't be taken
            // for the structure around it.
            out += Json(k).dump();
            out += ':';
            canonical(v.at(k), out);
            out += ',';
        }
        out += '}';
    } else if (v.is_array()) {
        out += '[';
        for (const Json &e : v) {
            canonical(e, out);
            out += ',';
        }
        out += ']';
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        // Whole numbers are written as integers, so 12.0 becomes "12" like the integer. The bound
        // lies below 2^53, up to which a double holds whole numbers exactly, and keeps the cast in
        // range.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) {
            out += std::to_string(static_cast<long long>(d));
        } else {
            char text[40];
            // Seventeen significant digits tell any two different doubles apart.
            std::snprintf(text, sizeof text, "%.17g", d);
            out += text;
        }
    } else {
        out += v.dump();
    }
}

std::string cashKey(const Json &entry)
{
    std::string key;
    canonical(entry, key);
    return key;
}

// Anything but an array, such as null, counts as having no entries.
std::vector<Json> entriesOf(const Json &array)
{
    std::vector<Json> out;
    if (array.is_array())
        for (const Json &e : array)
            out.push_back(e);
    return out;
}

Json arrayOf(const std::vector<Json> &entries)
{
    // Starts as an array so that an empty result is [] and not null.
    Json out = Json::array();
    for (const Json &e : entries)
        out.push_back(e);
    return out;
}

// A sheet item's identity: the moment it was added, and its place among the items of that moment.
std::vector<std::string> sheetKeys(const SheetItems &items)
{
    std::unordered_map<std::string, int> seen;
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const Records::SheetItem &item : items) {
        std::string moment = toStd(item.date.toIsoText());
        // Two items of the same moment get "#0" and "#1", which makes the keys of one list unique.
        // Name, price and status are left out, so an item keeps its identity through edits.
        const int n = seen[moment]++;
        keys.push_back(moment + '#' + std::to_string(n));
    }
    return keys;
}

std::unordered_map<std::string, size_t> indexOf(const std::vector<std::string> &keys)
{
    std::unordered_map<std::string, size_t> out;
    for (size_t i = 0; i < keys.size(); ++i)
        out.emplace(keys[i], i);
    return out;
}

template<typename T, typename Merge>
std::optional<std::vector<T>> mergeDocument(const std::optional<std::vector<T>> &base,
                                            const std::optional<std::vector<T>> &ours,
                                            const std::optional<std::vector<T>> &theirs, Merge merge)
{
    if (!ours && !theirs)
        return std::nullopt;
    const std::vector<T> none;
    // A missing document takes part as an empty list, which makes it a removal of everything in
    // the base.
    std::vector<T> merged = merge(base ? *base : none, ours ? *ours : none, theirs ? *theirs : none);
    const bool deleted = base && (!ours || !theirs);
    // A deletion stands only if nothing is left. With milk in the base, ours deleted and theirs
    // holding milk and tea, the document lives on with tea alone. An empty list that neither side
    // deleted stays an existing, empty document.
    if (deleted && merged.empty())
        return std::nullopt;
    return merged;
}

} // namespace

DailyItems dailyItems(const DailyItems &base, const DailyItems &ours, const DailyItems &theirs)
{
    return mergeByCounts(base, ours, theirs, dailyKey);
}

Json cashEntries(const Json &base, const Json &ours, const Json &theirs)
{
    return arrayOf(mergeByCounts(entriesOf(base), entriesOf(ours), entriesOf(theirs), cashKey));
}

SheetItems sheetItems(const SheetItems &base, const SheetItems &ours, const SheetItems &theirs)
{
    const std::vector<std::string> baseKeys = sheetKeys(base);
    const std::vector<std::string> oursKeys = sheetKeys(ours);
    const std::vector<std::string> theirsKeys = sheetKeys(theirs);
    const auto inBase = indexOf(baseKeys);
    const auto inTheirs = indexOf(theirsKeys);

    std::vector<std::optional<Records::SheetItem>> kept(ours.size());
    std::unordered_map<std::string, size_t> matched; // identity -> the item of ours theirs' item is
    for (size_t i = 0; i < ours.size(); ++i) {
        const auto b = inBase.find(oursKeys[i]);
        const auto t = inTheirs.find(oursKeys[i]);
        const Records::SheetItem &o = ours[i];
        // The deletion wins even when ours has edited the item since. This test must come first:
        // past it, an item found in the base is known to be in theirs, so t can be dereferenced
        // below.
        if (b != inBase.end() && t == inTheirs.end())
            continue; // deleted by theirs
        if (b != inBase.end()) {
            // On both sides: each field from the side that changed it, ours when both did.
            const Records::SheetItem &was = base[b->second];
            const Records::SheetItem &their = theirs[t->second];
            // Starting from ours settles the case where both changed a field. From "Tea" at 10,
            // ours with 12 and theirs with "Green tea" give "Green tea" at 12.
            Records::SheetItem m = o;
            if (o.name == was.name)
                m.name = their.name;
            if (o.price == was.price)
                m.price = their.price;
            if (o.status == was.status)
                m.status = their.status;
            kept[i] = m;
            matched.emplace(oursKeys[i], i);
            continue;
        }
        kept[i] = o; // added by ours
        // Items added by both under one identity but with different content are not matched.
        // Theirs then counts as an addition below, and both are kept.
        if (t != inTheirs.end() && theirs[t->second] == o)
            matched.emplace(oursKeys[i], i); // added by both, alike: one item
    }
    std::vector<TheirsPlace> places(theirs.size());
    for (size_t j = 0; j < theirs.size(); ++j) {
        const auto m = matched.find(theirsKeys[j]);
        if (m != matched.end())
            places[j] = {TheirsPlace::Matched, m->second};
        else if (!inBase.count(theirsKeys[j]))
            places[j].kind = TheirsPlace::Addition;
        // else: in the base, not kept by ours: deleted there
    }
    return arrange(std::move(kept), theirs, places);
}

std::optional<DailyItems> dailyDocument(const std::optional<DailyItems> &base, const std::optional<DailyItems> &ours,
                                        const std::optional<DailyItems> &theirs)
{
    return mergeDocument(base, ours, theirs, dailyItems);
}

std::optional<SheetItems> sheetDocument(const std::optional<SheetItems> &base, const std::optional<SheetItems> &ours,
                                        const std::optional<SheetItems> &theirs)
{
    return mergeDocument(base, ours, theirs, sheetItems);
}

// The sent list becomes the base only when theirs shows all of its changes. Otherwise the old base
// stays, and a later merge still sees those changes as ours.
DailyItems baseAfterSend(const DailyItems &base, const DailyItems &sent, const DailyItems &theirs)
{
    return holdsChangesByCounts(base, sent, theirs, dailyKey) ? sent : base;
}

Json cashBaseAfterSend(const Json &base, const Json &sent, const Json &theirs)
{
    return holdsChangesByCounts(entriesOf(base), entriesOf(sent), entriesOf(theirs), cashKey) ? sent : base;
}

SheetItems baseAfterSend(const SheetItems &base, const SheetItems &sent, const SheetItems &theirs)
{
    const std::vector<std::string> baseKeys = sheetKeys(base);
    const std::vector<std::string> sentKeys = sheetKeys(sent);
    const auto inBase = indexOf(baseKeys);
    const auto inSent = indexOf(sentKeys);
    const auto inTheirs = indexOf(sheetKeys(theirs));
    for (size_t i = 0; i < sent.size(); ++i) {
        const Records::SheetItem &s = sent[i];
        const auto b = inBase.find(sentKeys[i]);
        // Such an item may since have been edited or deleted in theirs without speaking against
        // the write.
        if (b != inBase.end() && base[b->second] == s)
            continue; // not changed by the write
        const auto t = inTheirs.find(sentKeys[i]);
        if (t == inTheirs.end())
            return base; // an item the write added or changed is not there
        const Records::SheetItem &their = theirs[t->second];
        if (b == inBase.end()) {
            if (!(their == s))
                return base;
            continue;
        }
        // Only the fields the write changed must have arrived. If it changed the price alone,
        // another name in theirs is accepted.
        const Records::SheetItem &was = base[b->second];
        if ((s.name != was.name && their.name != s.name) || (s.price != was.price && their.price != s.price)
            || (s.status != was.status && their.status != s.status))
            return base;
    }
    // Removed items don't occur in sent, so the loop above can't see them and the base has to be
    // walked as well.
    for (size_t i = 0; i < base.size(); ++i)
        if (!inSent.count(baseKeys[i]) && inTheirs.count(baseKeys[i]))
            return base; // an item the write removed is still there
    return sent;
}

} // namespace ThreeWayMerge
