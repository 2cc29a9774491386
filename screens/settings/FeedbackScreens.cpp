/*
 * Registers six settings screen types with the view controller factory, one call per type. Lookups
 * by identifier, such as the request for the web page screen in ExamInfoViewController::openSite,
 * are made through that factory.
 */
#include "screens/settings/FeedbackScreens.h"

#include "app/VDViewControllerFactory.h"
#include "screens/settings/ExamInfoViewController.h"
#include "screens/settings/ExamWebSiteViewController.h"
#include "screens/settings/FeedbackViewController.h"
#include "screens/settings/InformViewController.h"
#include "screens/settings/SoftShareViewController.h"
#include "screens/settings/SoftUsinghelpContentViewController.h"

void registerFeedbackScreens() {
  VDViewControllerFactory::registerScreen<FeedbackViewController>();
  VDViewControllerFactory::registerScreen<ExamWebSiteViewController>();
  VDViewControllerFactory::registerScreen<SoftUsinghelpContentViewController>();
  VDViewControllerFactory::registerScreen<ExamInfoViewController>();
  VDViewControllerFactory::registerScreen<InformViewController>();
  VDViewControllerFactory::registerScreen<SoftShareViewController>();
}
