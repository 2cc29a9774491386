/*
 * Gathers start-up problems, each as an English console line and a Chinese window text, in a fixed
 * order: unwritable folders, an unusable server configuration, an unreadable preferences file, and
 * stored files that are neither regular files nor folders. print writes each console line to
 * stderr. show joins the window texts, separated by a blank line, into one alert, and shows
 * nothing for an empty list. collect is independent of both, so one list can be printed and shown.
 */
#include "app/StartupProblems.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/AppAlerts.h"
#include "app/StorageFailureText.h"
#include "platform/core/FolderCheck.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/core/RegularFile.h"
#include "platform/security/KeychainFile.h"
#include "service/ServerConfig.h"

namespace {

// Each of the documents, caches and configuration folders that core::FolderCheck reports gives one
// problem; the window text adds a note when the folder belongs to another user.
void checkFolders(std::vector<StartupProblem>& out) {
  struct Folder {
    std::string path;
    const char* english;
  };
  const Folder folders[] = {{core::Paths::documents(), "data"},
                            {core::Paths::caches(), "cache"},
                            {core::Paths::configuration(), "configuration"}};
  for (const Folder& f : folders) {
    const auto problem = core::FolderCheck::check(f.path);
    if (!problem) continue;
    std::string window = StorageFailureText::folderKind(f.path) + " " + f.path + " 无法写入：" +
                         StorageFailureText::cause(problem->error);
    if (problem->owner) window += "（属于其他用户）";
    out.push_back({std::string("cannot write the ") + f.english + " folder " + problem->describe() +
                       "; nothing the application saves there will be kept",
                   window + "，在这里保存的内容将无法保留。"});
  }
}

// The main server followed by its resource, verification-code and update bases, for the console
// line.
std::string serversInUse(const ServerConfig& config) {
  return config.mainBase + " (resources " + config.resourceRoot + ", codes " + config.verificationCodeBase +
         ", updates " + config.updateBase + ")";
}

// A server configuration problem as the window tells it.
std::string windowText(const ServerConfig::Problem& problem) {
  using Kind = ServerConfig::Problem::Kind;
  // A value from an environment variable is named by the variable alone; a value from a file is
  // named by the file, its key and the value.
  const std::string where = problem.fromEnvironment ? "环境变量 " + problem.source : problem.source;
  const std::string entry = problem.fromEnvironment ? where + " = “" + problem.value + "”"
                                                    : where + " 中的 " + problem.key + " = “" + problem.value + "”";
  switch (problem.kind) {
    case Kind::Unreadable:
      return where + " 无法读取：" + StorageFailureText::readCause(problem.failure);
    case Kind::NotDictionary:
      return where + " 的内容不是属性列表字典";
    case Kind::NotString:
      return where + " 中的 " + problem.key + " 不是字符串";
    case Kind::NotHTTPURL:
      return entry + "：不是 http 或 https 开头的完整网址";
    case Kind::QueryOrFragment:
      return entry + "：服务器地址不能带“?”或“#”之后的部分";
  }
  return where;
}

void checkServerConfig(std::vector<StartupProblem>& out) {
  // All problems of one load become a single entry: console texts joined by "; ", window texts by
  // line breaks, followed by the servers actually in use.
  const ServerConfig config = ServerConfig::load();
  if (config.problems.empty()) return;
  std::string console, window;
  for (const ServerConfig::Problem& problem : config.problems) {
    console += (console.empty() ? "" : "; ") + problem.text();
    window += (window.empty() ? "" : "\n") + windowText(problem);
  }
  out.push_back({"server configuration: " + console + "; using the servers " + serversInUse(config),
                 "服务器配置无法使用：\n" + window + "\n现在使用的服务器：" + config.mainBase});
}

void checkDefaults(std::vector<StartupProblem>& out) {
  const std::string path = core::Paths::join(core::Paths::configuration(), "defaults.plist");
  core::PropertyList::ReadFailure failure;
  // A read failure brings its own reason. A file that reads but is neither Nil nor a dictionary
  // gets one here. With no reason, nothing is added.
  const core::Value stored = core::PropertyList::readFile(path, &failure);
  std::string why = failure.text(), shown = StorageFailureText::readCause(failure);
  if (!failure.failed() && !stored.isNil() && !stored.isDictionary()) {
    why = "not a property-list dictionary";
    shown = "内容不是属性列表字典";
  }
  if (why.empty()) return;
  std::string console = "the preferences file " + path + " cannot be read: " + why;
  std::string window = "设置文件 " + path + " 无法读取（" + shown + "）";
  // The stamp has the form given to strftime (15 characters, well inside the buffer), so each
  // unreadable file is moved aside under its own name.
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  const std::string aside = path + ".unreadable-" + stamp;
  // If the move fails, the file stays where it is, and the texts say only that the preferences
  // start from their defaults.
  if (std::rename(path.c_str(), aside.c_str()) == 0) {
    console += "; it was moved to " + aside + " and the preferences start from their defaults";
    window += "，已移到 " + aside + "，设置恢复为默认值。";
  } else {
    console += "; the preferences start from their defaults";
    window += "，设置恢复为默认值。";
  }
  out.push_back({console, window});
}

void addNotRegular(std::vector<StartupProblem>& out, const std::string& path, unsigned mode) {
  out.push_back({path + " is " + core::RegularFile::kindText(mode) + ", not a regular file: it is not read",
                 "文件 " + path + " 不是普通文件（" + StorageFailureText::fileKind(mode) + "），不会被读取。"});
}

// Whatever in the folders of the application's files is neither a regular file nor a folder (a FIFO, a
// socket, a device, a link to one of them) stands where a file the application reads may be; so does a
// folder in the keychain file's place.
void checkStoredFiles(std::vector<StartupProblem>& out) {
  namespace fs = std::filesystem;
  // The keychain path is checked on its own, because the scan below passes over every folder; a
  // folder standing there is told.
  const std::string keychain = sec::KeychainFile(core::Paths::documents()).filePath();
  struct stat st {};
  if (::stat(keychain.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    addNotRegular(out, keychain, st.st_mode);
  // seen and told bound the scan across all three roots together: it stops after kMaxFilesLookedAt
  // entries or kMaxFilesTold reports, whichever comes first. A root that cannot be opened sets ec
  // and is skipped.
  std::size_t seen = 0, told = 0;
  for (const std::string& root : {core::Paths::documents(), core::Paths::join(core::Paths::caches(), "db"),
                                  core::Paths::join(core::Paths::caches(), "downloadCache")}) {
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end && seen < StartupProblems::kMaxFilesLookedAt &&
           told < StartupProblems::kMaxFilesTold;
         it.increment(ec), ++seen) {
      // An entry at depth kMaxDepth or deeper is still looked at, but a folder there is not
      // entered.
      if (it.depth() >= StartupProblems::kMaxDepth) it.disable_recursion_pending();
      // symlink_status does not follow links, so a link reaches the ::stat below, which follows it
      // and judges it by its target.
      const fs::file_type type = it->symlink_status(ec).type();
      if (ec || type == fs::file_type::regular || type == fs::file_type::directory) continue;
      // A link is told by what it leads to; one that leads nowhere stands for nothing.
      const std::string path = it->path().string();
      struct stat target {};
      if (::stat(path.c_str(), &target) != 0 || S_ISREG(target.st_mode) || S_ISDIR(target.st_mode)) continue;
      addNotRegular(out, path, target.st_mode);
      ++told;
    }
  }
}

}  // namespace

std::vector<StartupProblem> StartupProblems::collect() {
  std::vector<StartupProblem> problems;
  checkFolders(problems);
  checkServerConfig(problems);
  checkDefaults(problems);
  checkStoredFiles(problems);
  return problems;
}

void StartupProblems::print(const std::vector<StartupProblem>& problems) {
  // Each problem goes out as one "vardo: " line, flushed once at the end.
  for (const StartupProblem& p : problems) std::fprintf(stderr, "vardo: %s\n", p.console.c_str());
  std::fflush(stderr);
}

void StartupProblems::show(const std::vector<StartupProblem>& problems) {
  if (problems.empty()) return;
  std::string message;
  for (const StartupProblem& p : problems) message += (message.empty() ? "" : "\n\n") + p.window;
  AppAlerts::createAlert(kAlertTitle, message, "");
}
