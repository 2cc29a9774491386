#pragma once
// KeychainGate: a keychain that answers late, as a slow, locked or silent desktop keyring does. While the
// gate is shut, a task at the head of the keychain's queue (sec::Keychain::queue()) waits, so every read
// and write asked for after it waits behind it; the application's main loop runs on. The gate opens
// when the test opens it, and at the latest when it goes.
//
//   testsupport::KeychainGate gate;
//   ...open the screen; it shows and takes input, the kept account not in it yet...
//   gate.openAndFinish();   // the keychain answers and the replies have come back to the main loop
//
// keptItem() reads the keychain item as the application leaves it, and keepItem() stores one as a test's
// set-up: both once what was asked of the keychain so far is done.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/runloop/BlockingCall.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/RunLoop.h"
#include "platform/security/Keychain.h"
#include "util/KeychainItemStore.h"

namespace testsupport {

class KeychainGate {
 public:
  KeychainGate() {
    sec::Keychain::queue().async([state = state_] {
      std::unique_lock lock(state->mutex);
      state->opened.wait(lock, [&] { return state->open; });
    });
  }
  ~KeychainGate() {
    open();
    sec::Keychain::queue().waitIdle();
  }
  KeychainGate(const KeychainGate&) = delete;
  KeychainGate& operator=(const KeychainGate&) = delete;

  void open() {
    {
      std::lock_guard lock(state_->mutex);
      state_->open = true;
    }
    state_->opened.notify_all();
  }
  // Opens the gate, waits for what was asked of the keychain and runs the main loop until the replies
  // are in.
  void openAndFinish() {
    open();
    sec::Keychain::queue().waitIdle();
    rl::RunLoop::main().runUntilIdle();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The name and password of the keychain item `identifier`, after the keychain's queue has done its work.
inline std::pair<std::string, std::string> keptItem(const std::string& identifier) {
  sec::Keychain::queue().waitIdle();
  rl::ScopedAllowBlocking test;  // the test's own read, not the application's
  KeychainItemStore item(identifier);
  return {item.objectForKey(sec::kSecAttrAccount), item.objectForKey(sec::kSecValueData)};
}

// Stores `account` and `password` under the keychain item `identifier` in place of what it held (an empty
// account and password leave no item).
inline void keepItem(const std::string& identifier, const std::string& account, const std::string& password) {
  sec::Keychain::queue().waitIdle();
  rl::ScopedAllowBlocking test;  // the test's own writes, not the application's
  KeychainItemStore item(identifier);
  item.resetKeychainItem();
  item.setObject(account, sec::kSecAttrAccount);
  item.setObject(password, sec::kSecValueData);
}

}  // namespace testsupport
