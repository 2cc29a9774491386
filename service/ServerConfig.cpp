/*
 * Builds a ServerConfig in three layers: the loopback defaults, then the property-list file, then
 * the environment. Each value passes through normalise before it replaces the one before it. The
 * kEntries table ties each field to its file key, environment variable and shape, so load walks
 * the same four entries for both sources. A rejected value, an unreadable file or a file that is
 * not a dictionary becomes a Problem record and leaves the field unchanged.
 */
#include "service/ServerConfig.h"

#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/core/URL.h"
#include "platform/core/Value.h"

namespace {

enum class Shape { Base, Root };

// One configurable base: the member it sets, its plist key, its environment variable, and whether
// it gains or loses a trailing slash.
struct Entry {
  std::string ServerConfig::*field;
  const char* key;
  const char* env;
  Shape shape;
};

const Entry kEntries[] = {
    {&ServerConfig::mainBase, ServerConfig::kMainAPIBaseKey, ServerConfig::kMainAPIBaseEnv, Shape::Base},
    {&ServerConfig::resourceRoot, ServerConfig::kResourceRootKey, ServerConfig::kResourceRootEnv,
     Shape::Root},
    {&ServerConfig::verificationCodeBase, ServerConfig::kVerificationCodeBaseKey,
     ServerConfig::kVerificationCodeBaseEnv, Shape::Base},
    {&ServerConfig::updateBase, ServerConfig::kUpdateCentreBaseKey, ServerConfig::kUpdateCentreBaseEnv,
     Shape::Base},
};

// The value in its usable form, or nullopt with the reason in *why.
std::optional<std::string> normalise(std::string value, Shape shape, ServerConfig::Problem::Kind* why) {
  auto url = core::URL::parse(value);
  // Rejects anything but an absolute http or https URL with a non-empty host, such as a relative
  // path or a file URL.
  if (!url || (url->scheme != "http" && url->scheme != "https") || !url->hasAuthority || url->host.empty()) {
    *why = ServerConfig::Problem::Kind::NotHTTPURL;
    return std::nullopt;
  }
  if (url->query || url->fragment) {
    *why = ServerConfig::Problem::Kind::QueryOrFragment;
    return std::nullopt;
  }
  if (shape == Shape::Base) {
    if (value.back() != '/') value += '/';
  } else {
    while (!value.empty() && value.back() == '/') value.pop_back();
  }
  return value;
}

void apply(ServerConfig& config, const Entry& entry, const std::string& value, const std::string& source,
           bool fromEnvironment) {
  ServerConfig::Problem::Kind why{};
  // On failure the field keeps the value it already had, from the defaults or the file, and the
  // rejected text is stored in the problem.
  if (auto usable = normalise(value, entry.shape, &why)) {
    config.*entry.field = std::move(*usable);
  } else {
    ServerConfig::Problem problem;
    problem.kind = why;
    problem.source = source;
    problem.fromEnvironment = fromEnvironment;
    problem.key = entry.key;
    problem.value = value;
    config.problems.push_back(std::move(problem));
  }
}

ServerConfig::Problem fileProblem(ServerConfig::Problem::Kind kind, const std::string& path, std::string key = {}) {
  ServerConfig::Problem problem;
  problem.kind = kind;
  problem.source = path;
  problem.key = std::move(key);
  return problem;
}

}  // namespace

ServerConfig ServerConfig::defaults() {
  ServerConfig config;
  config.mainBase = "http://127.0.0.1:8080/api/";
  config.resourceRoot = "http://127.0.0.1:8080";
  config.verificationCodeBase = "http://127.0.0.1:8080/vc/";
  config.updateBase = "http://127.0.0.1:8080/uc/api/";
  return config;
}

std::string ServerConfig::filePath() { return core::Paths::join(core::Paths::configuration(), kFileName); }

ServerConfig ServerConfig::load() { return load(filePath()); }

std::string ServerConfig::Problem::text() const {
  // An environment source reads "environment VARDO_API_BASE:", so a bad URL prints as: environment
  // VARDO_API_BASE: MainAPIBase = "...": not an absolute http or https URL.
  const std::string where = fromEnvironment ? "environment " + source + ":" : source;
  switch (kind) {
    case Kind::Unreadable:
      return where + ": cannot be read: " + failure.text();
    case Kind::NotDictionary:
      return where + ": not a property-list dictionary";
    case Kind::NotString:
      return where + " " + key + ": not a string";
    case Kind::NotHTTPURL:
      return where + " " + key + " = \"" + value + "\": not an absolute http or https URL";
    case Kind::QueryOrFragment:
      return where + " " + key + " = \"" + value + "\": a base has no query or fragment";
  }
  return where;
}

ServerConfig ServerConfig::load(const std::string& path) {
  ServerConfig config = defaults();
  core::PropertyList::ReadFailure failure;
  core::Value plist = core::PropertyList::readFile(path, &failure);
  // A nil result without a failure leaves the defaults untouched and records no problem.
  if (failure.failed()) {
    Problem problem = fileProblem(Problem::Kind::Unreadable, path);
    problem.failure = failure;
    config.problems.push_back(std::move(problem));
  } else if (!plist.isNil()) {
    if (!plist.isDictionary()) {
      config.problems.push_back(fileProblem(Problem::Kind::NotDictionary, path));
    } else {
      for (const Entry& entry : kEntries) {
        // Absent keys are skipped; a key holding a non-string is reported, and its field is left
        // as it was.
        if (!plist.contains(entry.key)) continue;
        core::Value value = plist[entry.key];
        if (!value.isString()) {
          config.problems.push_back(fileProblem(Problem::Kind::NotString, path, entry.key));
          continue;
        }
        apply(config, entry, value.str(), path, false);
      }
    }
  }
  // The environment is read after the file, so a usable variable overrides the file's entry; an
  // unset or empty variable is ignored.
  for (const Entry& entry : kEntries) {
    const char* value = std::getenv(entry.env);
    if (value && *value) apply(config, entry, value, entry.env, true);
  }
  return config;
}
