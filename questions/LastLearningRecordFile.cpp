/*
 * Keeps the last learning record as a one-element property-list array whose dictionary names the
 * package, bank and module. Reads prefer a write still waiting in the shared property-list writer.
 * write() and remove() touch the file directly, while the save and discard calls go through the
 * writer.
 */
#include "questions/LastLearningRecordFile.h"

#include <cstdio>

#include "platform/core/Bundle.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/core/PropertyListWriter.h"
#include "platform/runloop/BlockingCall.h"

std::string LastLearningRecordFile::packageName() { return "AlixPay" + core::Bundle::main().bundleName(); }

bool LastLearningRecordFile::matches(const core::Value& element, const std::string& bank, int module) {
  return element.isDictionary() && element["PackageName"].toString() == packageName() &&
         element["SoftEName"].toString() == bank && element["CurrentModule"].toInt(-1) == module;
}

core::Value LastLearningRecordFile::element(const std::string& bank, const core::Value& record,
                                            int currentModule) {
  return core::Dictionary{{"SoftEName", bank},
                          {"LearningRecordArr", record},
                          {"CurrentModule", currentModule},
                          {"PackageName", packageName()}};
}

core::Value LastLearningRecordFile::read() const {
  rl::assertBlockingAllowed("a read of the last learning record (LastLearningRecordFile::read)");
  core::Value records;
  // A save that has not been written yet is read back ahead of the older file on disk.
  if (auto waiting = core::PropertyListWriter::shared().pending(path_))
    records = *waiting;
  else if (core::Paths::isRegularFile(path_))
    records = core::PropertyList::readFile(path_);
  // Only the first element counts, and only when it is a dictionary; anything else reads as Nil.
  return records.isArray() && records[0].isDictionary() ? records[0] : core::Value();
}

bool LastLearningRecordFile::write(const std::string& bank, const core::Value& record,
                                   int currentModule) const {
  // Creates the parent folders first, then replaces the whole file with this one entry.
  core::Paths::createDirectories(core::Paths::parent(path_));
  return core::PropertyList::writeFile(path_, core::Array{element(bank, record, currentModule)});
}

void LastLearningRecordFile::remove() const { std::remove(path_.c_str()); }

void LastLearningRecordFile::save(const std::string& bank, const core::Value& record,
                                  int currentModule) const {
  core::PropertyListWriter::shared().save(path_, core::Array{element(bank, record, currentModule)});
}

void LastLearningRecordFile::save(const std::string& bank, std::function<core::Value()> makeRecord,
                                  int currentModule) const {
  core::PropertyListWriter::shared().save(path_, [bank, makeRecord = std::move(makeRecord), currentModule] {
    // The record is made only when the writer runs this closure, and the bank and module are
    // copied in.
    return core::Value(core::Array{element(bank, makeRecord(), currentModule)});
  });
}

void LastLearningRecordFile::discard() const { core::PropertyListWriter::shared().remove(path_); }
