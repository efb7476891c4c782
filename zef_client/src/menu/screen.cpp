/*
 * Gives menu screens a text form and lets a page own the screen it leads back to. Back keeps that
 * screen on the heap and copies it in depth, so copies of a page share nothing. text_form names
 * the page by its index in the variant and has fields_of collect its members in a Fields. A back
 * link prints the screen behind it as one more field, so the text nests a level deeper for each
 * link.
 */
#include "zef/client/menu/screen.hpp"

#include <array>

#include "zef/base/text.hpp"

namespace zef::client::menu {

Back::Back() : screen_(std::make_unique<Screen>()) {}
Back::Back(Screen screen) : screen_(std::make_unique<Screen>(std::move(screen))) {}
// other must still hold a screen: a Back that was moved from has a null pointer and can't be
// copied.
Back::Back(const Back& other) : screen_(std::make_unique<Screen>(*other.screen_)) {}
Back::Back(Back&&) noexcept = default;
Back& Back::operator=(const Back& other) {
  // The copy is complete before the old screen is freed, so other may be a Back nested inside the
  // screen being replaced.
  if (this != &other) screen_ = std::make_unique<Screen>(*other.screen_);
  return *this;
}
Back& Back::operator=(Back&&) noexcept = default;
Back::~Back() = default;
bool Back::operator==(const Back& other) const {
  // A moved-from link is null. Two empty links are equal and an empty one differs from a filled
  // one; past this line both can be dereferenced.
  if (!screen_ || !other.screen_) return screen_ == other.screen_;
  return *screen_ == *other.screen_;
}

namespace {

// Looked up by the variant's index, so the order must be that of the alternatives in ScreenKind; a
// type inserted there needs its name at the same place here.
constexpr std::array<std::string_view, 24> kKindNames = {
    "PressStart",   "Title",          "Options", "Audio",    "NotPorted",   "Select",
    "Class",        "Colour",         "Name",    "Paused",   "ConfirmQuit", "Shop",
    "Inventory",    "InventoryClose", "Hints",   "HintText", "Submenu",     "Choice",
    "ControlStyle", "Screen",         "Network", "NetHost",  "NetJoin",     "NetLobby"};

// The fields of one page, "name: value" each, joined by ", ".
class Fields {
 public:
  Fields& num(std::string_view name, std::uint64_t value) {
    return add(name, std::to_string(value));
  }
  Fields& flag(std::string_view name, bool value) { return add(name, value ? "true" : "false"); }
  Fields& text(std::string_view name, std::string_view value) {
    return add(name, debug_quoted(value));
  }
  Fields& back(const Back& back) { return add("back", text_form(back.get())); }
  Fields& add(std::string_view name, const std::string& value) {
    if (!out_.empty()) out_ += ", ";
    out_ += std::string(name) + ": " + value;
    return *this;
  }
  const std::string& str() const { return out_; }

 private:
  std::string out_;
};

std::string fields_of(const ScreenKind& kind) {
  Fields f;
  // The page types have different members, so the branch is picked at compile time. A type without
  // a branch adds nothing and leaves the string empty.
  std::visit(
      [&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, page::Title> || std::is_same_v<P, page::Select> ||
                      std::is_same_v<P, page::Class> || std::is_same_v<P, page::Shop> ||
                      std::is_same_v<P, page::Hints> || std::is_same_v<P, page::Network>) {
          f.num("at", p.at);
        } else if constexpr (std::is_same_v<P, page::Options> || std::is_same_v<P, page::Audio>) {
          f.num("at", p.at).back(p.back);
        } else if constexpr (std::is_same_v<P, page::NotPorted>) {
          f.text("what", p.what).back(p.back);
        } else if constexpr (std::is_same_v<P, page::Colour>) {
          f.num("class", p.klass).num("at", p.at);
        } else if constexpr (std::is_same_v<P, page::Name>) {
          f.num("class", p.klass).num("colour", p.colour).text("name", p.name);
        } else if constexpr (std::is_same_v<P, page::Paused>) {
          f.flag("tower", p.tower).num("at", p.at);
        } else if constexpr (std::is_same_v<P, page::ConfirmQuit>) {
          f.num("at", p.at).flag("tower", p.tower);
        } else if constexpr (std::is_same_v<P, page::HintText>) {
          f.num("list", p.list).num("at", p.at);
        } else if constexpr (std::is_same_v<P, page::Submenu> || std::is_same_v<P, page::Choice>) {
          f.text("key", p.key).num("at", p.at).back(p.back);
        } else if constexpr (std::is_same_v<P, page::ControlStyle>) {
          f.num("style", p.style).back(p.back);
        } else if constexpr (std::is_same_v<P, page::Screen>) {
          f.add("saved",
                "(" + std::to_string(p.saved.first) + ", " + std::to_string(p.saved.second) + ")")
              .back(p.back);
        } else if constexpr (std::is_same_v<P, page::NetHost>) {
          f.text("port", p.port);
        } else if constexpr (std::is_same_v<P, page::NetJoin>) {
          f.text("address", p.address);
        } else if constexpr (std::is_same_v<P, page::NetLobby>) {
          f.flag("host", p.host);
        }
      },
      kind);
  return f.str();
}

}  // namespace

std::string text_form(const Screen& screen) {
  std::string out(kKindNames[screen.kind.index()]);
  const std::string fields = fields_of(screen.kind);
  // Title with at 2 gives "Title { at: 2 }"; Options with at 1 leading back to it gives "Options {
  // at: 1, back: Title { at: 2 } }". A page without fields is its bare name.
  if (!fields.empty()) out += " { " + fields + " }";
  return out;
}

}  // namespace zef::client::menu
