/*
 * Hands each of the five review screen types, MyFavoriteViewController,
 * MyFavoritesDetailViewController, ErrorRedoViewController, ErrorRedoDetailViewController and
 * FindTestViewController, to VDViewControllerFactory::registerScreen, one call apiece, from a
 * single argument-free function with no other effect.
 */
#include "screens/review/ReviewScreens.h"

#include "app/VDViewControllerFactory.h"
#include "screens/review/ErrorRedoDetailViewController.h"
#include "screens/review/ErrorRedoViewController.h"
#include "screens/review/FindTestViewController.h"
#include "screens/review/MyFavoriteViewController.h"
#include "screens/review/MyFavoritesDetailViewController.h"

void registerReviewScreens() {
  VDViewControllerFactory::registerScreen<MyFavoriteViewController>();
  VDViewControllerFactory::registerScreen<MyFavoritesDetailViewController>();
  VDViewControllerFactory::registerScreen<ErrorRedoViewController>();
  VDViewControllerFactory::registerScreen<ErrorRedoDetailViewController>();
  VDViewControllerFactory::registerScreen<FindTestViewController>();
}
