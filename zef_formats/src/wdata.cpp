/*
 * Decodes a chunked binary world-data file into a WorldData value and answers audio lookups on the
 * result. parse first reads the chunk directory; then place bounds each record table, and
 * decode_table hands its record offsets to a per-record decoder. Because the table range has
 * already been placed, the decoders read fixed offsets without bounds checks of their own. Indexes
 * from level records are checked once the table they point into has been decoded, and the first
 * error abandons the whole result. The lookups at the end need only a finished WorldData, not the
 * input bytes.
 */
#include "zef/formats/wdata.hpp"

#include <algorithm>

namespace zef::formats::wdata {
namespace {

constexpr std::uint64_t kTableHeaderSize = 8;

// LEVL record fields.
constexpr std::uint64_t kLevelU32At0 = 0;
constexpr std::uint64_t kLevelU16At4 = 4;
constexpr std::uint64_t kLevelName = 8;
constexpr std::uint64_t kLevelNameWidth = 4;
constexpr std::uint64_t kLevelBossType = 68;
// Signed 16-bit slots, 2 bytes apart; the gap up to offset 88 leaves room for six of them.
constexpr std::uint64_t kLevelEnemyIndexes = 76;
constexpr std::uint64_t kLevelCameraIndex = 88;
// Has no field set in decode_level; level_audio_index picks it out of the raw record instead.
constexpr std::uint64_t kLevelAudioIndex = 90;
constexpr std::uint64_t kLevelBossCameraIndex = 140;
constexpr std::uint64_t kLevelStartFloats = 204;

// The WRLD chunk's name field starts 4 bytes into the chunk.
constexpr std::uint64_t kWorldNameSkip = 4;
constexpr std::uint64_t kNameWidth16 = 16;

// Places the first chunk with `tag` as a table of `entry_size` records; a
// missing chunk is an empty table.
ParseResult<ByteRange> place(const ByteReader& r, const std::vector<ChunkEntry>& chunks,
                             std::string_view tag, std::uint64_t entry_size) {
  // When a tag occurs more than once, the first chunk is asked for and later ones do not add
  // records.
  const ChunkEntry* c = find_chunk(chunks, tag, DuplicateTag::First);
  if (c == nullptr) return ByteRange{};
  return r.table(c->offset, c->count, entry_size, kTableHeaderSize);
}

// Calls decode(record offset) for every record of the table; the first error ends the walk.
template <class T, class Decode>
ParseResult<std::vector<T>> decode_table(ByteRange table, std::uint64_t entry_size, Decode decode) {
  std::vector<T> out;
  // The count is recovered from the range, so entry_size must be the non-zero size given to place.
  // A 120-byte range of 40-byte records gives three, at start, start + 40 and start + 80.
  const std::uint64_t n = table.size() / entry_size;
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    ParseResult<T> item = decode(table.start + i * entry_size, i);
    if (!item) return std::unexpected(item.error());
    out.push_back(std::move(*item));
  }
  return out;
}

// The whole record at `at` must already lie inside the input. Of the reads here, only the floats
// report an error.
ParseResult<LevelEntry> decode_level(const ByteReader& r, std::uint64_t at, std::uint64_t i) {
  LevelEntry e;
  e.index = static_cast<std::uint32_t>(i);
  e.u32_at_0 = r.u32_at(at + kLevelU32At0);
  e.u16_at_4 = r.u16_at(at + kLevelU16At4);
  e.name = r.name_at(at + kLevelName, kLevelNameWidth);
  e.boss_type = r.u32_at(at + kLevelBossType);
  // Slot k sits at 76 + 2 * k, so slot 3 is at byte 82. Negative values are kept; parse treats
  // them as pointing at no enemy.
  for (std::size_t k = 0; k < e.enemy_indexes.size(); ++k) {
    e.enemy_indexes[k] = r.i16_at(at + kLevelEnemyIndexes + 2 * k);
  }
  // A negative stored value becomes 0, the first camera, while the boss camera index below keeps
  // its sign. After clamping, the field can differ from the bytes in raw.
  e.camera_index = std::max<std::int16_t>(r.i16_at(at + kLevelCameraIndex), 0);
  e.boss_camera_index = r.i16_at(at + kLevelBossCameraIndex);
  for (std::size_t k = 0; k < e.f32_at_204.size(); ++k) {
    auto f = r.f32_at(at + kLevelStartFloats + 4 * k);
    if (!f) return std::unexpected(f.error());
    e.f32_at_204[k] = *f;
  }
  // Must stay a full copy of the record, since level_audio_index reads bytes 90 and 91 from it.
  e.raw = r.array_at<kLevelRecordSize>(at);
  return e;
}

// The initializer is positional: changing the order of the two 32-bit fields in EnemyEntry would
// swap their values without a compile error.
ParseResult<EnemyEntry> decode_enemy(const ByteReader& r, std::uint64_t at, std::uint64_t i) {
  return EnemyEntry{static_cast<std::uint32_t>(i), r.u32_at(at), r.u32_at(at + 4),
                    r.name_at(at + 8, 8), r.array_at<kEnemyRecordSize>(at)};
}

ParseResult<SoundEntry> decode_sound(const ByteReader& r, std::uint64_t at) {
  return SoundEntry{r.name_at(at, kNameWidth16), r.u32_at(at + 16), r.u16_at(at + 20),
                    r.u16_at(at + 22), r.array_at<kSoundRecordSize>(at)};
}

ParseResult<LevelAudio> decode_level_audio(const ByteReader& r, std::uint64_t at) {
  LevelAudio a;
  a.name = r.name_at(at, kNameWidth16);
  a.sound_index = r.u16_at(at + 16);
  a.u16_at_18 = r.u16_at(at + 18);
  a.u32_at_20 = r.u32_at(at + 20);
  a.second_name = r.name_at(at + 24, kNameWidth16);
  a.u16_at_40 = r.u16_at(at + 40);
  a.u16_at_42 = r.u16_at(at + 42);
  // Asks for exactly as many values as the fixed array holds, so the copy below cannot run past
  // its end.
  const std::vector<std::int16_t> values = r.i16_array(at + 44, a.values.size());
  std::copy(values.begin(), values.end(), a.values.begin());
  a.raw = r.array_at<kLevelAudioRecordSize>(at);
  return a;
}

ParseResult<CameraEntry> decode_camera(const ByteReader& r, std::uint64_t at) {
  CameraEntry c;
  // The fallible reads come first, so the fields are filled only after they have all succeeded.
  // Bytes 0 to 7 and 37 to 43 get no field and are kept only in raw.
  auto f8 = r.f32_at(at + 8);
  if (!f8) return std::unexpected(f8.error());
  auto v12 = r.vec3_at(at + 12);
  if (!v12) return std::unexpected(v12.error());
  auto v24 = r.vec3_at(at + 24);
  if (!v24) return std::unexpected(v24.error());
  auto f44 = r.f32_at(at + 44);
  if (!f44) return std::unexpected(f44.error());
  auto f48 = r.f32_at(at + 48);
  if (!f48) return std::unexpected(f48.error());
  c.f32_at_8 = *f8;
  c.vec_at_12 = *v12;
  c.vec_at_24 = *v24;
  c.u8_at_36 = r.u8_at(at + 36);
  c.f32_at_44 = *f44;
  c.f32_at_48 = *f48;
  c.u16_at_52 = r.u16_at(at + 52);
  c.raw = r.array_at<kCameraRecordSize>(at);
  return c;
}

ParseResult<MapRecord> decode_map(const ByteReader& r, std::uint64_t at) {
  MapRecord m{};
  for (std::size_t k = 0; k < m.size(); ++k) {
    auto f = r.f32_at(at + 4 * k);
    if (!f) return std::unexpected(f.error());
    m[k] = *f;
  }
  return m;
}

// A non-negative index must lie below `count`.
bool outside(std::int16_t index, std::size_t count) {
  // The sign test must come first, since a negative index cast to size_t would become huge. With a
  // count of 3, -1 and 2 pass while 3 is outside.
  return index >= 0 && static_cast<std::size_t>(index) >= count;
}

}  // namespace

ParseResult<WorldData> parse(Bytes bytes) {
  const ByteReader r(bytes, "WDATA");
  WorldData out;
  {
    auto chunks = r.chunk_directory(kSizeLimit, "world data size policy exceeded", kChunkLimit);
    if (!chunks) return std::unexpected(chunks.error());
    out.chunks = std::move(*chunks);
  }
  // Refers to the vector now owned by `out`, which must not be changed while tables are still
  // being looked up.
  const auto& chunks = out.chunks;

  auto levl = place(r, chunks, "LEVL", kLevelRecordSize);
  if (!levl) return std::unexpected(levl.error());
  auto levels = decode_table<LevelEntry>(
      *levl, kLevelRecordSize,
      [&](std::uint64_t at, std::uint64_t i) { return decode_level(r, at, i); });
  if (!levels) return std::unexpected(levels.error());
  out.levels = std::move(*levels);

  auto enmy = place(r, chunks, "ENMY", kEnemyRecordSize);
  if (!enmy) return std::unexpected(enmy.error());
  auto enemies = decode_table<EnemyEntry>(
      *enmy, kEnemyRecordSize,
      [&](std::uint64_t at, std::uint64_t i) { return decode_enemy(r, at, i); });
  if (!enemies) return std::unexpected(enemies.error());
  out.enemies = std::move(*enemies);

  // With no ENMY chunk the table is empty, so a single index of 0 or more in a level is enough to
  // fail the parse.
  for (const LevelEntry& level : out.levels) {
    for (std::int16_t index : level.enemy_indexes) {
      if (outside(index, out.enemies.size())) {
        return std::unexpected(r.error_at(0, "level enemy index outside ENMY"));
      }
    }
  }

  auto snds = place(r, chunks, "SNDS", kSoundRecordSize);
  if (!snds) return std::unexpected(snds.error());
  auto sounds = decode_table<SoundEntry>(
      *snds, kSoundRecordSize,
      [&](std::uint64_t at, std::uint64_t) { return decode_sound(r, at); });
  if (!sounds) return std::unexpected(sounds.error());
  out.sounds = std::move(*sounds);

  auto auds = place(r, chunks, "AUDS", kLevelAudioRecordSize);
  if (!auds) return std::unexpected(auds.error());
  auto level_audio = decode_table<LevelAudio>(
      *auds, kLevelAudioRecordSize,
      [&](std::uint64_t at, std::uint64_t) { return decode_level_audio(r, at); });
  if (!level_audio) return std::unexpected(level_audio.error());
  out.level_audio = std::move(*level_audio);

  auto cams = place(r, chunks, "CAMS", kCameraRecordSize);
  if (!cams) return std::unexpected(cams.error());
  auto cameras = decode_table<CameraEntry>(
      *cams, kCameraRecordSize,
      [&](std::uint64_t at, std::uint64_t) { return decode_camera(r, at); });
  if (!cameras) return std::unexpected(cameras.error());
  out.cameras = std::move(*cameras);

  auto bcam = place(r, chunks, "BCAM", kBossCameraRecordSize);
  if (!bcam) return std::unexpected(bcam.error());
  auto boss_cameras = decode_table<BossCameraRecord>(
      *bcam, kBossCameraRecordSize, [&](std::uint64_t at, std::uint64_t) {
        return ParseResult<BossCameraRecord>(r.array_at<kBossCameraRecordSize>(at));
      });
  // Needs no error test because the decoder above yields a value for every record; a decoder that
  // can fail would need one before this dereference.
  out.boss_cameras = std::move(*boss_cameras);

  for (const LevelEntry& level : out.levels) {
    if (outside(level.boss_camera_index, out.boss_cameras.size())) {
      return std::unexpected(r.error_at(0, "level boss camera index outside BCAM"));
    }
    // Clamping gives every level a camera index of at least 0, so without the empty test a file
    // with no cameras would fail on its first level.
    if (!out.cameras.empty() && outside(level.camera_index, out.cameras.size())) {
      return std::unexpected(r.error_at(0, "level camera index outside CAMS"));
    }
  }

  auto maps_table = place(r, chunks, "MAPS", kMapFloats * 4);
  if (!maps_table) return std::unexpected(maps_table.error());
  auto maps =
      decode_table<MapRecord>(*maps_table, kMapFloats * 4,
                              [&](std::uint64_t at, std::uint64_t) { return decode_map(r, at); });
  if (!maps) return std::unexpected(maps.error());
  out.maps = std::move(*maps);

  if (const ChunkEntry* wrld = find_chunk(chunks, "WRLD", DuplicateTag::First)) {
    // The offset is widened to 64 bits before the addition, so it cannot wrap. The chunk's count
    // is not consulted, and a missing chunk leaves world_name as constructed.
    auto name = r.range(std::uint64_t{wrld->offset} + kWorldNameSkip, kNameWidth16);
    if (!name) return std::unexpected(name.error());
    out.world_name = r.name_at(name->start, kNameWidth16);
  }
  return out;
}

std::optional<std::uint16_t> level_audio_index(const WorldData& data, std::int64_t level) {
  if (level < 0 || static_cast<std::uint64_t>(level) >= data.levels.size()) return std::nullopt;
  const auto& raw = data.levels[static_cast<std::size_t>(level)].raw;
  // Joins two little-endian bytes and reads them as signed: 02 01 gives 258, while FF FF gives -1,
  // which the next step turns into 0.
  const auto index =
      static_cast<std::int16_t>(raw[kLevelAudioIndex] | (raw[kLevelAudioIndex + 1] << 8));
  return static_cast<std::uint16_t>(std::max<std::int16_t>(index, 0));
}

// Points into `data`, so it lasts only while that vector is alive and unresized. parse does not
// compare audio indexes with the AUDS table, so the bound is tested here and null covers both a
// bad level and a bad index.
const LevelAudio* level_audio(const WorldData& data, std::int64_t level) {
  const std::optional<std::uint16_t> index = level_audio_index(data, level);
  if (!index || *index >= data.level_audio.size()) return nullptr;
  return &data.level_audio[*index];
}

}  // namespace zef::formats::wdata
