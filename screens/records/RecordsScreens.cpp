/*
 * Registers the six screen types of the records area with VDViewControllerFactory, one
 * registerScreen call for each controller type.
 */
#include "screens/records/RecordsScreens.h"

#include "app/VDViewControllerFactory.h"
#include "screens/records/ExamGuideContentViewController.h"
#include "screens/records/ExamGuideViewController.h"
#include "screens/records/ExamInterfaceViewController.h"
#include "screens/records/LearningRecordViewController.h"
#include "screens/records/StatisticsViewController.h"
#include "screens/records/TestsRankViewController.h"

// Each call registers one type by its template argument alone; no screen is created here.
void registerRecordsScreens() {
  VDViewControllerFactory::registerScreen<LearningRecordViewController>();
  VDViewControllerFactory::registerScreen<TestsRankViewController>();
  VDViewControllerFactory::registerScreen<StatisticsViewController>();
  VDViewControllerFactory::registerScreen<ExamGuideViewController>();
  VDViewControllerFactory::registerScreen<ExamGuideContentViewController>();
  VDViewControllerFactory::registerScreen<ExamInterfaceViewController>();
}
