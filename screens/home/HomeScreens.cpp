/*
 * Registers the home screen with the screen factory and gives the side-panel container its maker.
 */
#include "screens/home/HomeScreens.h"

#include "app/SidePanelContainer.h"
#include "screens/home/MainInterfaceViewController1.h"
#include "screens/home/MainSidePanelController.h"

void registerHomeScreens() {
  MainInterfaceViewController1::registerScreen();
  SidePanelContainer::registerMaker([](SidePanelContainer::BankCheck check) {
    auto panel = std::make_shared<MainSidePanelController>(std::move(check));
    // The made panel is handed back both as its owner and as its raw pointer.
    return SidePanelContainer::Made{panel, panel.get()};
  });
}
