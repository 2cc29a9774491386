/*
 * Picks where the application's generic-password items live and sends each operation there: the
 * desktop keyring when SecretServiceStore::session() returns one, otherwise the KeychainFile of
 * the directory. On the keyring, every operation first runs moveFileItemsToKeyring(), so items
 * written to the file while no keyring answered move into it before the keyring is read or
 * written. standard() makes the choice once per call and prints the fallback notice once per
 * process; queue() is the single serial queue callers post this blocking work to.
 */
#include "platform/security/Keychain.h"

#include <cstdio>
#include <mutex>

#include "platform/core/FolderCheck.h"
#include "platform/core/Paths.h"
#include "platform/core/RegularFile.h"
#include "platform/runloop/BlockingCall.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/NoDestructor.h"
#include "platform/security/KeychainFile.h"
#include "platform/security/SecretServiceStore.h"

namespace sec {

// The directory is kept as KeychainFile gives it back, so filePath(), the notice and the file
// operations all name the same file.
Keychain::Keychain(std::string directory) : directory_(KeychainFile(std::move(directory)).directory()) {}

Keychain::Keychain(std::string directory, std::shared_ptr<SecretServiceStore> keyring)
    : directory_(KeychainFile(std::move(directory)).directory()), keyring_(std::move(keyring)) {}

Keychain Keychain::standard() {
  rl::assertBlockingAllowed("the keychain's choice of store (sec::Keychain::standard)");
  // The keyring is null when the session's probe found no usable Secret Service, which leaves this
  // keychain on the file.
  Keychain keychain(core::Paths::documents(), SecretServiceStore::session());
  if (!keychain.usesKeyring()) {
    // The once_flag limits the notice to the first standard() that finds no keyring, however often
    // standard() is called; call_once runs the lambda at once, while `keychain` still exists.
    static std::once_flag told;
    std::call_once(told, [&] {
      const std::string notice = fileStoreNotice(SecretServiceStore::unavailableReason(), keychain.directory());
      std::fprintf(stderr, "vardo: %s\n", notice.c_str());
    });
  }
  return keychain;
}

std::string Keychain::fileStoreNotice(const std::string& reason, const std::string& directory) {
  const std::string head = "the desktop keyring cannot be used (" + reason + ")";
  // The folder is checked first: when it cannot be written, the file itself is not looked at.
  if (const auto problem = core::FolderCheck::check(directory))
    return head + ", and the data folder " + problem->folder + " cannot be written (" +
           core::FolderCheck::causeText(problem->error) + "): passwords cannot be kept";
  const std::string file = KeychainFile(directory).filePath();
  // A non-empty refusal names what stands at the file's path instead of a regular file.
  if (const std::string kind = core::RegularFile::refusal(file); !kind.empty())
    return head + ", and " + file + " is " + kind + ": passwords cannot be kept";
  return head + ": passwords are kept in " + file + ", readable only by this user";
}

rl::DispatchQueue& Keychain::queue() {
  // Never destroyed: a keyring call still waiting at exit is not waited for.
  static rl::NoDestructor<rl::DispatchQueue> queue("keychain", true);
  return *queue;
}

std::string Keychain::filePath() const { return KeychainFile(directory_).filePath(); }

void Keychain::moveFileItemsToKeyring() const {
  KeychainFile file(directory_);
  // No file means nothing to move, and nothing is read.
  if (!core::Paths::fileExists(file.filePath())) return;
  auto items = file.items();
  // A null result means the file could not be read; nothing moves, and the file stays as it is.
  if (!items) return;  // unreadable or damaged: the file store's own operations deal with it
  std::vector<KeychainItem> moved;
  for (const auto& item : *items) {
    // replace() deletes the keyring's items of the same entry and then stores this one. An item it
    // refuses stays in the file and is tried again before the next operation.
    if (keyring_->replace(item)) moved.push_back(item);
  }
  if (moved.empty()) return;
  // Only moved items leave the file. With 3 items of which the keyring takes 2, the file keeps 1
  // and the line reads "2 of 3".
  if (file.removeItems(moved)) {
    std::fprintf(stderr, "vardo: %zu of %zu keychain items moved from %s into the desktop keyring\n",
                 moved.size(), items->size(), file.filePath().c_str());
  }
}

std::optional<KeychainItem> Keychain::find(const KeychainAttributes& query) const {
  rl::assertBlockingAllowed("a keychain read (sec::Keychain::find)");
  if (!keyring_) return KeychainFile(directory_).find(query);
  // Moving first lets this find see a login that was written to the file before the keyring
  // answered.
  moveFileItemsToKeyring();
  return keyring_->find(query);
}

bool Keychain::add(const KeychainItem& item) {
  rl::assertBlockingAllowed("a keychain write (sec::Keychain::add)");
  if (!keyring_) return KeychainFile(directory_).add(item);
  moveFileItemsToKeyring();
  return keyring_->add(item);
}

bool Keychain::update(const KeychainAttributes& query, const KeychainAttributes& attributes,
                      const std::optional<std::vector<std::uint8_t>>& data) {
  rl::assertBlockingAllowed("a keychain write (sec::Keychain::update)");
  if (!keyring_) return KeychainFile(directory_).update(query, attributes, data);
  moveFileItemsToKeyring();
  return keyring_->update(query, attributes, data);
}

bool Keychain::remove(const KeychainAttributes& query) {
  rl::assertBlockingAllowed("a keychain write (sec::Keychain::remove)");
  if (!keyring_) return KeychainFile(directory_).remove(query);
  moveFileItemsToKeyring();
  return keyring_->remove(query);
}

}  // namespace sec
