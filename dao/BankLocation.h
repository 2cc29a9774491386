#pragma once
// BankLocation: where a data-access object finds the question bank, as a value.
//
// The question bank of a subject lives in "<dbDirectory>/<subject>.db"; update packs and the working
// copy of an update live in updateDirectory; every failed update statement that the application counts
// is reported through sqlErrorOccurred. The caller takes the location of the chosen subject where it
// knows the choice (the main thread, from the application context) and hands it to the data-access
// object with the call, by value, also when the call runs on a worker: what a read opens never depends
// on the thread it runs on, and a later change of subject does not move a read already under way.
//
// An empty subject is no subject: no subject database is found. sqlErrorOccurred may be empty (nothing
// is counted); when set, it may be called on any thread (the update merge runs on a worker).

#include <functional>
#include <string>

struct BankLocation {
  std::string dbDirectory;                 // folder of the subject databases
  std::string subject;                     // "Value" of the subject; "" for none
  std::string updateDirectory;             // folder of update packs and the working copy
  std::function<void()> sqlErrorOccurred;  // adds 1 to the failed-statement count
};
