#pragma once
// VDViewControllerFactory: makes every screen of the application by its identifier.
//
// The catalog "vardo-iPhoneUI.plist" of the bundle (storyboard name -> array of identifiers) says which
// group each identifier belongs to; it is read once, when the factory is made, and kept. A screen is
// made by the creator registered for its identifier (registerAllScreens() in screens/AllScreens.h
// registers them all at start-up), which is handed the factory's application context (AppContext): the
// application's factory is its context's (AppContext::factory()). An identifier that no catalog array
// holds gives no screen, even when a creator exists.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/Value.h"
#include "ui/ViewController.h"

class AppContext;

class VDViewControllerFactory {
 public:
  // Makes a new screen; `storyboard` is the catalog group the identifier was found in, `context` the
  // factory's application context (nullptr for a factory without one: a screen that needs one gives
  // none then).
  using Creator = std::function<std::shared_ptr<ui::ViewController>(
      const std::string& storyboard, const std::shared_ptr<AppContext>& context)>;
  // A creator of a screen that needs no context.
  using PlainCreator = std::function<std::shared_ptr<ui::ViewController>(const std::string& storyboard)>;

  // The application's factory: its context's (AppContext::factory), which hands that context to every
  // screen it makes.
  static const VDViewControllerFactory& shareFactory(const AppContext& context);

  // Reads the catalog from the main bundle.
  explicit VDViewControllerFactory(std::weak_ptr<AppContext> context = {});
  // A given catalog (a dictionary).
  explicit VDViewControllerFactory(core::Value catalog, std::weak_ptr<AppContext> context = {});

  // The catalog; an empty dictionary when it is missing or unreadable.
  const core::Value& configDict() const { return configDict_; }

  // A new screen for the identifier, or nullptr when no catalog array holds it or no creator is
  // registered for it; a nullptr is logged as an error on the standard error stream (the screen the
  // user asked for does not open, the screen on show stays).
  std::shared_ptr<ui::ViewController> instantiateViewControllerWithIdentifier(
      std::string_view identifier) const;

  // The storyboard the identifier is taken from: walking the catalog's arrays in the catalog's order,
  // the first array that holds the identifier; the name is the first key whose array equals that one.
  std::optional<std::string> storyboardNameForIdentifier(std::string_view identifier) const;

  // ---- creators (shared by every factory) ----
  static void registerScreen(std::string identifier, Creator creator);  // replaces an earlier creator
  static void registerScreen(std::string identifier, PlainCreator creator);
  // Registers Screen for its identifier: made with the factory's context when its constructor takes one
  // (no screen from a factory without a context then), else with its default constructor.
  template <class Screen>
  static void registerScreen(std::string identifier = Screen::kIdentifier) {
    registerScreen(
        std::move(identifier),
        Creator([](const std::string&,
                   const std::shared_ptr<AppContext>& context) -> std::shared_ptr<ui::ViewController> {
          if constexpr (std::is_constructible_v<Screen, std::shared_ptr<AppContext>>) {
            if (!context) return nullptr;
            return std::make_shared<Screen>(context);
          } else {
            return std::make_shared<Screen>();
          }
        }));
  }
  static void unregisterScreen(std::string_view identifier);
  static bool hasCreator(std::string_view identifier);

 private:
  static Creator creatorFor(std::string_view identifier);

  core::Value configDict_;
  std::weak_ptr<AppContext> context_;
};

// Every screen identifier the application asks the factory for.
const std::vector<std::string>& allScreenIdentifiers();
