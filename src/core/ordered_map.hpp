// An insertion-ordered map: iteration follows the order in which keys were
// first inserted.
//
//   core::OrderedMap<std::string, int> m;
//   m["b"] = 1;  m["a"] = 2;
//   m.insert_or_assign("b", 3);        // "b" keeps its first position
//   for (const auto& [key, value] : m) // "b" 3, then "a" 2
//   m.erase("b");  m["b"] = 4;         // erased and inserted again: now last
//
// Entries are `std::pair<const K, V>` as in std::map.  They live in blocks
// of several entries: a braced list, a copy or reserve() makes one block for
// all the entries it is for, and an insertion that finds no room left makes
// a block as large as the map so far (at least two entries), so a map grown
// one entry at a time takes a block per doubling; the first block also holds
// the first order of the entries, so a map that keeps to its first room is
// one allocation; an entry never moves, so
// references and pointers to entries stay valid until that entry is erased,
// also when the map is moved or swapped (iterators are invalidated by
// insertion and erasure, like a vector's).
// Lookup is by hash once the map holds more than a few entries (a small map
// compares its keys in turn and keeps no hash index);
// erasure is linear in the number of entries after the erased one.  A map
// holds at most 2^32 - 1 entries (std::length_error beyond).
//
// A braced list moves its values into the map:
//   OrderedMap<std::string, std::vector<int>> m{{"a", std::move(big)}};  // no copy
//
// V may be an incomplete type where the map is declared (a dynamic value
// type can hold a map of itself).
//
// Hash is a stateless, default-constructible hasher of K.
//
// at() throws core::KeyError; its message is the key as Python prints it
// ('text' in single quotes, integers as digits), or "key not found" for other
// key types.
#pragma once

#include <algorithm>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/errors.hpp"

namespace core {

namespace ordered_map_detail {

// Text naming a missing key in a KeyError.
template <typename K>
std::string key_text(const K& key) {
    if constexpr (std::is_convertible_v<const K&, std::string_view>) {
        const std::string_view text(key);
        std::string out;
        out.reserve(text.size() + 2);
        out.push_back('\'');
        out.append(text);
        out.push_back('\'');
        return out;
    } else if constexpr (std::is_integral_v<K> && !std::is_same_v<K, bool> &&
                         !std::is_same_v<K, char>) {
        // Digits without going through any locale-dependent routine.
        using U = std::make_unsigned_t<K>;
        const bool negative = key < 0;
        U u = negative ? static_cast<U>(U{0} - static_cast<U>(key)) : static_cast<U>(key);
        std::string digits;
        do {
            digits.insert(digits.begin(), static_cast<char>('0' + u % 10));
            u /= 10;
        } while (u != 0);
        return negative ? "-" + digits : digits;
    } else {
        return "key not found";
    }
}

}  // namespace ordered_map_detail

template <typename K, typename V, typename Hash = std::hash<K>>
class OrderedMap {
public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<const K, V>;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;

    // One element of a braced list.  The elements of a std::initializer_list
    // are const, so its key and value are mutable to let the map take them
    // (an initializer list of `value_type` could only be copied from).
    struct Item {
        mutable K key;
        mutable V value;

        template <typename A, typename B>
            requires std::constructible_from<K, A&&> && std::constructible_from<V, B&&>
        Item(A&& k, B&& v) : key(std::forward<A>(k)), value(std::forward<B>(v)) {}
        // For a value or key given as a braced list of its own.
        Item(K k, V v) : key(std::move(k)), value(std::move(v)) {}
        template <typename A, typename B>
            requires std::constructible_from<K, const A&> && std::constructible_from<V, const B&>
        Item(const std::pair<A, B>& p) : key(p.first), value(p.second) {}
        template <typename A, typename B>
            requires std::constructible_from<K, A&&> && std::constructible_from<V, B&&>
        Item(std::pair<A, B>&& p) : key(std::move(p.first)), value(std::move(p.second)) {}
    };

private:
    template <bool Const>
    class Iter {
        using Base = const std::uintptr_t*;

    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = OrderedMap::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;

        Iter() = default;
        explicit Iter(Base it) : it_(it) {}
        // A mutable iterator converts to a const one.
        template <bool C = Const, typename = std::enable_if_t<C>>
        Iter(const Iter<false>& other) : it_(other.base()) {}

        reference operator*() const { return *OrderedMap::entry_at(*it_); }
        pointer operator->() const { return OrderedMap::entry_at(*it_); }
        reference operator[](difference_type n) const { return *OrderedMap::entry_at(it_[n]); }

        Iter& operator++() { ++it_; return *this; }
        Iter operator++(int) { Iter t = *this; ++it_; return t; }
        Iter& operator--() { --it_; return *this; }
        Iter operator--(int) { Iter t = *this; --it_; return t; }
        Iter& operator+=(difference_type n) { it_ += n; return *this; }
        Iter& operator-=(difference_type n) { it_ -= n; return *this; }
        friend Iter operator+(Iter a, difference_type n) { return a += n; }
        friend Iter operator+(difference_type n, Iter a) { return a += n; }
        friend Iter operator-(Iter a, difference_type n) { return a -= n; }
        friend difference_type operator-(const Iter& a, const Iter& b) { return a.it_ - b.it_; }
        friend bool operator==(const Iter& a, const Iter& b) { return a.it_ == b.it_; }
        friend auto operator<=>(const Iter& a, const Iter& b) { return a.it_ <=> b.it_; }

        Base base() const { return it_; }

    private:
        Base it_{};
    };

public:
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    OrderedMap() = default;

    // The keys and values of `items` are moved into the map, not copied.
    // Later duplicates of a key assign its value and keep its first position.
    OrderedMap(std::initializer_list<Item> items) : OrderedMap() {
        if (items.size() == 0) return;
        reserve(items.size());
        for (const Item& item : items) {
            if (const size_type pos = position(item.key); pos != size_) {
                entry(pos)->second = std::move(item.value);
            } else {
                append_at(std::move(item.key), std::move(item.value));
            }
        }
    }

    OrderedMap(const OrderedMap& other) : OrderedMap() {
        if (other.empty()) return;
        reserve(other.size_);
        for (const value_type& item : other) append_at(item);
    }

    OrderedMap(OrderedMap&& other) noexcept { swap(other); }

    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) {
            OrderedMap copy(other);
            swap(copy);
        }
        return *this;
    }

    // The entries of `other` are taken before the old ones go, so a map may
    // be given a map held in one of its own values.
    OrderedMap& operator=(OrderedMap&& other) noexcept {
        if (this != &other) {
            OrderedMap taken(std::move(other));
            swap(taken);
        }
        return *this;
    }

    ~OrderedMap() { release(); }

    void swap(OrderedMap& other) noexcept {
        std::swap(order_, other.order_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(block_, other.block_);
        index_.swap(other.index_);
    }

    // --- size -------------------------------------------------------------
    size_type size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    void clear() noexcept {
        release();
        order_ = nullptr;
        size_ = 0;
        capacity_ = 0;
        block_ = nullptr;
        index_.reset();
    }
    // Room for `n` entries in all: in the order (and the index) of the map,
    // and for the entries themselves (one block for those beyond the room
    // left).
    void reserve(size_type n) {
        if (n > 0 && fresh()) {
            start(n);
            return;
        }
        if (n > capacity_) grow(n);
        if (index_ && table_size(n) > index_->slots.size()) rebuild_index(n);
        if (n > size_ && n - size_ > room_left()) make_block(n - size_);
    }

    // --- iteration in insertion order -------------------------------------
    iterator begin() noexcept { return iterator(order_); }
    iterator end() noexcept { return iterator(order_ + size_); }
    const_iterator begin() const noexcept { return const_iterator(order_); }
    const_iterator end() const noexcept { return const_iterator(order_ + size_); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    // The keys in insertion order.
    std::vector<K> keys() const {
        std::vector<K> out;
        out.reserve(size_);
        for (const value_type& entry : *this) out.push_back(entry.first);
        return out;
    }

    // --- lookup -----------------------------------------------------------
    iterator find(const K& key) { return begin() + static_cast<difference_type>(position(key)); }
    const_iterator find(const K& key) const {
        return begin() + static_cast<difference_type>(position(key));
    }
    bool contains(const K& key) const { return position(key) != size_; }
    size_type count(const K& key) const { return contains(key) ? 1 : 0; }

    // The value of `key`; throws core::KeyError when it is absent.
    V& at(const K& key) { return const_cast<V&>(std::as_const(*this).at(key)); }
    const V& at(const K& key) const {
        const size_type pos = position(key);
        if (pos == size_) throw core::KeyError(ordered_map_detail::key_text(key));
        return entry(pos)->second;
    }

    // A copy of the value of `key`, or `fallback` when it is absent.
    V get(const K& key, V fallback) const {
        const size_type pos = position(key);
        return pos == size_ ? std::move(fallback) : entry(pos)->second;
    }

    // The value of `key`, inserting a default-constructed value at the end
    // when it is absent.
    V& operator[](const K& key) { return try_emplace(key).first->second; }
    V& operator[](K&& key) { return try_emplace(std::move(key)).first->second; }

    // --- insertion --------------------------------------------------------
    // Sets `key` to `value`: an existing key keeps its position, a new one
    // goes to the end.  `second` is true when the key was new.
    template <typename M>
    std::pair<iterator, bool> insert_or_assign(const K& key, M&& value) {
        auto [it, inserted] = try_emplace(key, std::forward<M>(value));
        if (!inserted) it->second = std::forward<M>(value);
        return {it, inserted};
    }
    template <typename M>
    std::pair<iterator, bool> insert_or_assign(K&& key, M&& value) {
        if (const size_type pos = position(key); pos != size_) {
            entry(pos)->second = std::forward<M>(value);
            return {begin() + static_cast<difference_type>(pos), false};
        }
        return {append_at(std::move(key), std::forward<M>(value)), true};
    }

    // Inserts `key` with a value built from `args` when it is absent; leaves
    // an existing entry untouched.  `second` is true when the key was new.
    template <typename... Args>
    std::pair<iterator, bool> try_emplace(const K& key, Args&&... args) {
        if (const size_type pos = position(key); pos != size_) {
            return {begin() + static_cast<difference_type>(pos), false};
        }
        return {append_at(std::piecewise_construct, std::forward_as_tuple(key),
                       std::forward_as_tuple(std::forward<Args>(args)...)),
                true};
    }
    template <typename... Args>
    std::pair<iterator, bool> try_emplace(K&& key, Args&&... args) {
        if (const size_type pos = position(key); pos != size_) {
            return {begin() + static_cast<difference_type>(pos), false};
        }
        return {append_at(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                       std::forward_as_tuple(std::forward<Args>(args)...)),
                true};
    }

    // Like std::map::insert: an existing key is left untouched.
    std::pair<iterator, bool> insert(const value_type& item) {
        return try_emplace(item.first, item.second);
    }
    std::pair<iterator, bool> insert(value_type&& item) {
        return try_emplace(item.first, std::move(item.second));
    }

    // --- erasure ----------------------------------------------------------
    // Removes `key`; returns 1 when it was there, 0 otherwise.  A key erased
    // and inserted again goes to the end.
    size_type erase(const K& key) {
        const size_type pos = position(key);
        if (pos == size_) return 0;
        erase_at(pos);
        return 1;
    }
    // Removes the entry at `it`; returns the iterator to the next entry.
    iterator erase(const_iterator it) {
        const auto pos = static_cast<size_type>(it - cbegin());
        erase_at(pos);
        return begin() + static_cast<difference_type>(pos);
    }

    // --- comparison -------------------------------------------------------
    // Equal when both hold the same pairs in the same order.
    friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
        if (a.size() != b.size()) return false;
        for (size_type i = 0; i < a.size(); ++i) {
            if (!(a.entry(i)->first == b.entry(i)->first)) return false;
            if (!(a.entry(i)->second == b.entry(i)->second)) return false;
        }
        return true;
    }

private:
    // The hash index: an open-addressed table of positions (each stored
    // plus one; 0 marks a free slot), probed linearly from the slot its
    // key's hash picks, at most three quarters full.  The keys stay in the
    // entries alone.
    struct Index {
        std::vector<std::uint32_t> slots;
        std::size_t mask = 0;
    };
    // The first slot to probe for a key of hash `h` (the hash spread over
    // every bit, so that small integer keys of a plain hash spread too).
    static std::size_t home(std::size_t h, std::size_t mask) noexcept {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(h) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }
    // A table for `n` entries: a power of two, at least 4/3 of them.
    static std::size_t table_size(size_type n) {
        std::size_t t = 32;
        while (t * 3 < (std::size_t{n} + 1) * 4) t *= 2;
        return t;
    }
    // Makes the index anew, for at least `n` entries, from the present ones.
    void rebuild_index(size_type n) {
        auto index = std::make_unique<Index>();
        index->slots.assign(table_size(std::max(n, size_type{size_})), 0);
        index->mask = index->slots.size() - 1;
        for (size_type i = 0; i < size_; ++i) place(*index, i);
        index_ = std::move(index);
    }
    // Enters the entry at position `pos` (its key absent from the index).
    void place(Index& index, size_type pos) const noexcept {
        std::size_t i = home(Hash{}(entry(pos)->first), index.mask);
        while (index.slots[i] != 0) i = (i + 1) & index.mask;
        index.slots[i] = static_cast<std::uint32_t>(pos + 1);
    }
    // The slot that holds position `pos` (which the index holds).
    std::size_t slot_of(const Index& index, size_type pos) const noexcept {
        std::size_t i = home(Hash{}(entry(pos)->first), index.mask);
        while (index.slots[i] != pos + 1) i = (i + 1) & index.mask;
        return i;
    }
    // Frees slot `i`, moving later entries of its run back so that every
    // probe still reaches its entry.
    static void free_slot(Index& index, std::size_t i, const OrderedMap& map) noexcept {
        std::size_t j = i;
        for (;;) {
            j = (j + 1) & index.mask;
            const std::uint32_t held = index.slots[j];
            if (held == 0) break;
            const std::size_t k = home(Hash{}(map.entry(held - 1)->first), index.mask);
            // The entry at j may move to i when i lies on its way from k.
            const bool movable = i <= j ? (k <= i || k > j) : (k <= i && k > j);
            if (movable) {
                index.slots[i] = held;
                i = j;
            }
        }
        index.slots[i] = 0;
    }

    // Up to this many entries (a record of a figure or a table has fewer)
    // the keys are compared in turn; a larger map keeps a hash index (and
    // keeps it while it shrinks, until cleared).
    static constexpr size_type kLinear = 16;

    // Where the entries live: in blocks, each a header and room for a
    // number of entries, chained from the newest.  A new entry takes the
    // next unused room of the newest block, or a new block when it has none
    // left.  The order is an array of words, one for each entry in
    // insertion order: the entry's address.  An erased entry is destroyed in
    // place and its room goes on a list of free rooms that new entries take
    // first, so a map that loses and gains entries over and over keeps to
    // the blocks it has (where an entry is too small to hold the list's
    // link, the room stays unused until its block goes with the map).
    struct FreeRoom {
        FreeRoom* next;
    };
    struct BlockHead {
        BlockHead* next;
        std::uint32_t room;  // entries the block has room for
        std::uint32_t used;  // of which taken (erased ones too)
        FreeRoom* free;      // the map's free rooms (kept in the newest block)
        // Words of room for the order after the entries: the first block of
        // a map holds its first order, so that a small map is one
        // allocation; 0 in every later block.
        std::uint32_t order_words;
    };

    static value_type* entry_at(std::uintptr_t word) noexcept { return reinterpret_cast<value_type*>(word); }
    value_type* entry(size_type i) const noexcept { return entry_at(order_[i]); }

    // Sizes and alignments (functions, as V may be incomplete where the map
    // is declared).
    static constexpr std::size_t block_align() {
        return std::max<std::size_t>(alignof(value_type), alignof(BlockHead));
    }
    // The header's size, rounded up so that the entries after it keep
    // their alignment.
    static constexpr std::size_t head_size() {
        return (sizeof(BlockHead) + block_align() - 1) / block_align() * block_align();
    }
    // Plain operator new where it gives the alignment asked for.
    static constexpr bool plain_new(std::size_t align) { return align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__; }
    static void* allocate(std::size_t bytes, std::size_t align) {
        if (plain_new(align)) return ::operator new(bytes);
        return ::operator new(bytes, std::align_val_t{align});
    }
    static void deallocate(void* p, std::size_t align) noexcept {
        if (plain_new(align)) {
            ::operator delete(p);
        } else {
            ::operator delete(p, std::align_val_t{align});
        }
    }

    static value_type* slots_of(BlockHead* b) noexcept {
        return reinterpret_cast<value_type*>(reinterpret_cast<char*>(b) + head_size());
    }
    // Whether a free room can hold the link of the list of free rooms.
    static constexpr bool can_link() {
        return sizeof(value_type) >= sizeof(FreeRoom) && alignof(value_type) >= alignof(FreeRoom);
    }
    // Unused room in the newest block.
    size_type room_left() const noexcept { return block_ == nullptr ? 0 : block_->room - block_->used; }
    // Makes a block with room for `n` entries (n > 0) the newest; the list
    // of free rooms moves to it.
    void make_block(size_type n, size_type order_words = 0) {
        if (n > std::numeric_limits<std::uint32_t>::max() || order_words > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("ordered map too large");
        const std::size_t bytes = order_words == 0 ? head_size() + std::size_t{n} * sizeof(value_type)
                                                   : order_offset(n) + std::size_t{order_words} * sizeof(std::uintptr_t);
        void* raw = allocate(bytes, block_align());
        FreeRoom* const free = block_ != nullptr ? block_->free : nullptr;
        block_ = ::new (raw) BlockHead{block_, static_cast<std::uint32_t>(n), 0, free,
                                       static_cast<std::uint32_t>(order_words)};
    }
    // Where the order starts in a block with room for `n` entries.
    static constexpr std::size_t order_offset(size_type n) {
        const std::size_t end = head_size() + std::size_t{n} * sizeof(value_type);
        return (end + alignof(std::uintptr_t) - 1) / alignof(std::uintptr_t) * alignof(std::uintptr_t);
    }
    static std::uintptr_t* order_area(BlockHead* b) noexcept {
        return reinterpret_cast<std::uintptr_t*>(reinterpret_cast<char*>(b) + order_offset(b->room));
    }
    // A map that has never held anything (or was cleared or moved from).
    bool fresh() const noexcept { return order_ == nullptr && block_ == nullptr && !index_; }
    // The first block, with room for `n` entries and the order of an odd
    // number of words, at least three and at least n (as grow() makes it).
    void start(size_type n) {
        const size_type words = std::max<size_type>(n | 1, 3);
        make_block(n, words);
        order_ = order_area(block_);
        capacity_ = static_cast<std::uint32_t>(words);
    }
    // Whether the order is the one in the first block (it moves out when it
    // grows past that room).
    bool order_in_block() const noexcept {
        if (order_ == nullptr || block_ == nullptr) return false;
        BlockHead* b = block_;
        while (b->next != nullptr) b = b->next;
        return b->order_words != 0 && order_ == order_area(b);
    }
    // The room for one new entry: a free room, else the newest block's
    // next, after a new block as large as the map so far (two entries at
    // least) when it has none.
    value_type* take_slot() {
        if constexpr (can_link()) {
            if (block_ != nullptr && block_->free != nullptr) {
                FreeRoom* const room = block_->free;
                block_->free = room->next;
                room->~FreeRoom();
                return reinterpret_cast<value_type*>(room);
            }
        }
        if (room_left() == 0) make_block(std::max<size_type>(size_, 2));
        return slots_of(block_) + block_->used++;
    }
    // Hands the room of a destroyed entry to the list of free rooms.
    void free_room(value_type* room) noexcept {
        if constexpr (can_link()) block_->free = ::new (static_cast<void*>(room)) FreeRoom{block_->free};
    }

    // The capacity of the order after it is used up: 2c + 1, an odd number
    // of words, which the allocator's steps fit without a word to spare.
    size_type next_capacity() const noexcept { return 2 * size_type{capacity_} + 1; }

    // Makes room for `n` words in the order (n > capacity_): an odd number
    // of them, and at least the three that the allocator's smallest room
    // holds.
    void grow(size_type n) {
        n = std::max<size_type>(n | 1, 3);
        if (n > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("ordered map too large");
        }
        auto* order = static_cast<std::uintptr_t*>(::operator new(n * sizeof(std::uintptr_t)));
        if (size_ != 0) std::memcpy(order, order_, size_ * sizeof(std::uintptr_t));
        if (!order_in_block()) ::operator delete(order_);
        order_ = order;
        capacity_ = static_cast<std::uint32_t>(n);
    }

    // Appends a new entry built from `args` in the room take_slot() gives.
    // A throwing constructor (or a failing index) leaves the entries as they
    // were.
    template <typename... Args>
    iterator append_at(Args&&... args) {
        if (size_ == capacity_) {
            if (fresh()) {
                start(2);
            } else {
                grow(next_capacity());
            }
        }
        value_type* const room = take_slot();
        value_type* made = nullptr;
        try {
            made = ::new (static_cast<void*>(room)) value_type(std::forward<Args>(args)...);
        } catch (...) {
            free_room(room);
            throw;
        }
        order_[size_++] = reinterpret_cast<std::uintptr_t>(made);
        try {
            if (index_) {
                if (table_size(size_) > index_->slots.size()) {
                    rebuild_index(2 * size_type{size_});
                } else {
                    place(*index_, size_ - 1);
                }
            } else if (size_ > kLinear) {
                rebuild_index(std::max(size_type{capacity_}, 2 * size_type{size_}));
            }
        } catch (...) {
            --size_;
            destroy(order_[size_]);
            free_room(made);
            throw;
        }
        return begin() + static_cast<difference_type>(size_ - 1);
    }

    // Destroys the entry of `word` (its room stays with its block).
    static void destroy(std::uintptr_t word) noexcept { entry_at(word)->~value_type(); }

    void erase_at(size_type pos) {
        const std::uintptr_t word = order_[pos];
        if (index_) {
            // Out goes the entry's slot; each later entry's slot, found by
            // its position while the order is still as it was, takes the
            // position it is about to move to (in ascending order, so a
            // slot already lowered is never taken for a later one).
            free_slot(*index_, slot_of(*index_, pos), *this);
            for (size_type i = pos + 1; i < size_; ++i)
                index_->slots[slot_of(*index_, i)] = static_cast<std::uint32_t>(i);
        }
        std::memmove(order_ + pos, order_ + pos + 1, (size_ - pos - 1) * sizeof(std::uintptr_t));
        --size_;
        destroy(word);
        free_room(entry_at(word));
    }

    // Destroys the entries (in order) and frees the order and the blocks;
    // leaves the members to the caller.
    void release() noexcept {
        for (size_type i = 0; i < size_; ++i) destroy(order_[i]);
        if (!order_in_block()) ::operator delete(order_);
        for (BlockHead* b = block_; b != nullptr;) {
            BlockHead* const next = b->next;
            b->~BlockHead();
            deallocate(b, block_align());
            b = next;
        }
    }

    // Position of `key` in insertion order, or size() when it is absent.
    size_type position(const K& key) const {
        if (index_) {
            const Index& index = *index_;
            for (std::size_t i = home(Hash{}(key), index.mask);; i = (i + 1) & index.mask) {
                const std::uint32_t held = index.slots[i];
                if (held == 0) return size_;
                if (entry(held - 1)->first == key) return held - 1;
            }
        }
        for (size_type i = 0; i < size_; ++i) {
            if (entry(i)->first == key) return i;
        }
        return size_;
    }

    // The order of the entries, their number and the room in the order, the
    // newest block, and the index (only in a map that has held more than kLinear
    // entries), which maps the key stored in an entry (so keys are not
    // stored twice) to the entry's position.
    std::uintptr_t* order_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
    BlockHead* block_ = nullptr;
    std::unique_ptr<Index> index_;
};

}  // namespace core
