/*
 * Keeps catalog-wide answers up to date as records come, change and go. stateOf packs one record
 * into a flag byte. inserted, removed and changed adjust per-flag counts through tally, with a
 * second set of counts for selected entries only, and they shift the ascending list of selected
 * indices. The index also keeps a map from serial number to record and a count for each raw image
 * name. Records are keyed by address, so the catalog must call these methods for each record it
 * adds, changes or drops.
 */
#include "catalog/CatalogEntryIndex.h"

#include "catalog/VQFileCatalog.h"

#include <algorithm>
#include <bit>

namespace {

// An absent value is neutral; a value that is no number counts as changed.
bool differs(const VQFileCatalogEntry& record, const QString& key, double neutral) {
    // An absent value counts as neutral. A text such as "abc" cannot be read as a number and
    // counts as changed, while a contrast of 1.0 counts as unchanged.
    const QVariant value = record.value(key);
    if (!value.isValid())
        return false;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return !ok || number != neutral;
}

bool isModified(const VQFileCatalogEntry& record) {
    const QString& rotation = entryKey<kEntryRotationKey>();
    const QString& sharpness = entryKey<kEntrySharpnessKey>();
    const QString& contrast = entryKey<kEntryContrastKey>();
    const QString& saturation = entryKey<kEntrySaturationKey>();
    const QString& brightness = entryKey<kEntryBrightnessKey>();
    const QString& redEye = entryKey<kEntryRedEyeKey>();
    if (differs(record, rotation, 0) || differs(record, sharpness, 0) ||
        differs(record, contrast, 1.0) || differs(record, saturation, 1.0) ||
        differs(record, brightness, 1.0))
        return true;
    // A red-eye list counts as a modification only when it holds at least one spot.
    const QVariant spots = record.value(redEye);
    return spots.isValid() && !spots.toList().isEmpty();
}

} // namespace

uint8_t CatalogEntryIndex::stateOf(const VQFileCatalogEntry& record) {
    const QString& selected = entryKey<kEntrySelectedKey>();
    const QString& marker = entryKey<kEntryMarkerKey>();
    const QString& enabled = entryKey<kEntryEnabledKey>();
    uint8_t state = 0;
    if (record.flag(selected, false))
        state |= Selected;
    if (record.flag(marker, true))
        state |= Marked;
    if (isModified(record))
        state |= Modified;
    if (record.flag(enabled, true))
        state |= Enabled;
    // URL and LocalFile exclude each other, and a raw record sets neither flag.
    if (record.isURL())
        state |= URL;
    else if (!record.isRaw())
        state |= LocalFile;
    return state;
}

int CatalogEntryIndex::bit(Flag flag) {
    // This gives the flag's position as a bit number: Marked (2) is 1 and URL (32) is 5.
    return std::countr_zero(unsigned(flag));
}

// Each set bit adds the sign to its count, and adds it to the selected count too when the state is
// selected. A state of Selected|Marked (3) with sign 1 raises counts[0] and counts[1] and
// selectedCounts[0] and selectedCounts[1].
void CatalogEntryIndex::tally(uint8_t state, int sign) {
    for (int i = 0; i < kFlagCount; ++i) {
        if (!(state & (1u << i)))
            continue;
        _counts[i] += sign;
        if (state & Selected)
            _selectedCounts[i] += sign;
    }
}

namespace {

QString rawImageName(const VQFileCatalogEntry& record) {
    return record.isRaw() ? record.value(entryKey<kEntryRawImageNameKey>()).toString() : QString();
}

} // namespace

void CatalogEntryIndex::inserted(const VQFileCatalogEntry& record, int index) {
    const uint8_t state = stateOf(record);
    _states.insert_or_assign(&record, state);
    tally(state, 1);
    const QVariant serial = record.value(entryKey<kEntrySerialNumberKey>());
    // try_emplace keeps the first record holding a serial number, so a later duplicate does not
    // replace it.
    if (serial.isValid())
        _bySerialNumber.try_emplace(serial.toInt(), &record);
    if (const QString name = rawImageName(record); !name.isNull())
        ++_rawImageNames[name];
    // Mutable iterators only where something moves: they detach the list
    // even when it is empty, for every entry added.
    const qsizetype at =
        std::lower_bound(_selected.cbegin(), _selected.cend(), index) - _selected.cbegin();
    for (qsizetype i = at; i < _selected.size(); ++i)
        ++_selected[i];
    if (state & Selected)
        _selected.insert(at, index);
}

void CatalogEntryIndex::removed(const VQFileCatalogEntry& record, int index) {
    const auto held = _states.find(&record);
    // A record that the index never held is ignored, so its counts are not decremented twice.
    if (held == _states.end())
        return;
    tally(held->second, -1);
    _states.erase(held);
    const QVariant serial = record.value(entryKey<kEntrySerialNumberKey>());
    // The serial entry is erased only when it points at this record, so removing a duplicate
    // leaves the first holder of that number in the map.
    if (const auto numbered =
            serial.isValid() ? _bySerialNumber.find(serial.toInt()) : _bySerialNumber.end();
        numbered != _bySerialNumber.end() && numbered->second == &record)
        _bySerialNumber.erase(numbered);
    if (const QString name = rawImageName(record); !name.isNull() && --_rawImageNames[name] <= 0)
        _rawImageNames.remove(name);
    // With [2, 5, 7] and index 5 removed, the 5 is erased and the later indices shift down, giving
    // [2, 6].
    auto at = std::lower_bound(_selected.begin(), _selected.end(), index);
    if (at != _selected.end() && *at == index)
        at = _selected.erase(at);
    for (auto it = at; it != _selected.end(); ++it)
        --*it;
}

void CatalogEntryIndex::replace(uint8_t& held, uint8_t state, int index) {
    tally(held, -1);
    tally(state, 1);
    // The selected list is touched only when the Selected bit flips; the counts are replaced every
    // time.
    if ((held ^ state) & Selected) {
        const auto at = std::lower_bound(_selected.begin(), _selected.end(), index);
        if (state & Selected)
            _selected.insert(at - _selected.begin(), index);
        else if (at != _selected.end() && *at == index)
            _selected.erase(at);
    }
    held = state;
}

void CatalogEntryIndex::clear() {
    _states.clear();
    _counts.fill(0);
    _selectedCounts.fill(0);
    _selected.clear();
    _bySerialNumber.clear();
    _rawImageNames.clear();
}
