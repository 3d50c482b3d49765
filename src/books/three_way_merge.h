#pragma once

#include "books/sheet_book.h"
#include "core/json.h"
#include "core/records.h"

#include <optional>
#include <vector>

// Three-way merges of the books' records, for a write that found the cloud changed by another
// device: `base` is the last version this device and the cloud both had, `ours` what this device
// holds now, `theirs` what the cloud holds now. Pure: no I/O.
//
// What is kept:
// - Daily items have no identity of their own: equal items (name, price, time) are one value
//   counted as often as it occurs. Each side's change of a value's count against the base is
//   applied: additions on both sides are all kept (two equal purchases stay two), a removal on one
//   side removes, and when both sides removed copies of one value the larger removal is taken (they
//   may have removed the same copy). An edit is the removal of the old item and the addition of the
//   new one, so edits on both sides keep both new items.
// - Cash-book entries are merged the same way, by their content (every stored field).
// - Sheet items are known by the moment they were added ("date"; a second item of the same moment
//   by its place among them). A field (name, price, mark) changed on one side is taken from that
//   side, from ours when both changed it; an item deleted on one side is deleted; an item added on
//   either side is kept (both, when both sides added different items of one moment).
//
// Order: ours is kept as it is, less what theirs removed; each item only theirs has is placed after
// the item that precedes it in theirs (the front when none does), so an edit there stays in its
// place and their new items, which the screens put at the front, come first.
namespace ThreeWayMerge {

using DailyItems = std::vector<Records::DailyItem>;

DailyItems dailyItems(const DailyItems &base, const DailyItems &ours, const DailyItems &theirs);
SheetItems sheetItems(const SheetItems &base, const SheetItems &ours, const SheetItems &theirs);
// Arrays of cash-book entries (a non-array counts as empty).
Json cashEntries(const Json &base, const Json &ours, const Json &theirs);

// Documents that may be missing on a side: nothing is a document never written there, or deleted.
// A side that had the base and lacks the document deleted it: its items count as removed, and the
// merged document is gone when nothing the other side added is left; otherwise it exists when
// either side has it.
std::optional<DailyItems> dailyDocument(const std::optional<DailyItems> &base, const std::optional<DailyItems> &ours,
                                        const std::optional<DailyItems> &theirs);
std::optional<SheetItems> sheetDocument(const std::optional<SheetItems> &base, const std::optional<SheetItems> &ours,
                                        const std::optional<SheetItems> &theirs);

// The base to merge against after a write of ours (`sent`) whose fate is unknown (its answer was
// lost, or it is resent after a restart): `sent` when theirs holds every change `sent` made to
// `base`, so that our write counts as landed, otherwise `base`. Merging against `base` when our
// write had landed would count our additions once as ours and once as theirs, and double them.
DailyItems baseAfterSend(const DailyItems &base, const DailyItems &sent, const DailyItems &theirs);
SheetItems baseAfterSend(const SheetItems &base, const SheetItems &sent, const SheetItems &theirs);
Json cashBaseAfterSend(const Json &base, const Json &sent, const Json &theirs);

} // namespace ThreeWayMerge
