/*
 * Shape checks and user-facing failure texts for server replies. The list and record tests read
 * the reply's "Body" through the dictionary subscript. failureMessage tries, in order, no reply, a
 * non-empty server "Message", then the caller's empty rule, and falls back to kMalformedMessage.
 * The one-argument form is the two-argument one with the main bundle's texts and the NoEntries
 * rule.
 */
#include "app/ReplyCheck.h"

#include "platform/core/Bundle.h"

bool ReplyCheck::isRecordList(const core::Value& list, std::size_t limit) {
  // The size test comes first, so a list over the limit is refused without visiting its entries; a
  // limit of 0 admits only the empty array.
  if (!list.isArray() || list.size() > limit) return false;
  for (const core::Value& entry : list.array())
    if (!entry.isDictionary()) return false;
  return true;
}

bool ReplyCheck::bodyIsRecordList(const core::Value& reply, std::size_t limit) {
  return reply.isDictionary() && isRecordList(reply["Body"], limit);
}

bool ReplyCheck::bodyIsRecord(const core::Value& reply) {
  return reply.isDictionary() && reply["Body"].isDictionary();
}

bool ReplyCheck::bodyIsEmpty(const core::Value& reply) {
  if (!reply.isDictionary()) return false;
  const core::Value body = reply["Body"];
  return body.isNull() || ((body.isArray() || body.isDictionary()) && body.size() == 0);
}

std::string ReplyCheck::failureMessage(const core::Value& reply) {
  const core::Bundle& bundle = core::Bundle::main();
  return failureMessage(reply, bundle.localizedString("requestFaile"),
                        bundle.localizedString("nodataMessage"), EmptyRule::NoEntries);
}

std::string ReplyCheck::failureMessage(const core::Value& reply, const std::string& noReply,
                                       const std::string& empty, EmptyRule rule) {
  if (reply.isNilOrNull()) return noReply;
  const core::Value message = reply.isDictionary() ? reply["Message"] : core::Value();
  if (message.isString() && !message.str().empty()) return shortened(message.str());
  bool held = false;
  switch (rule) {
    case EmptyRule::NoEntries:
      held = bodyIsEmpty(reply);
      break;
    case EmptyRule::NoValue:
      if (reply.isDictionary()) {
        const core::Value body = reply["Body"];
        held = body.isNull() || (body.isBool() && !body.toBool(false)) ||
               (body.isNumber() && body.toDouble(1) == 0);
      }
      break;
    case EmptyRule::NoQuestions:
      held = bodyIsEmpty(reply) || bodyIsRecord(reply);
      break;
  }
  return held ? empty : std::string(kMalformedMessage);
}

std::string ReplyCheck::shortened(const std::string& message) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < message.size(); ++i) {
    // A character starts at every byte that is not a continuation byte (10xxxxxx).
    if ((static_cast<unsigned char>(message[i]) & 0xC0) != 0x80 && chars++ == kMaxMessageLength)
      return message.substr(0, i);
  }
  return message;
}
