// The table type of the settings document: keys stay in the order they
// were read or added (a save writes them back in that order), and are found
// through a hash index, so that reading a file of n keys takes time in
// proportion to n.  A plain ordered list would compare every new key with
// all the keys before it.
//
// It offers what the TOML library asks of a table type (the members of its
// own ordered table); adding a key that is there already throws, as there.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

// Stores the pairs in a vector, items_, and maps each key to its position there in index_. Lookups
// go through the index and come back as vector iterators, while iteration and comparison use the
// vector alone. Insertions all pass through add, which refuses a key already present. Removals
// drop the keys from the index and, unless the last pair goes, renumber those behind. Both members
// must agree after every change: index_ holds each key of items_ once, with its position. Callers
// must therefore not alter a key through an iterator.
template <typename Key, typename Val>
class settings_table {
public:
    using key_type = Key;
    using mapped_type = Val;
    using value_type = std::pair<Key, Val>;
    using container_type = std::vector<value_type>;
    using reference = typename container_type::reference;
    using const_reference = typename container_type::const_reference;
    using pointer = typename container_type::pointer;
    using const_pointer = typename container_type::const_pointer;
    using iterator = typename container_type::iterator;
    using const_iterator = typename container_type::const_iterator;
    using size_type = typename container_type::size_type;
    using difference_type = typename container_type::difference_type;
    using key_compare = std::equal_to<Key>;

    settings_table() = default;
    settings_table(const settings_table &) = default;
    settings_table(settings_table &&) noexcept = default;
    settings_table &operator=(const settings_table &) = default;
    settings_table &operator=(settings_table &&) noexcept = default;
    ~settings_table() = default;

    template <typename InputIterator>
    settings_table(InputIterator first, InputIterator last) {
        // A repeated key in the range makes push_back throw, so construction fails rather than
        // keeping the first or last value.
        for (; first != last; ++first) push_back(*first);
    }
    settings_table(std::initializer_list<value_type> values) {
        for (const value_type &v : values) push_back(v);
    }
    settings_table &operator=(std::initializer_list<value_type> values) {
        // The old pairs go first; if a key repeats in values, the table is left with the pairs
        // before the repeat.
        clear();
        for (const value_type &v : values) push_back(v);
        return *this;
    }

    iterator begin() noexcept { return items_.begin(); }
    iterator end() noexcept { return items_.end(); }
    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.end(); }
    const_iterator cbegin() const noexcept { return items_.cbegin(); }
    const_iterator cend() const noexcept { return items_.cend(); }

    bool empty() const noexcept { return items_.empty(); }
    std::size_t size() const noexcept { return items_.size(); }
    std::size_t max_size() const noexcept { return items_.max_size(); }

    void clear() {
        items_.clear();
        index_.clear();
    }

    void push_back(const value_type &v) { add(v.first, v.second); }
    // add looks for a duplicate before it moves anything, so v is intact when the key is already
    // there.
    void push_back(value_type &&v) { add(std::move(v.first), std::move(v.second)); }
    void emplace_back(key_type k, mapped_type v) { add(std::move(k), std::move(v)); }
    void insert(value_type kv) { add(std::move(kv.first), std::move(kv.second)); }
    void emplace(key_type k, mapped_type v) { add(std::move(k), std::move(v)); }
    void pop_back() {
        // The index entry goes first, because its key is read from the pair about to be destroyed.
        // The table must not be empty.
        index_.erase(items_.back().first);
        items_.pop_back();
    }

    std::size_t count(const key_type &key) const { return index_.count(key); }
    bool contains(const key_type &key) const { return index_.count(key) != 0; }

    iterator find(const key_type &key) noexcept {
        auto it = index_.find(key);
        // The stored position turns into an iterator by plain vector arithmetic, so a stale
        // position would give the wrong pair.
        return it == index_.end() ? items_.end() : items_.begin() + static_cast<difference_type>(it->second);
    }
    const_iterator find(const key_type &key) const noexcept {
        auto it = index_.find(key);
        return it == index_.end() ? items_.end() : items_.begin() + static_cast<difference_type>(it->second);
    }

    // The reference points into the vector, so adding a key may invalidate it when the storage
    // grows.
    mapped_type &at(const key_type &k) {
        auto it = find(k);
        if (it == end()) throw std::out_of_range("settings_table: no such element");
        return it->second;
    }
    const mapped_type &at(const key_type &k) const {
        auto it = find(k);
        if (it == end()) throw std::out_of_range("settings_table: no such element");
        return it->second;
    }

    mapped_type &operator[](const key_type &k) {
        auto it = find(k);
        if (it != end()) return it->second;
        // A missing key is added at the end with a default value, so even a read through this
        // overload can grow the table.
        add(k, mapped_type{});
        return items_.back().second;
    }
    // A const table cannot add, so a missing key throws here.
    const mapped_type &operator[](const key_type &k) const { return at(k); }

    // Erasing moves the keys after the gap: their places are counted again.
    iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
    iterator erase(iterator pos) { return erase(const_iterator(pos)); }
    iterator erase(const_iterator first, const_iterator last) {
        const size_type from = static_cast<size_type>(first - items_.cbegin());
        // Must run before items_.erase, while the keys can still be read from the range.
        for (auto it = first; it != last; ++it) index_.erase(it->first);
        iterator next = items_.erase(first, last);
        // With keys a, b, c, d, erasing b sets c from 2 to 1 and d from 3 to 2. The cost grows
        // with the number of pairs behind the gap.
        renumber(from);
        return next;
    }
    size_type erase(const key_type &key) {
        auto it = find(key);
        if (it == end()) return 0;
        erase(const_iterator(it));
        return 1;
    }

    key_compare key_comp() const { return key_compare(); }

    void swap(settings_table &other) noexcept {
        items_.swap(other.items_);
        index_.swap(other.index_);
    }

    // Order counts: the same pairs in another order compare unequal.
    friend bool operator==(const settings_table &a, const settings_table &b) { return a.items_ == b.items_; }
    friend bool operator!=(const settings_table &a, const settings_table &b) { return !(a == b); }

private:
    template <typename K, typename V>
    void add(K &&k, V &&v) {
        if (index_.count(k)) throw std::out_of_range("settings_table: value already exists");
        items_.emplace_back(std::forward<K>(k), std::forward<V>(v));
        try {
            // The key is taken from the stored pair, since k may have been moved from by now.
            index_.emplace(items_.back().first, items_.size() - 1);
        } catch (...) {
            // If the index cannot grow, the new pair is taken out again so that both members still
            // agree.
            items_.pop_back();
            throw;
        }
    }
    void renumber(size_type from) {
        // Every key from here on is already in the index, so this overwrites positions and inserts
        // nothing.
        for (size_type i = from; i < items_.size(); ++i) index_[items_[i].first] = i;
    }

    container_type items_;
    std::unordered_map<Key, size_type> index_;
};
