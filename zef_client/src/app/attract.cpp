/*
 * Runs the front end's attract sequence, the movies and the backdrop, one frame per call.
 * run_attract compares the current step with the flags of the last frame to start or stop sound
 * and picture, then counts down the title's idle time or hands the step to run_step, which fills
 * attract_items and reports when it is done. Attract movies and the in-game movies of
 * run_game_movie share the opening code, the image in MovieState and the MovieQuad entities.
 * update_front_end_backdrop sets the sprites and page text from the same FrontEnd state.
 */
#include "zef/client/app/attract.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <utility>

#include "zef/base/float_text.hpp"
#include "zef/base/numeric.hpp"
#include "zef/client/app/cameras.hpp"
#include "zef/client/app/menu_cue.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/audio/output.hpp"
#include "zef/client/menu/page_text.hpp"
#include "zef/client/present/hud_quads.hpp"
#include "zef/client/present/markers.hpp"
#include "zef/client/render/blit_material.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/core/game/frontend/title.hpp"
#include "zef/core/game/hud/text.hpp"
#include "zef/engine/meshes.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::play {
namespace {

namespace page = client::menu::page;
using client::movie::Movie;

// run_step counts two units for each of these ticks, so 60 units make a second.
constexpr float kTicksPerSecond = 30.0f;
// Rate at which attract_idle runs down on the title: a value of 600 lasts about 10 seconds.
constexpr float kTitleTicksPerSecond = 59.94f;
// At 60 units a second, 5400 / 60 = 90.
constexpr std::int32_t kCreditsUnits = 5400;  // 90 seconds
constexpr std::string_view kCreditsMusic = "CASTLE2B";
constexpr std::int32_t kCreditsVolume = 100;
// Written over the fourth byte of each pixel, in the blank image and in decoded pictures alike.
constexpr std::uint8_t kPictureAlpha = 128;
constexpr float kMovieDepth = 50.0f;
constexpr float kMovieWidth = 512.0f;  // the HUD camera's view
constexpr float kMovieHeight = 384.0f;
// The front end's page text stands on this line, just above the title's
// glowing prompt (its top is at 320 of the HUD's 384 rows); its panel grows
// upwards from below it to hold the text's lines.
constexpr float kFrontTextBottom = -290.0f;
constexpr float kFrontTextLine = 31.0f;  // the 26-pixel text's line height
constexpr float kFrontPanelMargin = 12.0f;
constexpr float kFrontPanelWidth = 900.0f;

// True when the menu's current screen holds this page type.
template <class Page>
bool on(const FrontEnd& front) {
  return std::holds_alternative<Page>(front.menu.screen.kind);
}

// Sets every MovieQuad's visibility; false when there is none.
bool set_movie_quads(engine::World& world, engine::Visibility wanted) {
  // The entities are gathered first, so nothing is changed while the query is being walked.
  std::vector<engine::Entity> quads;
  for (auto [e] : world.query<engine::Entity, engine::With<MovieQuad>>()) quads.push_back(e);
  for (engine::Entity e : quads) {
    // Written only on a difference, so a quad that is already right is not opened for writing.
    // Both reads are unchecked: an entity with MovieQuad must also have a Visibility.
    if (*world.get<engine::Visibility>(e) != wanted) *world.get_mut<engine::Visibility>(e) = wanted;
  }
  return !quads.empty();
}

void stop_stream(const AttractFrame& frame) {
  if (frame.audio != nullptr) frame.audio->stop_stream();
}

// Opens the movie at `path` from the movie table; the notice when it cannot.
// The movie table's entry of "folder/name": its keys are upper case, while
// the game asks for some movies in lower case ("garm", "victory").
const std::filesystem::path* movie_file(const FrontEnd& front, std::string path) {
  // `path` is a copy, so the caller's spelling is kept for its messages: "MPEG2/garm" is looked up
  // as "MPEG2/GARM".
  std::ranges::transform(path, path.begin(),
                         [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const auto file = front.config.movie_files.find(path);
  // Null means the table has no such movie. Otherwise the pointer leads into the table itself and
  // lasts only as long as that entry.
  return file == front.config.movie_files.end() ? nullptr : &file->second;
}

// Fails with a text ready for a notice, either because the table lacks the movie or because the
// opener refused the file; the second kind carries the opener's reason.
std::expected<std::shared_ptr<Movie>, std::string> open_movie(const FrontEnd& front,
                                                              const std::string& path,
                                                              const AttractCalls& calls) {
  const std::filesystem::path* file = movie_file(front, path);
  if (file == nullptr) {
    return std::unexpected(fmt::format("movie {} is not on the disc", path));
  }
  auto movie = calls.open_movie(*file);
  if (!movie) return std::unexpected(fmt::format("movie {}: {}", path, movie.error()));
  return std::make_shared<Movie>(std::move(*movie));
}

void play_sound(Movie& movie, const AttractFrame& frame, std::int32_t volume) {
  // With no audio output the sound stays in the movie, untaken.
  if (frame.audio == nullptr || !movie.sound) return;
  // The exchange leaves the movie without a sound, so a second call plays nothing.
  frame.audio->play_pcm(std::move(*std::exchange(movie.sound, std::nullopt)), volume);
}

// Label of the step for the trace line, with the one value that shows its progress.
std::string step_name(const FrontEnd& front, const AttractStep& step) {
  return std::visit(
      [&](const auto& s) -> std::string {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, attract_step::Boot>) {
          return "card";
        } else if constexpr (std::is_same_v<S, attract_step::Picture>) {
          return fmt::format("group {}", s.countdown);
        } else if constexpr (std::is_same_v<S, attract_step::MovieStep>) {
          // The step keeps its movie behind an untyped pointer; the cast holds because run_step
          // stores nothing but a Movie there.
          const auto* movie = static_cast<const Movie*>(step.movie.get());
          const char* state = movie == nullptr ? "none" : (movie->finished ? "ended" : "playing");
          return fmt::format("movie {} {}", s.name, state);
        } else if constexpr (std::is_same_v<S, attract_step::CreditsStep>) {
          return fmt::format("credits {}", front.credits.scroll);
        } else {
          return "flyby";
        }
      },
      step.kind);
}

// One frame of a running step; true when the step is finished.
bool run_step(engine::World& world, FrontEnd& front, AttractStep& step, const AttractFrame& frame,
              const AttractCalls& calls) {
  // Turns frame time into whole ticks and carries the fraction on. At 60 frames a second the first
  // frame gives 0.5, so n is 0 and 0.5 is carried; the second gives 1.0, so n is 1, units is 2 and
  // nothing is carried.
  const float acc = kTicksPerSecond * frame.seconds + front.attract_carry;
  const auto n = saturating_cast<std::int32_t>(std::floor(acc));
  front.attract_carry = acc - static_cast<float>(n);
  // Doubled as a double and then clamped, since doubling a large n as an int32 could overflow.
  const std::int32_t units = saturating_cast<std::int32_t>(2.0 * static_cast<double>(n));
  auto& items = front.attract_items;

  if (auto* card = std::get_if<attract_step::Boot>(&step.kind)) {
    items = core::attract::quarter_screen(front.hud, "SONY_SCREEN");
    // One check per tick, not per frame: a frame with n = 0 checks nothing, and a long frame
    // catches up with several.
    for (std::int32_t k = 0; k < n; ++k) {
      const auto done = core::attract::card_check(card->check, calls.card_probe);
      if (!done) {
        // A failed check ends the step as well, but leaves its reason as the notice and boot_shown
        // as it was.
        front.menu.notice = done.error();
        return true;
      }
      if (*done) {
        front.attract.boot_shown = 2;
        return true;
      }
    }
    return false;
  }
  if (auto* group = std::get_if<attract_step::Picture>(&step.kind)) {
    items = core::attract::quarter_screen(front.hud, "GROUP_SHOT_KESTON");
    // The prompt's glow is driven by the same units as the countdown, so it does not depend on the
    // frame rate.
    front.attract_blink += static_cast<float>(units);
    auto prompt = core::hud::glow_text_block(front.hud, 1.0f, -432, -320, "Press\nStart",
                                             saturating_cast<std::uint32_t>(front.attract_blink));
    items.insert(items.end(), prompt.begin(), prompt.end());
    // Subtracted as doubles and clamped, so it cannot wrap around.
    group->countdown = saturating_cast<std::int32_t>(static_cast<double>(group->countdown) -
                                                     static_cast<double>(units));
    // Units come in twos and can step past zero: 3 goes to 1 and then to -1, which ends the step.
    return group->countdown <= 0;
  }
  if (auto* movie_step = std::get_if<attract_step::MovieStep>(&step.kind)) {
    // The picture is shown on the MovieQuad, not through HUD items, so those of the step before
    // are dropped.
    items.clear();
    if (!step.movie_started) {
      // Set before the attempt, so a movie that fails to open is not tried again.
      step.movie_started = true;
      const std::string path = "MPEG2/" + movie_step->name;
      // A disc without the movie goes on to the next step without a word;
      // one that holds it but cannot play it says why.
      if (movie_file(front, path) == nullptr) return true;
      auto movie = open_movie(front, path, calls);
      if (movie) {
        play_sound(**movie, frame, front.menu.music);
        step.movie = std::move(*movie);
      } else {
        // step.movie stays null here, so the test below ends the step in this same call.
        front.menu.notice = movie.error();
      }
    }
    auto* movie = static_cast<Movie*>(step.movie.get());
    // Tested before the next picture is taken, so a movie that ends during this call ends the step
    // on the next one.
    if (movie == nullptr || movie->finished) return true;
    // Movies advance by real seconds, not by the ticks counted above.
    show_movie_picture(world, client::movie::next_picture(*movie, frame.seconds), frame.trace);
    return false;
  }
  if (std::holds_alternative<attract_step::CreditsStep>(step.kind)) {
    auto [credits, complete] = core::attract::credits_items(front.hud, front.credits, units);
    items = std::move(credits);
    // Adds up the units shown so far, clamped at the int32 limit.
    front.credits.shown_units = saturating_cast<std::int32_t>(
        static_cast<double>(front.credits.shown_units) + static_cast<double>(units));
    // Whichever comes first: the end of the text or the 5400 units.
    return complete || front.credits.shown_units >= kCreditsUnits;
  }
  return false;  // the demo fly-by: the level's own systems end it
}

std::string hud_colour_debug(const core::HudColour& c) {
  return fmt::format("[{}, {}, {}, {}]", c[0], c[1], c[2], c[3]);
}

// The four pages of the player selection, for which the backdrop hides its panel and text.
bool select_screen(const FrontEnd& front) {
  return on<page::Select>(front) || on<page::Class>(front) || on<page::Colour>(front) ||
         on<page::Name>(front);
}

}  // namespace

// The three callbacks keep a reference to `out`, so it must outlive the MovieAudio returned here.
MovieAudio movie_audio(client::audio::AudioOutput& out) {
  return MovieAudio{
      [&out](std::string_view name, std::uint8_t loop, std::int32_t volume) {
        client::audio::play_stream(out, name, loop, volume);
      },
      [&out] { client::audio::stop_stream(out); },
      [&out](client::movie::Sound sound, std::int32_t volume) {
        // Only the samples are moved out; rate and channels are plain reads of other members, so
        // the order in which the arguments are evaluated does not matter.
        client::audio::play_pcm_stream(
            out, std::make_shared<const std::vector<std::int16_t>>(std::move(sound.samples)),
            sound.rate, sound.channels, volume);
      }};
}

// Also true when no step is set at all. The fly-by counts as title, so run_attract handles it in
// the title branch and does not pass it to run_step.
bool title_step(const FrontEnd& front) {
  return !front.attract_step ||
         std::holds_alternative<attract_step::FlybyStep>(front.attract_step->kind);
}

std::string hud_item_debug(const core::HudItem& item) {
  const std::string mask =
      item.mask ? fmt::format(
                      "Some(HudMask {{ image: {}, frame: {}, x: {}, y: {}, width: {}, "
                      "height: {} }})",
                      item.mask->image, item.mask->frame, debug_float(item.mask->x),
                      debug_float(item.mask->y), debug_float(item.mask->width),
                      debug_float(item.mask->height))
                : "None";
  // Doubled braces print as single ones.
  return fmt::format(
      "HudItem {{ mask: {}, flags: {}, x: {}, y: {}, width: {}, height: {}, u0: {}, u1: {}, "
      "v0: {}, v1: {}, colours: [{}, {}, {}, {}], depth: {}, sprite: SpriteRef {{ valid: {}, "
      "image: {}, frame: {} }} }}",
      mask, item.flags, debug_float(item.x), debug_float(item.y), debug_float(item.width),
      debug_float(item.height), debug_float(item.u0), debug_float(item.u1), debug_float(item.v0),
      debug_float(item.v1), hud_colour_debug(item.colours[0]), hud_colour_debug(item.colours[1]),
      hud_colour_debug(item.colours[2]), hud_colour_debug(item.colours[3]), debug_float(item.depth),
      item.sprite.valid, item.sprite.image, item.sprite.frame);
}

void run_attract(engine::World& world, AttractFlags& flags, const AttractFrame& frame,
                 const AttractCalls& calls) {
  const InLevel* in_level = world.get_resource<InLevel>();
  // Leaves before the flags are touched, so they keep their values until the next frame outside a
  // level.
  if (in_level != nullptr && in_level->value) return;
  FrontEnd* front = world.get_resource_mut<FrontEnd>();
  if (front == nullptr) return;

  // Sound and quad as the step changes.
  const auto is = [&](std::size_t index) {
    // Compares the variant's index, so it depends on the order in which the step kinds are
    // declared.
    return front->attract_step && front->attract_step->kind.index() == index;
  };
  // 2 has to be MovieStep and 3 CreditsStep; reordering the variant would still compile but break
  // the sound and picture switching below.
  const bool movie = is(2);
  const bool credits = is(3);
  // Both stops come before the start of the credits music: going from movie to credits, a later
  // stop would cut off the music just begun. A new movie's sound starts later still, in run_step.
  if (!movie && flags.movie_showing) {
    set_movie_quads(world, engine::Visibility::kHidden);
    stop_stream(frame);
  }
  if (!credits && flags.credits_music) stop_stream(frame);
  if (credits && !flags.credits_music && frame.audio != nullptr) {
    frame.audio->play_stream(kCreditsMusic, 1, kCreditsVolume);
  }
  // Remembered for the next frame, so that each change above is acted on once, not on every frame
  // of the step.
  flags.movie_showing = movie;
  flags.credits_music = credits;

  if (title_step(*front)) {
    front->attract_items.clear();
    if (on<page::PressStart>(*front)) {
      // The idle time runs down only on the PressStart page; other pages leave it standing.
      front->attract_idle -= kTitleTicksPerSecond * frame.seconds;
      if (front->attract_idle <= 0.0f) advance_attract(*front, -1);
    }
    return;
  }

  AttractStep& step = *front->attract_step;
  const bool finished = run_step(world, *front, step, frame, calls);
  // Traced before advance_attract, which works on the FrontEnd that `step` refers into.
  if (frame.trace) {
    const auto& items = front->attract_items;
    frame.trace(fmt::format("ATTRACT {} blits {} first {} next {}", step_name(*front, step),
                            items.size(), items.empty() ? "None" : hud_item_debug(items.back()),
                            finished));
  }
  if (finished) advance_attract(*front, -1);
}

// Puts a picture on screen, creating the image and the quad when first needed. With no new picture
// the image keeps its last content, which is black if none has arrived yet.
void show_movie_picture(engine::World& world, std::optional<client::movie::Picture> picture,
                        const std::function<void(std::string_view)>& trace) {
  auto* images = world.get_resource_mut<engine::ImageStore>();
  if (images == nullptr) return;
  MovieState& state = world.init_resource<MovieState>();
  // Made anew when there is no handle yet or the store no longer holds its image.
  if (!state.picture || !images->contains(*state.picture)) {
    engine::ImageAsset blank;
    blank.width = static_cast<std::uint32_t>(client::movie::kWidth);
    blank.height = static_cast<std::uint32_t>(client::movie::kHeight);
    // Four bytes a pixel, all zero; the loop then sets every fourth byte from index 3.
    std::vector<std::uint8_t> pixels(client::movie::kWidth * client::movie::kHeight * 4, 0);
    for (std::size_t k = 3; k < pixels.size(); k += 4) pixels[k] = kPictureAlpha;
    blank.data = std::move(pixels);
    state.picture = images->add(std::move(blank));
  }
  const engine::ImageHandle image = *state.picture;

  if (picture) {
    std::vector<std::uint8_t>& rgba = picture->rgba;
    // Has to run before the pixels are moved into the asset below.
    if (trace) {
      std::uint64_t red = 0;
      for (std::size_t k = 0; k < rgba.size(); k += 4) red += rgba[k];
      // At least 1, so an empty picture does not divide by zero. Red bytes 10, 20, 30 and 40 add
      // up to 100, and over four pixels the mean is 25.
      const std::uint64_t pixels = std::max<std::uint64_t>(rgba.size() / 4, 1);
      trace(fmt::format("MOVIE frame mean red {}", red / pixels));
    }
    for (std::size_t k = 3; k < rgba.size(); k += 4) rgba[k] = kPictureAlpha;
    if (engine::ImageAsset* asset = images->get_mut(image)) {
      // The size is set together with the data, as a movie's pictures may differ in size from the
      // blank one.
      asset->width = static_cast<std::uint32_t>(picture->width);
      asset->height = static_cast<std::uint32_t>(picture->height);
      asset->data = std::move(rgba);
    }
  }

  // Existing quads are simply shown again; one is spawned only when there is none.
  if (set_movie_quads(world, engine::Visibility::kVisible)) return;
  auto* meshes = world.get_resource_mut<engine::MeshStore>();
  auto* blits = world.get_resource_mut<engine::AssetStore<client::render::BlitMaterial>>();
  // Without both stores nothing is spawned, and the next call tries again.
  if (meshes == nullptr || blits == nullptr) return;
  client::render::BlitMaterial material;
  material.params.rgba = {1.0f, 1.0f, 1.0f, 1.0f};
  material.params.crop = {0.0f, 1.0f, 0.0f, 1.0f};
  material.base_texture = image;
  const auto handle = blits->add(std::move(material));
  // A unit square, brought to 512 by 384 by the transform's scale.
  const auto mesh = meshes->add(engine::rectangle_mesh(1.0f, 1.0f));
  engine::Transform place =
      engine::Transform::from_translation(engine::Vec3(0.0f, 0.0f, kMovieDepth));
  place.scale = engine::Vec3(kMovieWidth, kMovieHeight, 1.0f);
  // The MovieQuad marker lets set_movie_quads find this entity from the next call on, and that
  // function relies on the Visibility given here.
  world.spawn(engine::Mesh2d{mesh}, engine::MeshMaterial2d<client::render::BlitMaterial>{handle},
              place, engine::Visibility::kVisible, engine::VisibilityClass::of<engine::Mesh2d>(),
              engine::RenderLayers::layer(kHudLayer), MovieQuad{});
}

// Plays the movie that PlayState asks for. `showing` is kept by the caller between frames and
// records that a picture is up and still has to be taken down.
void run_game_movie(engine::World& world, bool& showing, const AttractFrame& frame,
                    const AttractCalls& calls) {
  PlayState* play = world.get_resource_mut<PlayState>();
  if (play == nullptr || !play->movie_request) {
    // Runs once after the request has gone; without the flag, each later frame would stop whatever
    // stream is playing by then.
    if (showing) {
      showing = false;
      set_movie_quads(world, engine::Visibility::kHidden);
      stop_stream(frame);
    }
    return;
  }
  GameMovieRequest& request = *play->movie_request;
  if (!request.started) {
    // Set first, so a failed opening leaves one notice and is not repeated every frame.
    request.started = true;
    if (request.name) {
      const FrontEnd* front = world.get_resource<FrontEnd>();
      const std::string path = fmt::format("{}/{}", request.folder, *request.name);
      // With no FrontEnd there is no movie table, so the result is the same as for a movie the
      // table lacks.
      auto movie = front != nullptr
                       ? open_movie(*front, path, calls)
                       : std::unexpected(fmt::format("movie {} is not on the disc", path));
      if (movie) {
        play_sound(**movie, frame, play->game.music_volume_target);
        request.movie = std::move(*movie);
      } else {
        play->notice = movie.error();
      }
    }
  }
  // A request without a name, or whose movie failed to open, stays in place with nothing shown;
  // this function does not clear requests.
  if (!request.movie) return;
  auto picture = client::movie::next_picture(*request.movie, frame.seconds);
  show_movie_picture(world, std::move(picture), frame.trace);
  showing = true;
}

void update_front_end_backdrop(engine::World& world) {
  const FrontEnd* front = world.get_resource<FrontEnd>();
  if (front == nullptr) return;
  const InLevel* in_level_flag = world.get_resource<InLevel>();
  const bool in_level = in_level_flag != nullptr && in_level_flag->value;
  const MenuFlags* flags = world.get_resource<MenuFlags>();
  const bool paused = flags != nullptr && flags->paused;
  const bool title = title_step(*front);
  const bool rom_menu = current_rom_menu(*front, in_level, paused).has_value();
  // True when a ROM menu or a selection page is on screen, which then takes the panel's place.
  const bool page_shown = rom_menu || (!in_level && select_screen(*front));

  // Each backdrop sprite with whether it is the text's panel; used again further down to size the
  // panel.
  std::vector<std::pair<engine::Entity, bool>> sprites;
  for (auto [e] : world.query<engine::Entity, engine::With<FrontBackdrop>>()) {
    sprites.emplace_back(e, world.has<FrontPanel>(e));
  }
  for (const auto& [e, panel] : sprites) {
    // On a selection page outside a level, the panel is hidden while the other backdrop sprites
    // stay.
    const bool hidden = in_level || !title || (panel && page_shown);
    // Inherited rather than visible, so a hidden parent still hides the sprite.
    const auto wanted = hidden ? engine::Visibility::kHidden : engine::Visibility::kInherited;
    const engine::Visibility* now = world.get<engine::Visibility>(e);
    if (now != nullptr && *now != wanted) *world.get_mut<engine::Visibility>(e) = wanted;
  }

  // Plain page text is the fallback for pages with no display of their own. A ROM menu, a
  // selection page or a network page rules it out, and so do the shop and inventory pages of a
  // paused level. In a level that is not paused there is no text either.
  const bool shows_text = title && !rom_menu && !(!in_level && select_screen(*front)) &&
                          !(in_level && paused &&
                            (on<page::Shop>(*front) || on<page::Inventory>(*front) ||
                             on<page::InventoryClose>(*front))) &&
                          !(on<page::Network>(*front) || on<page::NetHost>(*front) ||
                            on<page::NetJoin>(*front) || on<page::NetLobby>(*front)) &&
                          (!in_level || paused);
  // An empty string blanks the text entities, so their visibility needs no change.
  const std::string text = shows_text ? client::menu::page_text(front->menu) : std::string();
  // In a level the text is centred on the picture; in the front end its
  // last line ends above the title's prompt.
  const float y = in_level ? 0.0f : kFrontTextBottom;
  // The anchor -0.5 puts the text's lower edge on y, so added lines grow upwards; 0 centres it.
  const std::array<float, 2> anchor = in_level ? std::array{0.0f, 0.0f} : std::array{0.0f, -0.5f};
  std::vector<engine::Entity> texts;
  for (auto [e] : world.query<engine::Entity, engine::With<FrontText>>()) texts.push_back(e);
  for (engine::Entity e : texts) {
    if (const auto* t = world.get<engine::Transform>(e); t != nullptr && t->translation.y != y) {
      world.get_mut<engine::Transform>(e)->translation.y = y;
    }
    // Compared first, so the text is opened for writing only when it or its anchor differs.
    if (const auto* current = world.get<Text>(e);
        current != nullptr && (current->text != text || current->anchor != anchor)) {
      Text& changed = *world.get_mut<Text>(e);
      changed.text = text;
      changed.anchor = anchor;
    }
  }
  // The panel behind the front end's text: as high as its lines.
  const auto lines = static_cast<float>(std::ranges::count(text, '\n') + 1);
  const float height = lines * kFrontTextLine + 2.0f * kFrontPanelMargin;
  // Sprites are placed by their centre. Three lines give a height of 3 * 31 + 2 * 12 = 117 and a
  // centre of -290 - 12 + 58.5 = -243.5, so the panel reaches from -302 up to -185, 12 beyond the
  // text at both ends.
  const float centre = kFrontTextBottom - kFrontPanelMargin + height / 2.0f;
  for (const auto& [e, panel] : sprites) {
    // The other backdrop sprites keep their own size and place.
    if (!panel) continue;
    if (const auto* sprite = world.get<Sprite>(e);
        sprite != nullptr && sprite->custom_size != std::array{kFrontPanelWidth, height}) {
      world.get_mut<Sprite>(e)->custom_size = {kFrontPanelWidth, height};
    }
    if (const auto* t = world.get<engine::Transform>(e);
        t != nullptr && t->translation.y != centre) {
      world.get_mut<engine::Transform>(e)->translation.y = centre;
    }
  }
}

}  // namespace zef::play
