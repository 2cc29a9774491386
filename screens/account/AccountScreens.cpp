/*
 * Registers each account screen with the view controller factory so its identifier makes that
 * screen. It then installs the maker the login screen uses for password recovery, which is built
 * from its own interface instead of an identifier.
 */
#include "screens/account/AccountScreens.h"

#include <memory>
#include <string>

#include "app/VDViewControllerFactory.h"
#include "screens/account/AccountShared.h"
#include "screens/account/EmailVerifyViewController.h"
#include "screens/account/EmailWebViewController.h"
#include "screens/account/FindPassWord2ViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/account/MyCenterViewController.h"
#include "screens/account/PasswordSettingViewController.h"
#include "screens/account/PersonalDataViewController.h"
#include "screens/account/PhoneBindViewController.h"
#include "screens/account/PhoneBindViewController2.h"
#include "screens/account/RegistViewController1.h"
#include "screens/account/RegisterViewController.h"
#include "screens/account/SMSNotifierViewController.h"
#include "screens/account/SecuritySetupViewController.h"

// Called by registerEveryScreen after registerAllScreens has unregistered the catalogue's
// identifiers, so these registrations are the ones that take effect.
void registerAccountScreens() {
  VDViewControllerFactory::registerScreen<LoginViewController>();
  VDViewControllerFactory::registerScreen<PersonalDataViewController>();
  VDViewControllerFactory::registerScreen<PasswordSettingViewController>();
  VDViewControllerFactory::registerScreen<SMSNotifierViewController>();
  VDViewControllerFactory::registerScreen<RegisterViewController>();
  VDViewControllerFactory::registerScreen<RegistViewController1>();
  VDViewControllerFactory::registerScreen<EmailVerifyViewController>();
  VDViewControllerFactory::registerScreen<EmailWebViewController>();
  VDViewControllerFactory::registerScreen<PhoneBindViewController>();
  VDViewControllerFactory::registerScreen<PhoneBindViewController2>();
  VDViewControllerFactory::registerScreen<MyCenterViewController>();
  VDViewControllerFactory::registerScreen<SecuritySetupViewController>();
  // "找回密码" of the login screen: the recovery screen is made from its own interface, not by identifier.
  setFindPasswordScreenMaker([](const std::shared_ptr<AppContext>& context) {
    // Each call makes a new recovery screen that shares the context it is given.
    return std::make_shared<FindPassWord2ViewController>(context);
  });
}
