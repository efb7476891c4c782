// Queries: the entities that match a list of terms, in ascending entity order.
//
// Data terms give one item element each:
//   Entity          the entity
//   const T&        required T, read
//   T&              required T, written: stamps T changed for every visited entity
//   Ref<T>, Mut<T>  required T with change information; Mut stamps only on mutable access
//   Opt<const T&>   const T* (null without T); Opt<T&> gives T* and stamps when present;
//   Opt<Ref<T>>, Opt<Mut<T>>  std::optional of them
// Filter terms give none:
//   With<T>, Without<T>   presence or absence of T
//   Changed<T>, Added<T>  T changed (or added) since the query's last run
// An item is a std::tuple of the data terms' elements:
//   for (auto [e, t, v] : world.query<Entity, Transform&, const Velocity&>()) ...
//   query.each([](Entity e, Transform& t, const Velocity& v) { ... });
// A query walks its storages' pages side by side and ANDs their occupancy
// words; each() runs a word of 64 matches as a plain loop over the slots.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/engine/change_detection.hpp"
#include "zef/engine/component_storage.hpp"
#include "zef/engine/entity.hpp"
#include "zef/engine/resources.hpp"
#include "zef/engine/type_info.hpp"
#include "zef/engine/world.hpp"

namespace zef::engine {

template <class T>
struct With {};
template <class T>
struct Without {};
template <class T>
struct Changed {};
template <class T>
struct Added {};

// How a term uses its component's values.
enum class Access : std::uint8_t { kNone, kRead, kWrite };

namespace detail {

template <class Term>
struct TermTraits {
  static_assert(sizeof(Term) == 0,
                "query terms: Entity, const T&, T&, Ref<T>, Mut<T>, Opt<...>, With<T>, "
                "Without<T>, Changed<T>, Added<T>");
};

// How a term selects entities: by the occupancy bits of its storage (kRequire,
// kExclude), or not at all (kAny).
enum class Role : std::uint8_t { kAny, kRequire, kExclude };

// What a fetch needs besides the term's page: the page's first entity index,
// the generations of its entities and the run's ticks.
struct PageFrame {
  std::uint32_t base = 0;
  const std::uint32_t* generations = nullptr;
  SystemTicks ticks;
};

// Each term has a Storage (kept by a query between runs) and a Page (that
// storage's page under the walk, or null), probe() (a per-entity condition
// beyond the occupancy bits, for kProbe terms) and, for data terms, fetch()
// (the item element at a slot whose bits matched).
template <class C, bool Data, Role R, Access A>
struct ComponentTerm {
  static_assert(std::is_same_v<C, std::remove_cvref_t<C>>);
  using Component = C;
  using Storage = ComponentStorage<C>*;
  using Page = typename ComponentStorage<C>::Page*;
  static constexpr bool kData = Data;
  static constexpr Role kRole = R;
  static constexpr Access kAccess = A;
  static constexpr bool kProbe = false;
  // fetch() stamps every value: a dense run stamps its word at once instead.
  static constexpr bool kStampsAll = false;

  static Page page(Storage s, std::size_t p) { return s->page(p); }
};

template <>
struct TermTraits<Entity> {
  using Component = void;
  using Storage = std::nullptr_t;
  using Page = std::nullptr_t;
  using Item = Entity;
  static constexpr bool kData = true;
  static constexpr Role kRole = Role::kAny;
  static constexpr Access kAccess = Access::kNone;
  static constexpr bool kProbe = false;
  static constexpr bool kStampsAll = false;
  static Page page(Storage, std::size_t) { return nullptr; }
  static Item fetch(Page, std::uint32_t slot, const PageFrame& f) {
    return Entity{f.base + slot, f.generations[slot]};
  }
};

template <class T>
struct TermTraits<const T&> : ComponentTerm<T, true, Role::kRequire, Access::kRead> {
  using Item = const T&;
  static Item fetch(typename TermTraits::Page p, std::uint32_t slot, const PageFrame&) {
    return p->value(slot);
  }
};

template <class T>
struct TermTraits<T&> : ComponentTerm<T, true, Role::kRequire, Access::kWrite> {
  using Item = T&;
  static constexpr bool kStampsAll = true;
  static Item fetch(typename TermTraits::Page p, std::uint32_t slot, const PageFrame& f) {
    p->changed[slot] = f.ticks.this_run;
    return p->value(slot);
  }
  static Item fetch_unstamped(typename TermTraits::Page p, std::uint32_t slot, const PageFrame&) {
    return p->value(slot);
  }
};

template <class T>
struct TermTraits<Ref<T>> : ComponentTerm<T, true, Role::kRequire, Access::kRead> {
  using Item = Ref<T>;
  static Item fetch(typename TermTraits::Page p, std::uint32_t slot, const PageFrame& f) {
    return Ref<T>(&p->value(slot), &p->added[slot], &p->changed[slot], f.ticks.last_run);
  }
};

template <class T>
struct TermTraits<Mut<T>> : ComponentTerm<T, true, Role::kRequire, Access::kWrite> {
  using Item = Mut<T>;
  static Item fetch(typename TermTraits::Page p, std::uint32_t slot, const PageFrame& f) {
    return Mut<T>(&p->value(slot), &p->added[slot], &p->changed[slot], f.ticks);
  }
};

// Optional terms match every entity; their page may lack the slot or be null.
template <class T, Access A, class Inner>
struct OptionalTerm : ComponentTerm<T, true, Role::kAny, A> {
  using Item = std::conditional_t<std::is_reference_v<typename TermTraits<Inner>::Item>,
                                  std::remove_reference_t<typename TermTraits<Inner>::Item>*,
                                  std::optional<typename TermTraits<Inner>::Item>>;
  static Item fetch(typename OptionalTerm::Page p, std::uint32_t slot, const PageFrame& f) {
    if (p == nullptr || !p->has(slot)) return Item{};
    if constexpr (std::is_pointer_v<Item>) {
      return &TermTraits<Inner>::fetch(p, slot, f);
    } else {
      return TermTraits<Inner>::fetch(p, slot, f);
    }
  }
};

template <class T>
struct TermTraits<Opt<const T&>> : OptionalTerm<T, Access::kRead, const T&> {};
template <class T>
struct TermTraits<Opt<T&>> : OptionalTerm<T, Access::kWrite, T&> {};
template <class T>
struct TermTraits<Opt<Ref<T>>> : OptionalTerm<T, Access::kRead, Ref<T>> {};
template <class T>
struct TermTraits<Opt<Mut<T>>> : OptionalTerm<T, Access::kWrite, Mut<T>> {};

template <class T>
struct TermTraits<With<T>> : ComponentTerm<T, false, Role::kRequire, Access::kNone> {};

template <class T>
struct TermTraits<Without<T>> : ComponentTerm<T, false, Role::kExclude, Access::kNone> {};

template <class T>
struct TermTraits<Changed<T>> : ComponentTerm<T, false, Role::kRequire, Access::kRead> {
  static constexpr bool kProbe = true;
  static bool probe(typename TermTraits::Page p, std::uint32_t slot, SystemTicks t) {
    return last_change(p->added[slot], p->changed[slot]) > t.last_run;
  }
};

template <class T>
struct TermTraits<Added<T>> : ComponentTerm<T, false, Role::kRequire, Access::kRead> {
  static constexpr bool kProbe = true;
  static bool probe(typename TermTraits::Page p, std::uint32_t slot, SystemTicks t) {
    return p->added[slot] > t.last_run;
  }
};

template <class Term, bool Data = TermTraits<Term>::kData>
struct ItemTupleOf {
  using Type = std::tuple<typename TermTraits<Term>::Item>;
};
template <class Term>
struct ItemTupleOf<Term, false> {
  using Type = std::tuple<>;
};
template <class Term>
using ItemTuple = typename ItemTupleOf<Term>::Type;

// Holds the world's iteration lock for its lifetime.
class IterationGuard {
 public:
  explicit IterationGuard(World& world) : world_(&world) { world_->begin_iteration(); }
  ~IterationGuard() { world_->end_iteration(); }
  IterationGuard(const IterationGuard&) = delete;
  IterationGuard& operator=(const IterationGuard&) = delete;

 private:
  World* world_;
};

}  // namespace detail

template <class... Terms>
class Query {
  static constexpr std::size_t kTerms = sizeof...(Terms);
  template <std::size_t I>
  using TraitsAt = detail::TermTraits<std::tuple_element_t<I, std::tuple<Terms...>>>;
  using Pages = std::tuple<typename detail::TermTraits<Terms>::Page...>;
  using Role = detail::Role;
  static constexpr std::uint32_t kPageSize = PageLayout::kPageSize;
  static constexpr std::uint32_t kWords = PageLayout::kWords;
  static constexpr bool kRequires = ((detail::TermTraits<Terms>::kRole == Role::kRequire) || ...);
  static constexpr bool kProbes = (detail::TermTraits<Terms>::kProbe || ...);
  static constexpr std::uint64_t kFull = ~std::uint64_t{0};

  // One page of the walk: the terms' pages and what fetches need.
  struct Cursor {
    Pages pages{};
    detail::PageFrame frame;
  };

 public:
  using Storages = std::tuple<typename detail::TermTraits<Terms>::Storage...>;
  using Item = decltype(std::tuple_cat(std::declval<detail::ItemTuple<Terms>>()...));

  // The storages a query of these terms uses, created when missing.
  static Storages make_storages(World& world) { return Storages{storage_of<Terms>(world)...}; }
  // Calls f(type_key, Access) for every term that names a component.
  template <class F>
  static void for_each_access(F&& f) {
    (
        [&] {
          using T = detail::TermTraits<Terms>;
          if constexpr (!std::is_void_v<typename T::Component>) {
            f(type_key<typename T::Component>(), T::kAccess);
          }
        }(),
        ...);
  }
  // "Query<Entity, const Transform&>" with the compiler's type names.
  static std::string name() {
    std::string out = "Query<";
    bool first = true;
    ((out += first ? "" : ", ", out += type_name<Terms>(), first = false), ...);
    return out + ">";
  }

  Query(World& world, SystemTicks ticks)
      : world_(&world), storages_(make_storages(world)), ticks_(ticks) {}
  Query(World& world, const Storages& storages, SystemTicks ticks)
      : world_(&world), storages_(storages), ticks_(ticks) {}

  class iterator {
   public:
    using value_type = Item;
    using difference_type = std::ptrdiff_t;

    explicit iterator(Query* query) : query_(query), end_(query->page_end()) {
      query_->world_->begin_iteration();
      next_page();
      settle();
    }
    iterator(const iterator& other)
        : query_(other.query_),
          cursor_(other.cursor_),
          page_(other.page_),
          end_(other.end_),
          word_(other.word_),
          mask_(other.mask_),
          slot_(other.slot_),
          run_end_(other.run_end_) {
      query_->world_->begin_iteration();
    }
    iterator& operator=(const iterator& other) {
      if (this == &other) return *this;
      other.query_->world_->begin_iteration();
      query_->world_->end_iteration();
      query_ = other.query_;
      cursor_ = other.cursor_;
      page_ = other.page_;
      end_ = other.end_;
      word_ = other.word_;
      mask_ = other.mask_;
      slot_ = other.slot_;
      run_end_ = other.run_end_;
      return *this;
    }
    ~iterator() { query_->world_->end_iteration(); }

    Item operator*() const { return make_item<false>(cursor_, slot_); }
    iterator& operator++() {
      if (++slot_ < run_end_) return *this;
      settle();
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator& it, std::default_sentinel_t) {
      return it.slot_ == kDone;
    }

   private:
    // Moves to the next page the query's required terms all have, at its first word.
    void next_page() {
      for (++page_; page_ < end_; ++page_) {
        if (query_->load(page_, cursor_)) {
          word_ = 0;
          mask_ = query_->word_mask(cursor_, 0);
          return;
        }
      }
    }
    // Moves to the next run of matching slots: a whole word when every slot
    // of it matches, else one slot. mask_ keeps the word's slots after the run.
    void settle() {
      while (page_ < end_) {
        if constexpr (!kProbes) {
          if (mask_ == kFull) {
            slot_ = word_ * 64;
            run_end_ = slot_ + 64;
            mask_ = 0;
            return;
          }
        }
        while (mask_ != 0) {
          slot_ = word_ * 64 + static_cast<std::uint32_t>(std::countr_zero(mask_));
          mask_ &= mask_ - 1;
          if (query_->probe_all(cursor_, slot_)) {
            run_end_ = slot_ + 1;
            return;
          }
        }
        if (++word_ < kWords) {
          mask_ = query_->word_mask(cursor_, word_);
        } else {
          next_page();
        }
      }
      slot_ = kDone;
    }

    Query* query_;
    Cursor cursor_;
    std::size_t page_ = static_cast<std::size_t>(-1);
    std::size_t end_;
    std::uint32_t word_ = 0;
    std::uint64_t mask_ = 0;
    // The slot once the walk has passed the last page; a slot below run_end_ never is.
    static constexpr std::uint32_t kDone = 0xFFFF'FFFF;
    std::uint32_t slot_ = 0;
    std::uint32_t run_end_ = 0;
  };

  iterator begin() { return iterator(this); }
  std::default_sentinel_t end() const { return std::default_sentinel; }

  // Calls f with the elements of every item, in entity order.
  template <class F>
  void each(F&& f) {
    detail::IterationGuard guard(*world_);
    for_each_word([&](const Cursor& cursor, std::uint32_t word, std::uint64_t mask) {
      if constexpr (!kProbes) {
        if (mask == kFull) {
          stamp_word(cursor, word);
          for (std::uint32_t slot = word * 64; slot < word * 64 + 64; ++slot) {
            std::apply(f, make_item<true>(cursor, slot));
          }
          return true;
        }
      }
      for (; mask != 0; mask &= mask - 1) {
        auto slot = word * 64 + static_cast<std::uint32_t>(std::countr_zero(mask));
        if (probe_all(cursor, slot)) std::apply(f, make_item<false>(cursor, slot));
      }
      return true;
    });
  }

  // The item of the one matching entity; any other count is a program fault.
  Item single() {
    Found found = find_single();
    ZEF_ASSERT(found.count == 1, fmt::format("{}::single: expected exactly one entity, found {}",
                                             name(), found.count));
    return make_item<false>(found.cursor, found.slot);
  }
  // The item of the one matching entity; none for any other count.
  std::optional<Item> try_single() {
    Found found = find_single();
    if (found.count != 1) return std::nullopt;
    return make_item<false>(found.cursor, found.slot);
  }
  // The entity's item when it exists and matches.
  std::optional<Item> get(Entity entity) {
    Cursor cursor;
    if (!locate(entity, cursor)) return std::nullopt;
    return make_item<false>(cursor, PageLayout::slot_of(entity.index));
  }
  bool contains(Entity entity) {
    Cursor cursor;
    return locate(entity, cursor);
  }
  std::size_t count() {
    detail::IterationGuard guard(*world_);
    std::size_t n = 0;
    for_each_word([&](const Cursor& cursor, std::uint32_t word, std::uint64_t mask) {
      if constexpr (kProbes) {
        for (; mask != 0; mask &= mask - 1) {
          auto slot = word * 64 + static_cast<std::uint32_t>(std::countr_zero(mask));
          n += probe_all(cursor, slot) ? 1 : 0;
        }
      } else {
        n += static_cast<std::size_t>(std::popcount(mask));
      }
      return true;
    });
    return n;
  }
  bool empty() { return begin() == end(); }

 private:
  struct Found {
    std::size_t count = 0;
    Cursor cursor;
    std::uint32_t slot = 0;
  };

  template <class Term>
  static typename detail::TermTraits<Term>::Storage storage_of(World& world) {
    using C = typename detail::TermTraits<Term>::Component;
    if constexpr (std::is_void_v<C>) {
      return nullptr;
    } else {
      return &world.storage<C>();
    }
  }

  // One past the last page the walk may visit: the fewest pages of a
  // required storage, or every entity index when no term requires one.
  std::size_t page_end() const {
    std::size_t end = (std::size_t{world_->entities().index_bound()} + kPageSize - 1) / kPageSize;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            if constexpr (TraitsAt<I>::kRole == Role::kRequire) {
              end = std::min(end, std::get<I>(storages_)->page_count());
            }
          }(),
          ...);
    }(std::index_sequence_for<Terms...>{});
    return end;
  }

  // Takes the terms' pages of page number p; false when a required one has no values.
  bool load(std::size_t p, Cursor& cursor) const {
    bool present = true;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            auto page = TraitsAt<I>::page(std::get<I>(storages_), p);
            std::get<I>(cursor.pages) = page;
            if constexpr (TraitsAt<I>::kRole == Role::kRequire) {
              if (page == nullptr) present = false;
            }
          }(),
          ...);
    }(std::index_sequence_for<Terms...>{});
    auto base = static_cast<std::uint32_t>(p * kPageSize);
    cursor.frame = detail::PageFrame{base, world_->entities().generations() + base, ticks_};
    return present;
  }

  // The slots of one word of the cursor's page that the terms' bits select.
  std::uint64_t word_mask(const Cursor& cursor, std::uint32_t word) const {
    std::uint64_t mask = kFull;
    if constexpr (!kRequires) mask = world_->entities().alive_word(cursor.frame.base + word * 64);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            constexpr Role kRole = TraitsAt<I>::kRole;
            const auto page = std::get<I>(cursor.pages);
            if constexpr (kRole == Role::kRequire) {
              mask &= page->bits[word];
            } else if constexpr (kRole == Role::kExclude) {
              if (page != nullptr) mask &= ~page->bits[word];
            }
          }(),
          ...);
    }(std::index_sequence_for<Terms...>{});
    return mask;
  }

  bool probe_all(const Cursor& cursor, std::uint32_t slot) const {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return ([&] {
        if constexpr (TraitsAt<I>::kProbe) {
          return TraitsAt<I>::probe(std::get<I>(cursor.pages), slot, ticks_);
        } else {
          return true;
        }
      }() && ...);
    }(std::index_sequence_for<Terms...>{});
  }

  // Calls visit(cursor, word, mask) for every non-empty word, in order, until it returns false.
  template <class Visit>
  void for_each_word(Visit&& visit) const {
    const std::size_t end = page_end();
    Cursor cursor;
    for (std::size_t p = 0; p < end; ++p) {
      if (!load(p, cursor)) continue;
      for (std::uint32_t word = 0; word < kWords; ++word) {
        std::uint64_t mask = word_mask(cursor, word);
        if (mask != 0 && !visit(std::as_const(cursor), word, mask)) return;
      }
    }
  }

  // Whether a live entity matches; fills the cursor with its page.
  bool locate(Entity entity, Cursor& cursor) const {
    if (!world_->contains(entity)) return false;
    std::size_t p = PageLayout::page_of(entity.index);
    std::uint32_t slot = PageLayout::slot_of(entity.index);
    if (!load(p, cursor)) return false;
    return ((word_mask(cursor, slot / 64) >> (slot % 64)) & 1U) != 0 && probe_all(cursor, slot);
  }

  // Stamps a whole word of every T& term, ahead of a dense run that fetches it unstamped.
  void stamp_word(const Cursor& cursor, std::uint32_t word) const {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            if constexpr (TraitsAt<I>::kStampsAll) {
              Tick* changed = std::get<I>(cursor.pages)->changed.data() + word * 64;
              std::fill(changed, changed + 64, ticks_.this_run);
            }
          }(),
          ...);
    }(std::index_sequence_for<Terms...>{});
  }

  template <bool Stamped, std::size_t I>
  static auto fetch_one(const Cursor& cursor, std::uint32_t slot) {
    using T = TraitsAt<I>;
    if constexpr (!T::kData) {
      return std::tuple<>();
    } else if constexpr (Stamped && T::kStampsAll) {
      return std::tuple<typename T::Item>(
          T::fetch_unstamped(std::get<I>(cursor.pages), slot, cursor.frame));
    } else {
      return std::tuple<typename T::Item>(T::fetch(std::get<I>(cursor.pages), slot, cursor.frame));
    }
  }

  // The item at a slot; Stamped when stamp_word() already stamped it.
  template <bool Stamped>
  static Item make_item(const Cursor& cursor, std::uint32_t slot) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return std::tuple_cat(fetch_one<Stamped, I>(cursor, slot)...);
    }(std::index_sequence_for<Terms...>{});
  }

  Found find_single() {
    detail::IterationGuard guard(*world_);
    Found found;
    for_each_word([&](const Cursor& cursor, std::uint32_t word, std::uint64_t mask) {
      for (; mask != 0; mask &= mask - 1) {
        auto slot = word * 64 + static_cast<std::uint32_t>(std::countr_zero(mask));
        if (!probe_all(cursor, slot)) continue;
        if (found.count++ == 0) {
          found.cursor = cursor;
          found.slot = slot;
        }
        if (found.count > 1) return false;
      }
      return true;
    });
    return found;
  }

  World* world_;
  Storages storages_;
  SystemTicks ticks_;
};

}  // namespace zef::engine
