// The engine's entity-component-system world: include this one header.
//
// Contract
// - Entities are generational ids, ordered by index then generation. Queries
//   visit entities in ascending order; the same world state always gives the
//   same order.
// - Components are any movable C++ type, one storage per type, in pages by
//   entity index (component_storage.hpp): structural changes touch only the
//   entity's own slots, and despawn only the entity's own components.
// - Structural changes are spawn, despawn, insert and remove of components.
//   While a query is being iterated (a live iterator, or inside each(),
//   count(), single()) they are program faults: queue them with Commands,
//   which apply them in order when the system ends or at a sync point.
// - During iteration a system may read and write the components its items
//   give, and reach other components and resources through the world.
// - A reference or pointer to a component stays valid until the next
//   structural change; one to a resource until that resource is removed or
//   replaced; a message range until its queue is written or updated.
// - Change detection is per system: "changed" or "added" means stamped after
//   the system's previous run, so the system's own writes of that run do not
//   count. Mutable access stamps (T& query terms stamp every visited entity;
//   Mut<T> and ResMut<T> stamp on operator*, operator-> and set_changed());
//   writing only when the value differs is the caller's choice (read(),
//   set_if_neq()). Replacing a component or resource counts as changed, not
//   added. A system's Commands apply after its run, so what they insert is
//   new to the system itself too.
// - Once per frame the owner of the world calls update_messages() (messages
//   and removal events are kept for two updates) and clear_trackers().
// - Resources inserted with insert_main_thread_resource() fault when touched
//   from another thread. A scheduler that runs systems on several threads
//   calls World::flush() before it starts them; systems that only declare
//   parameters never change the world's structure themselves.
// - Parent and Children change only through hierarchy::set_parent and
//   remove_parent, their Commands, and despawn.
// - Missing entities: despawn, and Commands' insert and set_parent, warn and
//   go on; the world's own insert and set_parent on a missing entity are
//   program faults.
#pragma once

#include "zef/engine/change_detection.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/component_storage.hpp"
#include "zef/engine/entity.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/messages.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/resources.hpp"
#include "zef/engine/system.hpp"
#include "zef/engine/system_params.hpp"
#include "zef/engine/world.hpp"
