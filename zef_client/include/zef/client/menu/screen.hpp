// The page the menu shows: 24 kinds in a fixed order (the front-end input
// tests ranges of the kind number), each page that returns somewhere owning
// the page it returns to. The text form is what the UI trace prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace zef::client::menu {

struct Screen;

// The page to return to, owned by the page that holds it; copies are deep.
class Back {
 public:
  Back();
  explicit Back(Screen screen);
  Back(const Back& other);
  Back(Back&&) noexcept;
  Back& operator=(const Back& other);
  Back& operator=(Back&&) noexcept;
  ~Back();
  const Screen& get() const { return *screen_; }
  Screen& get() { return *screen_; }
  bool operator==(const Back& other) const;

 private:
  std::unique_ptr<Screen> screen_;  // never null
};

namespace page {
struct PressStart {
  bool operator==(const PressStart&) const = default;
};
struct Title {
  std::size_t at = 0;
  bool operator==(const Title&) const = default;
};
struct Options {
  std::size_t at = 0;
  Back back;
  bool operator==(const Options&) const = default;
};
struct Audio {
  std::size_t at = 0;
  Back back;
  bool operator==(const Audio&) const = default;
};
struct NotPorted {
  std::string what;
  Back back;
  bool operator==(const NotPorted&) const = default;
};
struct Select {
  std::size_t at = 0;
  bool operator==(const Select&) const = default;
};
struct Class {
  std::size_t at = 0;
  bool operator==(const Class&) const = default;
};
struct Colour {
  std::uint32_t klass = 0;
  std::size_t at = 0;
  bool operator==(const Colour&) const = default;
};
struct Name {
  std::uint32_t klass = 0;
  std::uint8_t colour = 0;
  std::string name;
  bool operator==(const Name&) const = default;
};
struct Paused {
  bool tower = false;
  std::size_t at = 0;
  bool operator==(const Paused&) const = default;
};
struct ConfirmQuit {
  std::size_t at = 0;
  bool tower = false;
  bool operator==(const ConfirmQuit&) const = default;
};
struct Shop {
  std::size_t at = 0;
  bool operator==(const Shop&) const = default;
};
struct Inventory {
  bool operator==(const Inventory&) const = default;
};
struct InventoryClose {
  bool operator==(const InventoryClose&) const = default;
};
struct Hints {
  std::size_t at = 0;
  bool operator==(const Hints&) const = default;
};
struct HintText {
  std::size_t list = 0;
  std::size_t at = 0;
  bool operator==(const HintText&) const = default;
};
struct Submenu {
  std::string_view key;  // a text ROM menu name of the program
  std::size_t at = 0;
  Back back;
  bool operator==(const Submenu&) const = default;
};
struct Choice {
  std::string_view key;
  std::size_t at = 0;
  Back back;
  bool operator==(const Choice&) const = default;
};
struct ControlStyle {
  std::size_t style = 0;
  Back back;
  bool operator==(const ControlStyle&) const = default;
};
struct Screen {
  std::pair<std::int32_t, std::int32_t> saved{};
  Back back;
  bool operator==(const Screen&) const = default;
};
struct Network {
  std::size_t at = 0;
  bool operator==(const Network&) const = default;
};
struct NetHost {
  std::string port;
  bool operator==(const NetHost&) const = default;
};
struct NetJoin {
  std::string address;
  bool operator==(const NetJoin&) const = default;
};
struct NetLobby {
  bool host = false;
  bool operator==(const NetLobby&) const = default;
};
}  // namespace page

// The kinds in their fixed order: index() is the kind number.
using ScreenKind =
    std::variant<page::PressStart, page::Title, page::Options, page::Audio, page::NotPorted,
                 page::Select, page::Class, page::Colour, page::Name, page::Paused,
                 page::ConfirmQuit, page::Shop, page::Inventory, page::InventoryClose, page::Hints,
                 page::HintText, page::Submenu, page::Choice, page::ControlStyle, page::Screen,
                 page::Network, page::NetHost, page::NetJoin, page::NetLobby>;

struct Screen {
  ScreenKind kind;
  std::size_t number() const { return kind.index(); }
  bool operator==(const Screen&) const = default;
};

// "PressStart", "Title { at: 0 }", "Options { at: 1, back: Title { at: 0 } }";
// texts in double quotes with \" \\ \n \r \t \0 and \u{..} escapes.
std::string text_form(const Screen& screen);

}  // namespace zef::client::menu
