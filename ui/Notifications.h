#pragma once
// Names of the notifications the UI model posts on core::NotificationCenter::defaultCenter(), as the
// platform named them. Application notifications carry no object; text field and text view notifications
// carry the input as their sender.

namespace ui {

inline constexpr const char* kApplicationDidFinishLaunchingNotification =
    "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification =
    "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

inline constexpr const char* kTextFieldTextDidBeginEditingNotification =
    "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification =
    "UITextFieldTextDidEndEditingNotification";

inline constexpr const char* kTextViewTextDidBeginEditingNotification =
    "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";

// The on-screen keyboard: posted around its showing and hiding, with no object; the userInfo holds under
// kKeyboardFrameEndUserInfoKey the keyboard's frame where it ends, in window points, as a dictionary of
// "x", "y", "width" and "height". The desktop has no on-screen keyboard that says so: in the window
// nothing posts them, so nothing moves out of a keyboard's way.
inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
// How long the keyboard's move takes, in seconds (a number).
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";

// A screen's content changed where the reader is (a page turned): the sender is the view the reader, and
// so the keyboard focus, goes to next (ui/KeyboardFocus.h).
inline constexpr const char* kAccessibilityLayoutChangedNotification = "UIAccessibilityLayoutChangedNotification";
// The keyboard focus ring came or went (the keys are in use, or the pointer is): no object. Ask the
// window's keyboard focus (KeyboardFocus::of) which.
inline constexpr const char* kKeyboardFocusRingDidChangeNotification = "VDKeyboardFocusRingDidChangeNotification";

}  // namespace ui
