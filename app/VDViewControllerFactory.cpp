/*
 * Makes screens by identifier from two sources: the catalog dictionary (group name to array of
 * identifiers) decides whether an identifier is known and which group it belongs to, and a
 * process-wide registry of creators, guarded by one mutex, supplies the function that builds the
 * screen. instantiateViewControllerWithIdentifier looks up the group first, then the creator, then
 * calls it with the group name and the locked application context. It logs which step gave
 * nothing. The registry is static and consulted at each call, so every factory sees creators
 * registered before or after it was made.
 */
#include "app/VDViewControllerFactory.h"

#include <cstdio>

#include "app/AppContext.h"
#include "platform/core/Bundle.h"
#include "platform/core/PropertyList.h"

namespace {

// std::less<> lets find take a string_view without building a std::string.
struct CreatorRegistry {
  std::mutex mutex;
  std::map<std::string, VDViewControllerFactory::Creator, std::less<>> creators;
};

// A function-local static is constructed on first call, so a registration made during another
// file's static initialisation still finds it ready.
CreatorRegistry& registry() {
  static CreatorRegistry r;
  return r;
}

// A missing resource and a file that is not a dictionary both give an empty catalog, so every
// later lookup finds no group instead of failing.
core::Value loadCatalog() {
  const auto path = core::Bundle::main().pathForResource("vardo-iPhoneUI", "plist");
  if (!path) return core::Value::dictionary();
  core::Value catalog = core::PropertyList::readFile(*path);
  return catalog.isDictionary() ? catalog : core::Value::dictionary();
}

// Non-array values and non-string items are skipped, so a malformed group simply holds nothing.
bool arrayHolds(const core::Value& array, std::string_view identifier) {
  if (!array.isArray()) return false;
  for (const core::Value& item : array.array())
    if (item.isString() && item.str() == identifier) return true;
  return false;
}

}  // namespace

const VDViewControllerFactory& VDViewControllerFactory::shareFactory(const AppContext& context) {
  return context.factory();
}

VDViewControllerFactory::VDViewControllerFactory(std::weak_ptr<AppContext> context)
    : configDict_(loadCatalog()), context_(std::move(context)) {}

VDViewControllerFactory::VDViewControllerFactory(core::Value catalog, std::weak_ptr<AppContext> context)
    : configDict_(catalog.isDictionary() ? std::move(catalog) : core::Value::dictionary()),
      context_(std::move(context)) {}

std::optional<std::string> VDViewControllerFactory::storyboardNameForIdentifier(
    std::string_view identifier) const {
  const core::Dictionary catalog = configDict_.dict();
  // The walk follows the dictionary's iteration order, so when two groups both list an identifier,
  // the one met first names the storyboard.
  for (const auto& [name, array] : catalog) {
    if (!arrayHolds(array, identifier)) continue;
    for (const auto& [key, value] : catalog)
      if (value == array) return key;
    return name;
  }
  return std::nullopt;
}

std::shared_ptr<ui::ViewController> VDViewControllerFactory::instantiateViewControllerWithIdentifier(
    std::string_view identifier) const {
  const auto storyboard = storyboardNameForIdentifier(identifier);
  // The creator is looked up only when a group was found, so a registered screen absent from the
  // catalog still gives nullptr. creatorFor returns a copy taken under the lock, so the creator
  // runs after the mutex is released and may itself register or look up screens.
  const Creator creator = storyboard ? creatorFor(identifier) : Creator();
  // lock() gives nullptr when no context was given or it is gone; template-registered screens that
  // need a context then return nullptr.
  std::shared_ptr<ui::ViewController> screen = creator ? creator(*storyboard, context_.lock()) : nullptr;
  if (!screen) {
    // The reason follows the failing step. For example, an identifier listed in a group but never
    // registered gives "has no screen registered".
    const std::string why = !storyboard ? "is in no group of the screen catalogue"
                            : !creator  ? "has no screen registered"
                                        : "gave no screen";
    // %.*s with the size is needed because a string_view need not end in a NUL.
    std::fprintf(stderr, "vardo: error: the screen identifier \"%.*s\" %s\n",
                 static_cast<int>(identifier.size()), identifier.data(), why.c_str());
  }
  return screen;
}

void VDViewControllerFactory::registerScreen(std::string identifier, Creator creator) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // operator[] overwrites, so registering the same identifier again replaces the earlier creator.
  r.creators[std::move(identifier)] = std::move(creator);
}

void VDViewControllerFactory::registerScreen(std::string identifier, PlainCreator creator) {
  // An empty PlainCreator still becomes a non-empty Creator, so hasCreator reports true, yet
  // instantiation logs "gave no screen".
  registerScreen(std::move(identifier),
                 Creator([creator = std::move(creator)](const std::string& storyboard,
                                                        const std::shared_ptr<AppContext>&) {
                   return creator ? creator(storyboard) : nullptr;
                 }));
}

void VDViewControllerFactory::unregisterScreen(std::string_view identifier) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // An identifier that was never registered is ignored.
  if (auto it = r.creators.find(identifier); it != r.creators.end()) r.creators.erase(it);
}

bool VDViewControllerFactory::hasCreator(std::string_view identifier) {
  // True for any stored non-empty function, even one that would return nullptr.
  return static_cast<bool>(creatorFor(identifier));
}

VDViewControllerFactory::Creator VDViewControllerFactory::creatorFor(std::string_view identifier) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.creators.find(identifier);
  return it == r.creators.end() ? Creator() : it->second;
}

const std::vector<std::string>& allScreenIdentifiers() {
  // Built once on first call and returned by reference, so the vector stays valid for the life of
  // the process.
  static const std::vector<std::string> ids = {"sidebar",
                                               "evenmore",
                                               "selectSort",
                                               "selectSeries",
                                               "selectProvince",
                                               "selectSubject",
                                               "updateSoftware",
                                               "dataManagement",
                                               "login",
                                               "register",
                                               "register1",
                                               "emailVerify",
                                               "emailWeb",
                                               "phonebind",
                                               "phonebind2",
                                               "safeSetup",
                                               "password",
                                               "personalData",
                                               "myCenter",
                                               "sNotifier",
                                               "inform",
                                               "simulateExam",
                                               "chaptList1",
                                               "examSetting1",
                                               "examSetting2",
                                               "examming",
                                               "questionCard",
                                               "testResult",
                                               "imageBrowser",
                                               "errorRedoList",
                                               "errorRedoDetail",
                                               "fastLearnList",
                                               "fastLearnDetail",
                                               "examGuideList",
                                               "examGuideContent",
                                               "examInterface",
                                               "myFavorites",
                                               "myFavoritesDetail",
                                               "findTest",
                                               "statistics",
                                               "testsRank",
                                               "learningRecord",
                                               "mainNote",
                                               "allNote",
                                               "myNote",
                                               "updateNote",
                                               "errorFeedback",
                                               "feedback",
                                               "feedbackRecord",
                                               "softSetting",
                                               "fontSizeSetting",
                                               "netCounter",
                                               "softShare",
                                               "softUsingHelpContent",
                                               "examinfo",
                                               "examWebSite"};
  return ids;
}
