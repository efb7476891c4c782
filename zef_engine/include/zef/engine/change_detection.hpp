// Change ticks and the tracked references that read them.
//
// The world counts ticks: every system run takes a new one, and every insert
// or mutable access stamps the value with the current tick. A value is
// "added" or "changed since a system last ran" when its stamp is newer than
// the tick of that system's previous run, so what the system itself wrote in
// its previous run never counts. A value's change stamp is the later of its
// added and changed ticks: an insert writes only the added one.
#pragma once


namespace zef::engine {

// Not std::uint64_t: a type distinct from std::size_t, so that stamping a
// tick in a loop does not make the compiler reload the loop's counters.
using Tick = unsigned long long;

struct ComponentTicks {
  Tick added = 0;
  Tick changed = 0;
};

// The tick of a value's last change: its insert counts as one.
inline Tick last_change(Tick added, Tick changed) { return added > changed ? added : changed; }

// The ticks a system run sees: its previous run and the current one. A system
// that never ran has last_run 0, so everything counts as new to it.
struct SystemTicks {
  Tick last_run = 0;
  Tick this_run = 0;
};

// Read access with change information.
template <class T>
class Ref {
 public:
  Ref(const T* value, const Tick* added, const Tick* changed, Tick last_run)
      : value_(value), added_(added), changed_(changed), last_run_(last_run) {}

  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_; }
  const T& get() const { return *value_; }

  bool is_added() const { return *added_ > last_run_; }
  bool is_changed() const { return last_changed() > last_run_; }
  Tick last_changed() const { return last_change(*added_, *changed_); }

 private:
  const T* value_;
  const Tick* added_;
  const Tick* changed_;
  Tick last_run_;
};

// Write access with change information. Every mutable access (operator*,
// operator->, set_changed) stamps the value as changed at this run; read()
// looks without stamping, so that a caller can write only when the value
// differs.
template <class T>
class Mut {
 public:
  Mut(T* value, const Tick* added, Tick* changed, SystemTicks run)
      : value_(value), added_(added), changed_(changed), run_(run) {}

  T& operator*() {
    set_changed();
    return *value_;
  }
  T* operator->() {
    set_changed();
    return value_;
  }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_; }

  const T& read() const { return *value_; }
  // Mutable access that leaves the change stamp alone.
  T& bypass_change_detection() { return *value_; }
  void set_changed() { *changed_ = run_.this_run; }
  // Assigns and stamps only when the new value differs; true when it did.
  bool set_if_neq(const T& value) {
    if (*value_ == value) return false;
    *value_ = value;
    set_changed();
    return true;
  }

  bool is_added() const { return *added_ > run_.last_run; }
  bool is_changed() const { return last_changed() > run_.last_run; }
  Tick last_changed() const { return last_change(*added_, *changed_); }

 private:
  T* value_;
  const Tick* added_;
  Tick* changed_;
  SystemTicks run_;
};

}  // namespace zef::engine
