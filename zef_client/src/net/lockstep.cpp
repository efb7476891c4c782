// The lockstep on the host: collecting inputs, releasing steps, the lead of
// each machine, stalled machines and the desync check.
#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "session_state.hpp"
#include "zef/base/fault.hpp"

namespace zef::client::net {

namespace {

// Steps between two Lead messages.
constexpr std::uint32_t kLeadInterval = 10;
// The lead's smoothing factor.
constexpr float kLeadSmoothing = 0.1F;

// Finds the machine behind a connection's position. The host, machine 0, has no position and is
// never the answer.
std::optional<std::size_t> machine_of(const HostGame& game, std::size_t position) {
  for (std::size_t m = 1; m < game.machines.size(); ++m) {
    if (game.machines[m] == position) return m;
  }
  return std::nullopt;
}

// Bit n stands for machine n: with left at 4, only machine 2 has gone.
bool has_left(const HostGame& game, std::size_t machine) {
  return (game.left >> machine) & 1U;
}

bool digest_in_window(const HostGame& game, std::uint32_t step) {
  // The upper bound is computed in 64 bits so that it cannot wrap when next_step is near the end
  // of its range.
  return step >= oldest_unconfirmed_step(game) &&
         static_cast<std::uint64_t>(step) < std::uint64_t{game.next_step} + kDigestAhead;
}

// The action bytes the machine's pending inputs hold once this one is in.
std::size_t pending_actions_with(const HostGame& game, std::size_t machine,
                                 const LocalInput& input) {
  std::size_t bytes = game.pending_action_bytes[machine] + input.actions.size();
  const auto entry = game.pending.find(input.step);
  // An input for a step that already has one replaces it, so the old bytes come off: 100 pending,
  // 10 of them for this step, and a new input of 20 gives 110.
  if (entry != game.pending.end() && entry->second[machine]) {
    bytes -= entry->second[machine]->actions.size();
  }
  return bytes;
}

void store_input(HostGame& game, std::size_t machine, LocalInput input, Instant now) {
  // Must come before the slot is overwritten, because the sum needs the size of the input being
  // replaced.
  game.pending_action_bytes[machine] = pending_actions_with(game, machine, input);
  auto [entry, created] = game.pending.try_emplace(input.step);
  // One slot per machine from the start, so the code that reads a step can index by machine.
  if (created) entry->second.resize(game.machine_count);
  entry->second[machine] = PendingInput{std::move(input.pads), std::move(input.actions), now};
}

void store_digest(HostGame& game, std::size_t machine, std::uint32_t step, const Digest32& digest) {
  auto [entry, created] = game.digests.try_emplace(step);
  if (created) entry->second.resize(game.machine_count);
  entry->second[machine] = digest;
}

// Sends to every joined machine whose connection is open.
void send_to_machines(HostSession& host, const Message& message) {
  const HostGame& game = *host.game;
  for (std::size_t m = 1; m < game.machines.size(); ++m) {
    if (game.machines[m]) send_message(host.connections[*game.machines[m]].handle, message);
  }
}

// A step waits for every machine that has not left. drop_connection sets bits from machine 1 up,
// so the host's own input is needed each time.
bool step_complete(const HostGame& game, const std::vector<std::optional<PendingInput>>& slots) {
  for (std::size_t m = 0; m < slots.size(); ++m) {
    if (!has_left(game, m) && !slots[m]) return false;
  }
  return true;
}

// Compares the digests of each step that has them all and ends the game at the first difference.
void check_digests(HostSession& host) {
  HostGame& game = *host.game;
  // The steps were collected into a list beforehand, so removing entries here does not disturb the
  // loop.
  for (std::uint32_t step : complete_digest_steps(game)) {
    auto entry = game.digests.extract(step);
    // A step that has been compared leaves the window, so no later digest can open it again.
    game.digest_floor = std::max(game.digest_floor, step + 1);
    // After a desync is reported, complete steps are still removed but no longer compared.
    if (game.desync_reported) continue;
    const std::optional<Digest32>* first = nullptr;
    bool differ = false;
    for (const auto& slot : entry.mapped()) {
      // Machines that left may have no digest here. One sent before leaving is compared like the
      // others.
      if (!slot) continue;
      if (first == nullptr) {
        first = &slot;
      } else if (*slot != **first) {
        differ = true;
        break;
      }
    }
    if (!differ) continue;
    game.desync_reported = true;
    std::string text = fmt::format("the machines' games differ at step {} (desynchronised)", step);
    send_to_machines(host, Goodbye{text});
    // This function has no event list; poll_host passes these events on.
    host.pending_events.emplace_back(std::in_place_type<event::Ended>, std::move(text));
  }
}

}  // namespace

// Deals the player slots out in turn: machine 1 of 3 gets slots 1, 4, 7 and so on below
// kPlayerSlots.
std::vector<std::uint8_t> machine_player_slots(std::uint8_t machine, std::uint8_t machine_count) {
  // A count of 0 would leave the loop below without a step forward.
  const unsigned count = std::max<unsigned>(machine_count, 1);
  std::vector<std::uint8_t> slots;
  for (unsigned slot = machine; slot < kPlayerSlots; slot += count) {
    slots.push_back(static_cast<std::uint8_t>(slot));
  }
  return slots;
}

std::uint32_t oldest_unconfirmed_step(const HostGame& game) {
  // Early in the game the subtraction would wrap below zero, so the bound stays at 0 until
  // next_step passes kDigestBehind.
  const std::uint32_t behind = game.next_step > kDigestBehind ? game.next_step - kDigestBehind : 0;
  return std::max(game.digest_floor, behind);
}

// Files one machine's input for a later step. Too many bytes drop the connection, while a step
// outside the window is passed over in silence. The length is checked before the game, so it holds
// in the lobby too.
void host_input(Session::State& state, HostSession& host, std::size_t position, LocalInput input,
                std::vector<NetEvent>& events) {
  if (input.actions.size() > kMaxActionBytes) {
    drop_for_fault(host, position,
                   fmt::format("input actions too long ({} bytes, at most {})",
                               input.actions.size(), kMaxActionBytes),
                   events);
    return;
  }
  if (!host.game) return;
  HostGame& game = *host.game;
  const auto machine = machine_of(game, position);
  if (!machine) return;
  // Unsigned distance: an input for a step already released, such as 49 when next_step is 50,
  // wraps to a huge value and is ignored along with those too far ahead.
  if (input.step - game.next_step >= kStepWindow) return;
  // Each input may be within its own limit and still add up to too much across the window.
  if (const std::size_t bytes = pending_actions_with(game, *machine, input);
      bytes > kMaxPendingActionBytes) {
    drop_for_fault(host, position,
                   fmt::format("inputs ahead hold too many action bytes ({}, at most {})", bytes,
                               kMaxPendingActionBytes),
                   events);
    return;
  }
  store_input(game, *machine, std::move(input), state.now());
}

void host_digest(HostSession& host, std::size_t position, const Digest& digest,
                 std::vector<NetEvent>& events) {
  if (!host.game) return;
  const HostGame& game = *host.game;
  const auto machine = machine_of(game, position);
  if (!machine) return;
  // Unlike an input outside its window, a digest outside this one costs the machine its
  // connection.
  if (!digest_in_window(game, digest.step)) {
    drop_for_fault(host, position,
                   fmt::format("digest for step {} outside steps {} to {}", digest.step,
                               oldest_unconfirmed_step(game),
                               std::uint64_t{game.next_step} + kDigestAhead - 1),
                   events);
    return;
  }
  store_digest(*host.game, *machine, digest.step, digest.digest);
}

// Files the host's input as machine 0 and releases at once, since it may be the last one a step
// was waiting for.
void host_own_input(HostSession& host, LocalInput input, Instant now) {
  if (!host.game) return;
  if (input.actions.size() > kMaxActionBytes) {
    fault(fmt::format("this machine's input actions too long ({} bytes, at most {})",
                      input.actions.size(), kMaxActionBytes));
  }
  // An input for a step already released would never be read, so it is passed over.
  if (input.step >= host.game->next_step) store_input(*host.game, 0, std::move(input), now);
  release_steps(host);
}

void host_own_digest(HostSession& host, std::uint32_t step, const Digest32& digest) {
  // The host's own digest outside the window is ignored rather than treated as a fault. The
  // comparison itself happens in release_steps.
  if (host.game && digest_in_window(*host.game, step)) store_digest(*host.game, 0, step, digest);
}

// Steps must be asked for in rising order: those older than the one wanted are thrown away, even
// when the wanted one is not there yet.
std::optional<StepInputs> host_take_step(HostSession& host, std::uint32_t step) {
  if (!host.game) return std::nullopt;
  auto& queue = host.game->released;
  while (!queue.empty() && queue.front().step < step) queue.pop_front();
  if (queue.empty() || queue.front().step != step) return std::nullopt;
  StepInputs record = std::move(queue.front());
  queue.pop_front();
  return record;
}

// Merges the inputs of each complete step into one record, sends it to the machines and queues it
// for the host, so all play from the same data. Then it compares the digests.
void release_steps(HostSession& host) {
  if (!host.game) return;
  HostGame& game = *host.game;
  for (;;) {
    // Strictly in order: a gap at next_step holds back later steps even if they are complete.
    auto entry = game.pending.find(game.next_step);
    if (entry == game.pending.end() || !step_complete(game, entry->second)) break;
    auto slots = std::move(entry->second);
    game.pending.erase(entry);

    StepInputs record;
    record.step = game.next_step;
    record.flags = host.step_flags;
    record.left = game.left;
    record.actions.resize(game.machine_count);
    Instant latest{};
    // The arrival of the last input; every machine's lead is measured back from it.
    for (const auto& slot : slots) {
      if (slot) latest = std::max(latest, slot->arrival);
    }
    for (std::size_t m = 0; m < slots.size(); ++m) {
      // Undoes what store_input added, also for a machine that has left, and must precede the move
      // of the actions below.
      if (slots[m]) game.pending_action_bytes[m] -= slots[m]->actions.size();
      // An input that arrived before its machine left is not played: its pads and actions stay
      // empty in the record, which carries the left bit.
      if (has_left(game, m) || !slots[m]) continue;
      PendingInput& input = *slots[m];
      const std::chrono::duration<float, std::milli> ahead = latest - input.arrival;
      // The last machine to arrive is 0 ms ahead. From a lead of 0, arriving 50 ms early gives 50
      // * 0.1 = 5 ms, and repeats bring it closer to 50.
      game.lead[m] += (std::max(ahead.count(), 0.0F) - game.lead[m]) * kLeadSmoothing;
      const auto owned = machine_player_slots(static_cast<std::uint8_t>(m), game.machine_count);
      // Pad k of a machine lands in its k-th slot: pad 1 of machine 1 in a game of 3 goes to slot
      // 4. Pads beyond the machine's slots are ignored.
      for (std::size_t k = 0; k < owned.size() && k < input.pads.size(); ++k) {
        record.pads[owned[k]] = input.pads[k];
      }
      record.actions[m] = std::move(input.actions);
    }
    // Sent before the move into the queue empties the record.
    send_to_machines(host, record);
    game.released.push_back(std::move(record));
    ++game.next_step;
    // The flags travel with one step only, the first released after they were set.
    host.step_flags = 0;
    if (game.next_step % kLeadInterval == 0) {
      Lead lead;
      for (float value : game.lead) {
        // The clamp keeps the value within 16 bits; the fraction is cut off.
        lead.values.push_back(static_cast<std::uint16_t>(std::clamp(value, 0.0F, 60'000.0F)));
      }
      send_to_machines(host, lead);
    }
  }
  // Runs even when no step was released, since a new digest or a departure can complete a
  // comparison.
  check_digests(host);
  // Steps below the window will never be complete: a machine skipped them.
  game.digests.erase(game.digests.begin(), game.digests.lower_bound(oldest_unconfirmed_step(game)));
}

// Finds the connections that hold up the next step. Needs a running game. A machine counts only if
// its input is missing and it has been silent too long, so one that still sends pings is not
// listed.
std::vector<std::size_t> stalled_connections(const Session::State& state, const HostSession& host) {
  std::vector<std::size_t> stalled;
  const HostGame& game = *host.game;
  const auto entry = game.pending.find(game.next_step);
  const Instant now = state.now();
  for (std::size_t m = 1; m < game.machines.size(); ++m) {
    if (has_left(game, m) || !game.machines[m]) continue;
    // Its input for the next step is in, so the game is not waiting for this machine.
    if (entry != game.pending.end() && entry->second[m]) continue;
    const std::size_t position = *game.machines[m];
    if (now - host.connections[position].last_seen > state.timeouts.stall) {
      stalled.push_back(position);
    }
  }
  return stalled;
}

// Lists, in rising order, the steps that have a digest from every machine still in the game. A
// departure can thus complete a step with no new digest arriving.
std::vector<std::uint32_t> complete_digest_steps(const HostGame& game) {
  std::vector<std::uint32_t> steps;
  for (const auto& [step, slots] : game.digests) {
    bool complete = true;
    for (std::size_t m = 0; m < slots.size(); ++m) {
      if (!has_left(game, m) && !slots[m]) complete = false;
    }
    if (complete) steps.push_back(step);
  }
  return steps;
}

}  // namespace zef::client::net
