/*
 * Makes the four subject choice screens known to the view controller factory.
 */
#include "screens/subject/SubjectScreens.h"

#include "app/VDViewControllerFactory.h"
#include "screens/subject/SelectProvinceViewController.h"
#include "screens/subject/SelectSeriesViewController.h"
#include "screens/subject/SelectSortViewController.h"
#include "screens/subject/SelectSubjectViewController.h"

// Must run before the factory is asked for any of these screens.
void registerSubjectScreens() {
  VDViewControllerFactory::registerScreen<SelectSortViewController>();
  VDViewControllerFactory::registerScreen<SelectSeriesViewController>();
  VDViewControllerFactory::registerScreen<SelectProvinceViewController>();
  VDViewControllerFactory::registerScreen<SelectSubjectViewController>();
}
