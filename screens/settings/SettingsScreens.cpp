/*
 * Registers the settings screen types with VDViewControllerFactory, the factory other screens ask
 * for a screen by its identifier. Of the four, only SettingViewController's identifier appears in
 * the files here.
 */
#include "screens/settings/SettingsScreens.h"

#include "app/VDViewControllerFactory.h"
#include "screens/settings/EvenMoreViewController.h"
#include "screens/settings/FontSizeViewController.h"
#include "screens/settings/NetCounterViewController.h"
#include "screens/settings/SettingViewController.h"

// Each registration is one type's. The order of the four calls does not change which screens can
// be made.
void registerSettingsScreens() {
  VDViewControllerFactory::registerScreen<EvenMoreViewController>();
  VDViewControllerFactory::registerScreen<SettingViewController>();
  VDViewControllerFactory::registerScreen<FontSizeViewController>();
  VDViewControllerFactory::registerScreen<NetCounterViewController>();
}
