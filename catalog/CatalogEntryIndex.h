#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <unordered_map>

class VQFileCatalogEntry;

// What the catalog is asked about its entries as a whole (is any photo
// modified, how many are selected or marked, does the selection hold a missing
// file or a web photo, which entry has a serial number, is a name of a picture
// held in the document taken), kept as entries come, change and go, so that no
// such question walks the entries. Each entry's state is worked out from its
// record whenever the catalog changed that record; the counts are the sums of
// those states. The indices of the selected entries are kept in order, moved
// along as entries are inserted and removed. A record's serial number and
// picture name are read when it comes in: the catalog never changes them on an
// entry it holds.
class CatalogEntryIndex {
public:
    enum Flag : uint8_t {
        Selected = 1 << 0,
        Marked = 1 << 1,
        // Turned, enhanced or red-eye filtered: a save back would rewrite it.
        Modified = 1 << 2,
        Enabled = 1 << 3,
        LocalFile = 1 << 4,
        URL = 1 << 5,
    };
    static constexpr int kFlagCount = 6;

    static uint8_t stateOf(const VQFileCatalogEntry& record);

    // The record now stands at the index; those at and after it move up one.
    void inserted(const VQFileCatalogEntry& record, int index);
    // The record left the index; those after it move down one.
    void removed(const VQFileCatalogEntry& record, int index);
    // The catalog changed the record; false for a record it doesn't hold.
    // `indexOf` answers the record's index, asked only when its selection changed.
    template <typename IndexOf> bool changed(const VQFileCatalogEntry& record, IndexOf&& indexOf) {
        const auto held = _states.find(&record);
        if (held == _states.end())
            return false;
        const uint8_t state = stateOf(record);
        if (state != held->second)
            replace(held->second, state, (state ^ held->second) & Selected ? int(indexOf()) : -1);
        return true;
    }
    // Whether the record is an entry; the address alone is looked at, so that a
    // record that went may be asked after.
    bool holds(const VQFileCatalogEntry* record) const { return _states.contains(record); }
    void clear();

    // Entries with the flag; with `Selected` among them too, when asked so.
    int count(Flag flag) const { return _counts[bit(flag)]; }
    int selectedWith(Flag flag) const { return _selectedCounts[bit(flag)]; }
    // Ascending.
    const QList<int>& selectedIndices() const { return _selected; }
    // The entry with the serial number; null for none.
    const VQFileCatalogEntry* withSerialNumber(int serialNumber) const {
        const auto found = _bySerialNumber.find(serialNumber);
        return found != _bySerialNumber.end() ? found->second : nullptr;
    }
    bool holdsRawImageName(const QString& name) const { return _rawImageNames.contains(name); }

private:
    static int bit(Flag flag);
    void tally(uint8_t state, int sign);
    // The held state becomes `state`; the index is the record's when its selection changed.
    void replace(uint8_t& held, uint8_t state, int index);

    // Standard maps, whose nodes come one by one: a QHash grows its blocks in
    // steps, a large allocation every few entries added.
    std::unordered_map<const VQFileCatalogEntry*, uint8_t> _states;
    std::array<int, kFlagCount> _counts{};
    std::array<int, kFlagCount> _selectedCounts{};
    QList<int> _selected;
    std::unordered_map<int, const VQFileCatalogEntry*> _bySerialNumber;
    // How many entries carry each name of a picture held in the document.
    QHash<QString, int> _rawImageNames;
};
