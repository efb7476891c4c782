// The game data of the sample disc that the importer's configuration reads:
// archive entries for one realm with levels and the executable's monster
// type table. The entries are appended to the sample archive after its own.
//
// Realm A ("CASTLE") has the levels AB (a boss level), A1, A2 and A10, each
// with a world entry and a geometry package (A1's with animation), and A9
// without a world entry. Their enemy slots bring the monster types GRUNT,
// ARCHER (variant 4: "ARCHERAUX") and SHAMAN (variant 12: "SHAMAN2") and the
// critters GENERAL (a library of its own), GAR_STONE (a kind-7 description
// naming the gargoyle folder) and GOLEM (no description). Item packages
// exist for the realm ("ITEMS/LEVELA") and for A1. Every other realm's WDATA
// file is one empty chunk file; the tower's is the archive's first entry.
// Besides: the fixed packages' remaining parts and one audio bank.
#pragma once

#include <vector>

#include "zef/testkit/monster_data.hpp"
#include "zef/testkit/sample_disc.hpp"

namespace zef::testkit {

std::vector<SampleWadEntry> sample_game_entries();

std::vector<MonsterTypeRow> sample_monster_types();

}  // namespace zef::testkit
