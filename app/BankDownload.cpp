#include "app/BankDownload.h"

#include "app/AppContext.h"
#include "app/BankUpdateCheck.h"
#include "app/Session.h"
#include "bank/QuestionBank.h"
#include "platform/runloop/RunLoop.h"

namespace {

// Main thread: the update centre is asked for the chosen subject's packets, the reply stored.
void askUpdateCentre(const std::weak_ptr<AppContext>& weak, BankDownload::Done done) {
  const auto context = weak.lock();
  if (!context) return;
  auto bank = QuestionBank::make(context->paths().bankPaths(), context->services());
  // The bank object lives until its answer is in.
  bank->checkUpdate([bank, weak, done = std::move(done)](std::optional<UpdateCentreReply> reply) {
    const auto context = weak.lock();
    Session* session = context ? context->session() : nullptr;
    if (session && reply) session->setUpdateReply(reply);
    if (done) done(reply);
  });
}

}  // namespace

void BankDownload::start(const std::shared_ptr<AppContext>& context, const Flags& flags, Done done) {
  Session* session = context->session();
  if (!session) return;
  session->setDownloadState({.isFirstOpenMain = flags.isFirstOpenMain,
                             .isEvenMore = flags.isEvenMore,
                             .isHavefileName = context->paths().isHavefileName(),
                             .main = false,
                             .isUpdateDB = flags.isUpdateDB});
  BankUpdateCheck::downloadDBWithCancelBlock(
      context, [] {},
      [weak = std::weak_ptr<AppContext>(context), done = std::move(done)](bool) {
        // The completion may come on the update run's thread.
        rl::performOnMainThread([weak, done] { askUpdateCentre(weak, done); }, false);
      },
      [] {});
}
