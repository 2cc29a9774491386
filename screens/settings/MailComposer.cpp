/*
 * Reports that no mail can be sent and ignores every compose request without calling done.
 */
#include "screens/settings/MailComposer.h"

bool NoMailComposer::canSendMail() const { return false; }

void NoMailComposer::compose(const std::string&, const std::string&, std::function<void(Result)>) {}
