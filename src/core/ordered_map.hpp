// An insertion-ordered map: iteration follows the order in which keys were
// first inserted.
//
//   core::OrderedMap<std::string, int> m;
//   m["b"] = 1;  m["a"] = 2;
//   m.insert_or_assign("b", 3);        // "b" keeps its first position
//   for (const auto& [key, value] : m) // "b" 3, then "a" 2
//   m.erase("b");  m["b"] = 4;         // erased and inserted again: now last
//
// Entries are `std::pair<const K, V>` as in std::map.  Each entry lives in
// its own allocation, so references and pointers to entries stay valid until
// that entry is erased (iterators are invalidated by insertion and erasure,
// like a vector's).  Lookup is by hash once the map holds more than a few
// entries (a small map compares its keys in turn and keeps no hash index);
// erasure is linear in the number of entries after the erased one.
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
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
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

private:
    using Node = std::unique_ptr<value_type>;
    using Nodes = std::vector<Node>;

public:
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
        using Base = std::conditional_t<Const, typename Nodes::const_iterator,
                                        typename Nodes::iterator>;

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

        reference operator*() const { return **it_; }
        pointer operator->() const { return it_->get(); }
        reference operator[](difference_type n) const { return *it_[n]; }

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
    OrderedMap(std::initializer_list<Item> items) {
        reserve(items.size());
        for (const Item& item : items) insert_or_assign(std::move(item.key), std::move(item.value));
    }

    OrderedMap(const OrderedMap& other) {
        reserve(other.nodes_.size());
        for (const auto& node : other.nodes_) append(std::make_unique<value_type>(*node));
    }

    OrderedMap(OrderedMap&& other) noexcept
        : nodes_(std::move(other.nodes_)), index_(std::move(other.index_)) {
        other.nodes_.clear();
        other.index_.reset();
    }

    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) {
            OrderedMap copy(other);
            swap(copy);
        }
        return *this;
    }

    OrderedMap& operator=(OrderedMap&& other) noexcept {
        if (this != &other) {
            nodes_ = std::move(other.nodes_);
            index_ = std::move(other.index_);
            other.nodes_.clear();
            other.index_.reset();
        }
        return *this;
    }

    ~OrderedMap() = default;

    void swap(OrderedMap& other) noexcept {
        nodes_.swap(other.nodes_);
        index_.swap(other.index_);
    }

    // --- size -------------------------------------------------------------
    size_type size() const noexcept { return nodes_.size(); }
    bool empty() const noexcept { return nodes_.empty(); }
    void clear() noexcept {
        index_.reset();
        nodes_.clear();
    }
    void reserve(size_type n) {
        nodes_.reserve(n);
        if (index_) index_->reserve(n);
    }

    // --- iteration in insertion order -------------------------------------
    iterator begin() noexcept { return iterator(nodes_.begin()); }
    iterator end() noexcept { return iterator(nodes_.end()); }
    const_iterator begin() const noexcept { return const_iterator(nodes_.begin()); }
    const_iterator end() const noexcept { return const_iterator(nodes_.end()); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    // The keys in insertion order.
    std::vector<K> keys() const {
        std::vector<K> out;
        out.reserve(nodes_.size());
        for (const auto& node : nodes_) out.push_back(node->first);
        return out;
    }

    // --- lookup -----------------------------------------------------------
    iterator find(const K& key) { return iterator(nodes_.begin() + position(key)); }
    const_iterator find(const K& key) const {
        return const_iterator(nodes_.begin() + position(key));
    }
    bool contains(const K& key) const { return position(key) != nodes_.size(); }
    size_type count(const K& key) const { return contains(key) ? 1 : 0; }

    // The value of `key`; throws core::KeyError when it is absent.
    V& at(const K& key) { return const_cast<V&>(std::as_const(*this).at(key)); }
    const V& at(const K& key) const {
        const size_type pos = position(key);
        if (pos == nodes_.size()) throw core::KeyError(ordered_map_detail::key_text(key));
        return nodes_[pos]->second;
    }

    // A copy of the value of `key`, or `fallback` when it is absent.
    V get(const K& key, V fallback) const {
        const size_type pos = position(key);
        return pos == nodes_.size() ? std::move(fallback) : nodes_[pos]->second;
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
        if (const size_type pos = position(key); pos != nodes_.size()) {
            nodes_[pos]->second = std::forward<M>(value);
            return {iterator(nodes_.begin() + static_cast<difference_type>(pos)), false};
        }
        return {append(std::make_unique<value_type>(std::move(key), std::forward<M>(value))),
                true};
    }

    // Inserts `key` with a value built from `args` when it is absent; leaves
    // an existing entry untouched.  `second` is true when the key was new.
    template <typename... Args>
    std::pair<iterator, bool> try_emplace(const K& key, Args&&... args) {
        if (const size_type pos = position(key); pos != nodes_.size()) {
            return {iterator(nodes_.begin() + static_cast<difference_type>(pos)), false};
        }
        return {append(std::make_unique<value_type>(
                    std::piecewise_construct, std::forward_as_tuple(key),
                    std::forward_as_tuple(std::forward<Args>(args)...))),
                true};
    }
    template <typename... Args>
    std::pair<iterator, bool> try_emplace(K&& key, Args&&... args) {
        if (const size_type pos = position(key); pos != nodes_.size()) {
            return {iterator(nodes_.begin() + static_cast<difference_type>(pos)), false};
        }
        return {append(std::make_unique<value_type>(
                    std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                    std::forward_as_tuple(std::forward<Args>(args)...))),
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
        if (pos == nodes_.size()) return 0;
        erase_at(pos);
        return 1;
    }
    // Removes the entry at `it`; returns the iterator to the next entry.
    iterator erase(const_iterator it) {
        const auto pos = static_cast<size_type>(it - cbegin());
        erase_at(pos);
        return iterator(nodes_.begin() + static_cast<difference_type>(pos));
    }

    // --- comparison -------------------------------------------------------
    // Equal when both hold the same pairs in the same order.
    friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
        if (a.size() != b.size()) return false;
        for (size_type i = 0; i < a.size(); ++i) {
            if (!(a.nodes_[i]->first == b.nodes_[i]->first)) return false;
            if (!(a.nodes_[i]->second == b.nodes_[i]->second)) return false;
        }
        return true;
    }

private:
    using KeyRef = std::reference_wrapper<const K>;
    struct RefHash {
        std::size_t operator()(KeyRef k) const { return Hash{}(k.get()); }
    };
    struct RefEqual {
        bool operator()(KeyRef a, KeyRef b) const { return a.get() == b.get(); }
    };
    using Index = std::unordered_map<KeyRef, size_type, RefHash, RefEqual>;

    // Up to this many entries (a record of a figure or a table has fewer)
    // the keys are compared in turn; a larger map keeps a hash index (and
    // keeps it while it shrinks, until cleared).
    static constexpr size_type kLinear = 16;

    // Position of `key` in insertion order, or size() when it is absent.
    size_type position(const K& key) const {
        if (index_) {
            auto it = index_->find(std::cref(key));
            return it == index_->end() ? nodes_.size() : it->second;
        }
        for (size_type i = 0; i < nodes_.size(); ++i) {
            if (nodes_[i]->first == key) return i;
        }
        return nodes_.size();
    }

    iterator append(Node node) {
        nodes_.push_back(std::move(node));
        try {
            if (index_) {
                index_->emplace(std::cref(nodes_.back()->first), nodes_.size() - 1);
            } else if (nodes_.size() > kLinear) {
                auto index = std::make_unique<Index>();
                index->reserve(std::max(nodes_.capacity(), 2 * nodes_.size()));
                for (size_type i = 0; i < nodes_.size(); ++i) {
                    index->emplace(std::cref(nodes_[i]->first), i);
                }
                index_ = std::move(index);
            }
        } catch (...) {
            nodes_.pop_back();
            throw;
        }
        return iterator(nodes_.end() - 1);
    }

    void erase_at(size_type pos) {
        if (index_) index_->erase(std::cref(nodes_[pos]->first));
        nodes_.erase(nodes_.begin() + static_cast<difference_type>(pos));
        if (index_) {
            for (size_type i = pos; i < nodes_.size(); ++i) index_->at(std::cref(nodes_[i]->first)) = i;
        }
    }

    // Each entry is owned by nodes_; the index (only in a map that has held
    // more than kLinear entries) maps the key stored in the entry (so keys
    // are not stored twice) to the entry's position.
    Nodes nodes_;
    std::unique_ptr<Index> index_;
};

}  // namespace core
