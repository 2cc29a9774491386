#pragma once
// HomeFunction: the function buttons of the home screen's grid, in the grid's order (three columns), and
// what each does when tapped: its button images, the module it stores as the current one, the event
// it logs, whether it needs a logged-in user, whether it first offers to resume the last practice, and
// the screen it opens.

#include <span>

struct HomeFunction {
  enum class Open { Push, Random, Notes, ExamInfo };

  int tag;
  const char* up;  // the button's image, and while it is held
  const char* down;
  int module;  // stored as the current module; 0: not stored
  const char* event;
  const char* eventLabel;  // logged with the label, after the login gate; nullptr: logged before it
  bool login;
  bool resume;
  Open open;
  const char* identifier;  // the screen pushed (Open::Push)
  const char* title;       // its title; nullptr: its own

  // Every function, in the grid's order.
  static std::span<const HomeFunction> all();
  // The function of a button's tag; nullptr for none.
  static const HomeFunction* forTag(int tag);
};
