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
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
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

// Each term has a Storage (kept by a query between runs), a View (the
// storage's raw arrays, taken when a scan starts), probe() (does the entity
// match; where is its value) and, for data terms, fetch() (the item element).
template <class C, bool Data, bool Required, Access A>
struct ComponentTerm {
  static_assert(std::is_same_v<C, std::remove_cvref_t<C>>);
  using Component = C;
  using Storage = ComponentStorage<C>*;
  using View = typename ComponentStorage<C>::View;
  static constexpr bool kData = Data;
  static constexpr bool kRequired = Required;
  static constexpr Access kAccess = A;

  static View view(Storage s) { return s->view(); }
  static bool present(const View& v, Entity e, std::size_t hint, std::size_t& pos) {
    pos = v.find(e, hint);
    return pos != StorageBase::kNone;
  }
};

template <>
struct TermTraits<Entity> {
  using Component = void;
  using Storage = std::nullptr_t;
  struct View {};
  using Item = Entity;
  static constexpr bool kData = true;
  static constexpr bool kRequired = false;
  static constexpr Access kAccess = Access::kNone;
  static View view(Storage) { return {}; }
  static bool probe(const View&, Entity, std::size_t, std::size_t&, SystemTicks) { return true; }
  static Item fetch(const View&, std::size_t, Entity e, SystemTicks) { return e; }
};

template <class T>
struct TermTraits<const T&> : ComponentTerm<T, true, true, Access::kRead> {
  using Item = const T&;
  using View = typename TermTraits::View;
  static bool probe(const View& v, Entity e, std::size_t hint, std::size_t& pos, SystemTicks) {
    return TermTraits::present(v, e, hint, pos);
  }
  static Item fetch(const View& v, std::size_t pos, Entity, SystemTicks) { return v.value(pos); }
};

template <class T>
struct TermTraits<T&> : ComponentTerm<T, true, true, Access::kWrite> {
  using Item = T&;
  using View = typename TermTraits::View;
  static bool probe(const View& v, Entity e, std::size_t hint, std::size_t& pos, SystemTicks) {
    return TermTraits::present(v, e, hint, pos);
  }
  static Item fetch(const View& v, std::size_t pos, Entity, SystemTicks t) {
    v.changed[pos] = t.this_run;
    return v.value(pos);
  }
};

template <class T>
struct TermTraits<Ref<T>> : ComponentTerm<T, true, true, Access::kRead> {
  using Item = Ref<T>;
  using View = typename TermTraits::View;
  static bool probe(const View& v, Entity e, std::size_t hint, std::size_t& pos, SystemTicks) {
    return TermTraits::present(v, e, hint, pos);
  }
  static Item fetch(const View& v, std::size_t pos, Entity, SystemTicks t) {
    return Ref<T>(&v.value(pos), &v.added[pos], &v.changed[pos], t.last_run);
  }
};

template <class T>
struct TermTraits<Mut<T>> : ComponentTerm<T, true, true, Access::kWrite> {
  using Item = Mut<T>;
  using View = typename TermTraits::View;
  static bool probe(const View& v, Entity e, std::size_t hint, std::size_t& pos, SystemTicks) {
    return TermTraits::present(v, e, hint, pos);
  }
  static Item fetch(const View& v, std::size_t pos, Entity, SystemTicks t) {
    return Mut<T>(&v.value(pos), &v.added[pos], &v.changed[pos], t);
  }
};

// Optional terms match every entity; pos is kNone where the component is missing.
template <class T, Access A>
struct OptionalTerm : ComponentTerm<T, true, false, A> {
  using View = typename ComponentTerm<T, true, false, A>::View;
  static bool probe(const View& v, Entity e, std::size_t hint, std::size_t& pos, SystemTicks) {
    OptionalTerm::present(v, e, hint, pos);
    return true;
  }
};

template <class T>
struct TermTraits<Opt<const T&>> : OptionalTerm<T, Access::kRead> {
  using Item = const T*;
  static Item fetch(const typename TermTraits::View& v, std::size_t pos, Entity, SystemTicks) {
    return pos == StorageBase::kNone ? nullptr : &v.value(pos);
  }
};

template <class T>
struct TermTraits<Opt<T&>> : OptionalTerm<T, Access::kWrite> {
  using Item = T*;
  static Item fetch(const typename TermTraits::View& v, std::size_t pos, Entity e,
                    SystemTicks t) {
    if (pos == StorageBase::kNone) return nullptr;
    return &TermTraits<T&>::fetch(v, pos, e, t);
  }
};

template <class T>
struct TermTraits<Opt<Ref<T>>> : OptionalTerm<T, Access::kRead> {
  using Item = std::optional<Ref<T>>;
  static Item fetch(const typename TermTraits::View& v, std::size_t pos, Entity e,
                    SystemTicks t) {
    if (pos == StorageBase::kNone) return std::nullopt;
    return TermTraits<Ref<T>>::fetch(v, pos, e, t);
  }
};

template <class T>
struct TermTraits<Opt<Mut<T>>> : OptionalTerm<T, Access::kWrite> {
  using Item = std::optional<Mut<T>>;
  static Item fetch(const typename TermTraits::View& v, std::size_t pos, Entity e,
                    SystemTicks t) {
    if (pos == StorageBase::kNone) return std::nullopt;
    return TermTraits<Mut<T>>::fetch(v, pos, e, t);
  }
};

template <class T>
struct TermTraits<With<T>> : ComponentTerm<T, false, true, Access::kNone> {
  using View = typename TermTraits::View;
  static bool probe(const View& v, Entity e, std::size_t hint, std::size_t& pos, SystemTicks) {
    return TermTraits::present(v, e, hint, pos);
  }
};

template <class T>
struct TermTraits<Without<T>> : ComponentTerm<T, false, false, Access::kNone> {
  using View = typename TermTraits::View;
  static bool probe(const View& v, Entity e, std::size_t hint, std::size_t& pos, SystemTicks) {
    return !TermTraits::present(v, e, hint, pos);
  }
};

template <class T>
struct TermTraits<Changed<T>> : ComponentTerm<T, false, true, Access::kRead> {
  using View = typename TermTraits::View;
  static bool probe(const View& v, Entity e, std::size_t hint, std::size_t& pos,
                    SystemTicks t) {
    return TermTraits::present(v, e, hint, pos) && v.changed[pos] > t.last_run;
  }
};

template <class T>
struct TermTraits<Added<T>> : ComponentTerm<T, false, true, Access::kRead> {
  using View = typename TermTraits::View;
  static bool probe(const View& v, Entity e, std::size_t hint, std::size_t& pos,
                    SystemTicks t) {
    return TermTraits::present(v, e, hint, pos) && v.added[pos] > t.last_run;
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
  using Positions = std::array<std::size_t, kTerms>;
  using Views = std::tuple<typename detail::TermTraits<Terms>::View...>;

  // What a scan walks: a storage's entities, or (entities null) every entity index.
  struct Scan {
    Views views;
    const Entity* entities = nullptr;
    std::size_t end = 0;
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

    explicit iterator(Query* query) : query_(query) {
      query_->world_->begin_iteration();
      scan_ = query_->start_scan();
      settle();
    }
    iterator(const iterator& other)
        : query_(other.query_),
          scan_(other.scan_),
          i_(other.i_),
          entity_(other.entity_),
          pos_(other.pos_) {
      query_->world_->begin_iteration();
    }
    iterator& operator=(const iterator& other) {
      if (this == &other) return *this;
      other.query_->world_->begin_iteration();
      query_->world_->end_iteration();
      query_ = other.query_;
      scan_ = other.scan_;
      i_ = other.i_;
      entity_ = other.entity_;
      pos_ = other.pos_;
      return *this;
    }
    ~iterator() { query_->world_->end_iteration(); }

    Item operator*() const { return query_->make_item(scan_.views, entity_, pos_); }
    iterator& operator++() {
      ++i_;
      settle();
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator& it, std::default_sentinel_t) {
      return it.i_ >= it.scan_.end;
    }

   private:
    void settle() {
      while (i_ < scan_.end && !query_->match(scan_, i_, entity_, pos_)) ++i_;
    }

    Query* query_;
    Scan scan_;
    std::size_t i_ = 0;
    Entity entity_;
    Positions pos_{};
  };

  iterator begin() { return iterator(this); }
  std::default_sentinel_t end() const { return std::default_sentinel; }

  // Calls f with the elements of every item, in entity order.
  template <class F>
  void each(F&& f) {
    detail::IterationGuard guard(*world_);
    const Scan scan = start_scan();
    Positions pos{};
    if (scan.entities != nullptr) {
      for (std::size_t i = 0; i < scan.end; ++i) {
        Entity entity = scan.entities[i];
        if (probe_all(scan.views, entity, i, pos)) std::apply(f, make_item(scan.views, entity, pos));
      }
    } else {
      Entity entity;
      for (std::size_t i = 0; i < scan.end; ++i) {
        if (match(scan, i, entity, pos)) std::apply(f, make_item(scan.views, entity, pos));
      }
    }
  }

  // The item of the one matching entity; any other count is a program fault.
  Item single() {
    Found found = find_single();
    ZEF_ASSERT(found.count == 1, fmt::format("{}::single: expected exactly one entity, found {}",
                                             name(), found.count));
    return make_item(found.views, found.entity, found.pos);
  }
  // The item of the one matching entity; none for any other count.
  std::optional<Item> try_single() {
    Found found = find_single();
    if (found.count != 1) return std::nullopt;
    return make_item(found.views, found.entity, found.pos);
  }
  // The entity's item when it exists and matches.
  std::optional<Item> get(Entity entity) {
    if (!world_->contains(entity)) return std::nullopt;
    Views views = make_views();
    Positions pos{};
    if (!probe_all(views, entity, StorageBase::kNone, pos)) return std::nullopt;
    return make_item(views, entity, pos);
  }
  bool contains(Entity entity) {
    if (!world_->contains(entity)) return false;
    Views views = make_views();
    Positions pos{};
    return probe_all(views, entity, StorageBase::kNone, pos);
  }
  std::size_t count() {
    detail::IterationGuard guard(*world_);
    const Scan scan = start_scan();
    Positions pos{};
    Entity entity;
    std::size_t n = 0;
    for (std::size_t i = 0; i < scan.end; ++i) n += match(scan, i, entity, pos) ? 1 : 0;
    return n;
  }
  bool empty() { return begin() == end(); }

 private:
  struct Found {
    std::size_t count = 0;
    Views views;
    Entity entity;
    Positions pos{};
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

  // Sorts the storages if a structural change left them unsorted, then takes their arrays.
  Views make_views() {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            if constexpr (!std::is_void_v<typename TraitsAt<I>::Component>) {
              std::get<I>(storages_)->ensure_sorted();
            }
          }(),
          ...);
      return Views{TraitsAt<I>::view(std::get<I>(storages_))...};
    }(std::index_sequence_for<Terms...>{});
  }

  // Walks the smallest required storage, or every entity when no term requires one.
  Scan start_scan() {
    Scan scan{make_views()};
    bool found = false;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            if constexpr (TraitsAt<I>::kRequired) {
              const auto& v = std::get<I>(scan.views);
              if (!found || v.size < scan.end) {
                found = true;
                scan.entities = v.entities;
                scan.end = v.size;
              }
            }
          }(),
          ...);
    }(std::index_sequence_for<Terms...>{});
    if (!found) {
      scan.end = world_->entities().index_bound();
      return scan;
    }
    // Storages holding exactly the walked entities (often all of them) skip
    // the per-entity lookup.
    std::apply(
        [&](auto&... v) {
          (
              [&] {
                if constexpr (requires { v.aligned; }) {
                  v.aligned = v.entities == scan.entities ||
                              (v.size == scan.end &&
                               std::memcmp(v.entities, scan.entities, v.size * sizeof(Entity)) == 0);
                }
              }(),
              ...);
        },
        scan.views);
    return scan;
  }

  bool probe_all(const Views& views, Entity entity, std::size_t hint, Positions& pos) const {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (TraitsAt<I>::probe(std::get<I>(views), entity, hint, pos[I], ticks_) && ...);
    }(std::index_sequence_for<Terms...>{});
  }

  bool match(const Scan& scan, std::size_t i, Entity& entity, Positions& pos) const {
    if (scan.entities != nullptr) {
      entity = scan.entities[i];
    } else {
      const Entities& entities = world_->entities();
      if (!entities.is_alive_index(static_cast<std::uint32_t>(i))) return false;
      entity = entities.at(static_cast<std::uint32_t>(i));
    }
    return probe_all(scan.views, entity, i, pos);
  }

  template <std::size_t I>
  auto fetch_one(const Views& views, Entity entity, const Positions& pos) const {
    using T = TraitsAt<I>;
    if constexpr (T::kData) {
      return std::tuple<typename T::Item>(T::fetch(std::get<I>(views), pos[I], entity, ticks_));
    } else {
      return std::tuple<>();
    }
  }

  Item make_item(const Views& views, Entity entity, const Positions& pos) const {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return std::tuple_cat(fetch_one<I>(views, entity, pos)...);
    }(std::index_sequence_for<Terms...>{});
  }

  Found find_single() {
    detail::IterationGuard guard(*world_);
    const Scan scan = start_scan();
    Found found{0, scan.views, Entity{}, Positions{}};
    Positions pos{};
    Entity entity;
    for (std::size_t i = 0; i < scan.end; ++i) {
      if (!match(scan, i, entity, pos)) continue;
      if (found.count++ == 0) {
        found.entity = entity;
        found.pos = pos;
      }
    }
    return found;
  }

  World* world_;
  Storages storages_;
  SystemTicks ticks_;
};

}  // namespace zef::engine
