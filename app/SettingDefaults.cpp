/*
 * Reads and writes the display settings through the user defaults held by reference. Nothing is
 * cached, so every getter reads the defaults afresh.
 */
#include "app/SettingDefaults.h"

#include "platform/core/UserDefaults.h"

// Binds the view to the process's standard user defaults.
SettingDefaults::SettingDefaults() : defaults_(core::UserDefaults::standard()) {}

// The two on/off settings are stored as the numbers 0 and 1; a boolean written by an older build reads
// the same.

std::string SettingDefaults::fontSize() const { return defaults_.stringForKey(kFontSizeKey); }

void SettingDefaults::setFontSize(const std::string& size) { defaults_.setObject(kFontSizeKey, core::Value(size)); }

bool SettingDefaults::isNightMode() const { return defaults_.boolForKey(kNightModeKey); }

void SettingDefaults::setNightMode(bool night) { defaults_.setInteger(kNightModeKey, night ? 1 : 0); }

bool SettingDefaults::isScreenAlwaysLight() const { return defaults_.boolForKey(kScreenAlwaysLightKey); }

void SettingDefaults::setScreenAlwaysLight(bool alwaysLight) {
  defaults_.setInteger(kScreenAlwaysLightKey, alwaysLight ? 1 : 0);
}

bool SettingDefaults::isEnable3gdown() const { return defaults_.boolForKey(kEnable3gdownKey); }

// Unlike the two on/off settings above, this one is written as a boolean.
void SettingDefaults::setEnable3gdown(bool enable) { defaults_.setBool(kEnable3gdownKey, enable); }

// The reset leaves isEnable3gdown as it was, and it is the only method here that synchronises the
// defaults.
void SettingDefaults::restoreDefaults() {
  setScreenAlwaysLight(false);
  setFontSize(kDefaultFontSize);
  setNightMode(false);
  defaults_.synchronize();
}
