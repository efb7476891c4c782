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

template <class C, bool Data, bool Required, Access A>
struct ComponentTerm {
  static_assert(std::is_same_v<C, std::remove_cvref_t<C>>);
  using Component = C;
  using Storage = ComponentStorage<C>*;
  static constexpr bool kData = Data;
  static constexpr bool kRequired = Required;
  static constexpr Access kAccess = A;

  static bool present(Storage s, Entity e, std::size_t hint, std::size_t& pos) {
    pos = s->find(e, hint);
    return pos != StorageBase::kNone;
  }
};

template <>
struct TermTraits<Entity> {
  using Component = void;
  using Storage = std::nullptr_t;
  using Item = Entity;
  static constexpr bool kData = true;
  static constexpr bool kRequired = false;
  static constexpr Access kAccess = Access::kNone;
  static bool probe(Storage, Entity, std::size_t, std::size_t&, SystemTicks) { return true; }
  static Item fetch(Storage, std::size_t, Entity e, SystemTicks) { return e; }
};

template <class T>
struct TermTraits<const T&> : ComponentTerm<T, true, true, Access::kRead> {
  using Item = const T&;
  static bool probe(ComponentStorage<T>* s, Entity e, std::size_t hint, std::size_t& pos,
                    SystemTicks) {
    return TermTraits::present(s, e, hint, pos);
  }
  static Item fetch(ComponentStorage<T>* s, std::size_t pos, Entity, SystemTicks) {
    return s->value_at(pos);
  }
};

template <class T>
struct TermTraits<T&> : ComponentTerm<T, true, true, Access::kWrite> {
  using Item = T&;
  static bool probe(ComponentStorage<T>* s, Entity e, std::size_t hint, std::size_t& pos,
                    SystemTicks) {
    return TermTraits::present(s, e, hint, pos);
  }
  static Item fetch(ComponentStorage<T>* s, std::size_t pos, Entity, SystemTicks t) {
    s->ticks_at(pos).changed = t.this_run;
    return s->value_at(pos);
  }
};

template <class T>
struct TermTraits<Ref<T>> : ComponentTerm<T, true, true, Access::kRead> {
  using Item = Ref<T>;
  static bool probe(ComponentStorage<T>* s, Entity e, std::size_t hint, std::size_t& pos,
                    SystemTicks) {
    return TermTraits::present(s, e, hint, pos);
  }
  static Item fetch(ComponentStorage<T>* s, std::size_t pos, Entity, SystemTicks t) {
    return Ref<T>(&s->value_at(pos), &s->ticks_at(pos), t.last_run);
  }
};

template <class T>
struct TermTraits<Mut<T>> : ComponentTerm<T, true, true, Access::kWrite> {
  using Item = Mut<T>;
  static bool probe(ComponentStorage<T>* s, Entity e, std::size_t hint, std::size_t& pos,
                    SystemTicks) {
    return TermTraits::present(s, e, hint, pos);
  }
  static Item fetch(ComponentStorage<T>* s, std::size_t pos, Entity, SystemTicks t) {
    return Mut<T>(&s->value_at(pos), &s->ticks_at(pos), t);
  }
};

template <class T>
struct TermTraits<Opt<const T&>> : ComponentTerm<T, true, false, Access::kRead> {
  using Item = const T*;
  static bool probe(ComponentStorage<T>* s, Entity e, std::size_t hint, std::size_t& pos,
                    SystemTicks) {
    TermTraits::present(s, e, hint, pos);
    return true;
  }
  static Item fetch(ComponentStorage<T>* s, std::size_t pos, Entity, SystemTicks) {
    return pos == StorageBase::kNone ? nullptr : &s->value_at(pos);
  }
};

template <class T>
struct TermTraits<Opt<T&>> : ComponentTerm<T, true, false, Access::kWrite> {
  using Item = T*;
  static bool probe(ComponentStorage<T>* s, Entity e, std::size_t hint, std::size_t& pos,
                    SystemTicks) {
    TermTraits::present(s, e, hint, pos);
    return true;
  }
  static Item fetch(ComponentStorage<T>* s, std::size_t pos, Entity, SystemTicks t) {
    if (pos == StorageBase::kNone) return nullptr;
    s->ticks_at(pos).changed = t.this_run;
    return &s->value_at(pos);
  }
};

template <class T>
struct TermTraits<Opt<Ref<T>>> : ComponentTerm<T, true, false, Access::kRead> {
  using Item = std::optional<Ref<T>>;
  static bool probe(ComponentStorage<T>* s, Entity e, std::size_t hint, std::size_t& pos,
                    SystemTicks) {
    TermTraits::present(s, e, hint, pos);
    return true;
  }
  static Item fetch(ComponentStorage<T>* s, std::size_t pos, Entity e, SystemTicks t) {
    if (pos == StorageBase::kNone) return std::nullopt;
    return TermTraits<Ref<T>>::fetch(s, pos, e, t);
  }
};

template <class T>
struct TermTraits<Opt<Mut<T>>> : ComponentTerm<T, true, false, Access::kWrite> {
  using Item = std::optional<Mut<T>>;
  static bool probe(ComponentStorage<T>* s, Entity e, std::size_t hint, std::size_t& pos,
                    SystemTicks) {
    TermTraits::present(s, e, hint, pos);
    return true;
  }
  static Item fetch(ComponentStorage<T>* s, std::size_t pos, Entity e, SystemTicks t) {
    if (pos == StorageBase::kNone) return std::nullopt;
    return TermTraits<Mut<T>>::fetch(s, pos, e, t);
  }
};

template <class T>
struct TermTraits<With<T>> : ComponentTerm<T, false, true, Access::kNone> {
  static bool probe(ComponentStorage<T>* s, Entity e, std::size_t hint, std::size_t& pos,
                    SystemTicks) {
    return TermTraits::present(s, e, hint, pos);
  }
};

template <class T>
struct TermTraits<Without<T>> : ComponentTerm<T, false, false, Access::kNone> {
  static bool probe(ComponentStorage<T>* s, Entity e, std::size_t hint, std::size_t& pos,
                    SystemTicks) {
    return !TermTraits::present(s, e, hint, pos);
  }
};

template <class T>
struct TermTraits<Changed<T>> : ComponentTerm<T, false, true, Access::kRead> {
  static bool probe(ComponentStorage<T>* s, Entity e, std::size_t hint, std::size_t& pos,
                    SystemTicks t) {
    return TermTraits::present(s, e, hint, pos) && s->ticks_at(pos).changed > t.last_run;
  }
};

template <class T>
struct TermTraits<Added<T>> : ComponentTerm<T, false, true, Access::kRead> {
  static bool probe(ComponentStorage<T>* s, Entity e, std::size_t hint, std::size_t& pos,
                    SystemTicks t) {
    return TermTraits::present(s, e, hint, pos) && s->ticks_at(pos).added > t.last_run;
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

 public:
  using Storages = std::tuple<typename detail::TermTraits<Terms>::Storage...>;
  using Item = decltype(std::tuple_cat(std::declval<detail::ItemTuple<Terms>>()...));

  // The storages a query of these terms uses, created when missing.
  static Storages make_storages(World& world) {
    return Storages{storage_of<Terms>(world)...};
  }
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
      driver_ = query_->pick_driver();
      settle();
    }
    iterator(const iterator& other)
        : query_(other.query_),
          driver_(other.driver_),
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
      driver_ = other.driver_;
      i_ = other.i_;
      entity_ = other.entity_;
      pos_ = other.pos_;
      return *this;
    }
    ~iterator() { query_->world_->end_iteration(); }

    Item operator*() const { return query_->make_item(entity_, pos_); }
    iterator& operator++() {
      ++i_;
      settle();
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator& it, std::default_sentinel_t) {
      return it.i_ >= it.driver_.end;
    }

   private:
    void settle() {
      while (i_ < driver_.end && !query_->match(driver_, i_, entity_, pos_)) ++i_;
    }

    Query* query_;
    typename Query::Driver driver_;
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
    Driver driver = pick_driver();
    Positions pos{};
    Entity entity;
    for (std::size_t i = 0; i < driver.end; ++i) {
      if (match(driver, i, entity, pos)) std::apply(f, make_item(entity, pos));
    }
  }

  // The item of the one matching entity; any other count is a program fault.
  Item single() {
    Found found = find_single();
    ZEF_ASSERT(found.count == 1, fmt::format("{}::single: expected exactly one entity, found {}",
                                             name(), found.count));
    return make_item(found.entity, found.pos);
  }
  // The item of the one matching entity; none for any other count.
  std::optional<Item> try_single() {
    Found found = find_single();
    if (found.count != 1) return std::nullopt;
    return make_item(found.entity, found.pos);
  }
  // The entity's item when it exists and matches.
  std::optional<Item> get(Entity entity) {
    if (!world_->contains(entity)) return std::nullopt;
    prepare();
    Positions pos{};
    if (!probe_all(entity, StorageBase::kNone, pos)) return std::nullopt;
    return make_item(entity, pos);
  }
  bool contains(Entity entity) {
    if (!world_->contains(entity)) return false;
    prepare();
    Positions pos{};
    return probe_all(entity, StorageBase::kNone, pos);
  }
  std::size_t count() {
    detail::IterationGuard guard(*world_);
    Driver driver = pick_driver();
    Positions pos{};
    Entity entity;
    std::size_t n = 0;
    for (std::size_t i = 0; i < driver.end; ++i) n += match(driver, i, entity, pos) ? 1 : 0;
    return n;
  }
  bool empty() { return begin() == end(); }

 private:
  // What a scan walks: a storage's dense array, or (storage null) every entity index.
  struct Driver {
    const StorageBase* storage = nullptr;
    std::size_t end = 0;
  };
  struct Found {
    std::size_t count = 0;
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

  void prepare() {
    std::apply(
        [](auto... s) {
          (
              [&] {
                if constexpr (!std::is_same_v<decltype(s), std::nullptr_t>) s->ensure_sorted();
              }(),
              ...);
        },
        storages_);
  }

  Driver pick_driver() {
    prepare();
    const StorageBase* best = nullptr;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            if constexpr (TraitsAt<I>::kRequired) {
              const StorageBase* s = std::get<I>(storages_);
              if (best == nullptr || s->size() < best->size()) best = s;
            }
          }(),
          ...);
    }(std::index_sequence_for<Terms...>{});
    if (best != nullptr) return Driver{best, best->size()};
    return Driver{nullptr, world_->entities().index_bound()};
  }

  bool probe_all(Entity entity, std::size_t hint, Positions& pos) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (TraitsAt<I>::probe(std::get<I>(storages_), entity, hint, pos[I], ticks_) && ...);
    }(std::index_sequence_for<Terms...>{});
  }

  bool match(const Driver& driver, std::size_t i, Entity& entity, Positions& pos) {
    if (driver.storage != nullptr) {
      entity = driver.storage->entity_at(i);
    } else {
      const Entities& entities = world_->entities();
      if (!entities.is_alive_index(static_cast<std::uint32_t>(i))) return false;
      entity = entities.at(static_cast<std::uint32_t>(i));
    }
    return probe_all(entity, i, pos);
  }

  template <std::size_t I>
  auto fetch_one(Entity entity, const Positions& pos) const {
    using T = TraitsAt<I>;
    if constexpr (T::kData) {
      return std::tuple<typename T::Item>(T::fetch(std::get<I>(storages_), pos[I], entity, ticks_));
    } else {
      return std::tuple<>();
    }
  }

  Item make_item(Entity entity, const Positions& pos) const {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return std::tuple_cat(fetch_one<I>(entity, pos)...);
    }(std::index_sequence_for<Terms...>{});
  }

  Found find_single() {
    detail::IterationGuard guard(*world_);
    Driver driver = pick_driver();
    Found found;
    Positions pos{};
    Entity entity;
    for (std::size_t i = 0; i < driver.end; ++i) {
      if (!match(driver, i, entity, pos)) continue;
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
