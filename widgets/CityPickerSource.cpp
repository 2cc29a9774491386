/*
 * Turns a property-list array of province entries into CityListProvince values and serves them to
 * a RegionPickerView as both its data source and its delegate. province_ is the index of the
 * chosen province and picks the city list that component 1 shows. state_ and city_ hold the chosen
 * names that regionText() joins. Choosing in component 0 moves the city column back to its first
 * row, while choosing in component 1 changes only city_.
 */
#include "widgets/CityPickerSource.h"

#include "platform/core/Bundle.h"
#include "platform/core/PropertyList.h"
#include "platform/runloop/ThreadChecker.h"

std::optional<std::vector<CityListProvince>> CityPickerSource::loadCityList() {
  auto path = core::Bundle::main().pathForResource("vardo_city", "plist");
  // A missing resource gives nullopt, the same result as an unreadable file.
  if (!path) return std::nullopt;
  return readCityList(*path);
}

std::optional<std::vector<CityListProvince>> CityPickerSource::readCityList(const std::string& path) {
  const core::Value list = core::PropertyList::readFile(path);
  if (!list.isArray()) return std::nullopt;
  std::vector<CityListProvince> provinces;
  // Bad entries are dropped one by one, not the whole list: an entry without a string "state" is
  // skipped, and a non-string city is skipped while its province is kept, even with no cities
  // left.
  for (const core::Value& entry : list.array()) {
    if (!entry.isDictionary()) continue;
    const core::Value state = entry.dict().get("state");
    const core::Value cities = entry.dict().get("cities");
    if (!state.isString() || !cities.isArray()) continue;
    CityListProvince p{state.str(), {}};
    for (const core::Value& city : cities.array()) {
      if (city.isString()) p.cities.push_back(city.str());
    }
    provinces.push_back(std::move(p));
  }
  return provinces;
}

CityPickerSource::CityPickerSource(std::vector<CityListProvince> provinces)
    : provinces_(std::move(provinces)) {
  VD_DCHECK_ON_MAIN_THREAD();
  // The first choice is the first province and its first city, which matches row 0 that the picker
  // selects at first; an empty list leaves both names empty.
  if (!provinces_.empty()) {
    state_ = provinces_.front().state;
    if (!provinces_.front().cities.empty()) city_ = provinces_.front().cities.front();
  }
}

int CityPickerSource::numberOfRowsInComponent(RegionPickerView&, int component) {
  if (component == 0) return static_cast<int>(provinces_.size());
  if (component == 1 && province_ < provinces_.size())
    return static_cast<int>(provinces_[province_].cities.size());
  return 0;
}

std::string CityPickerSource::titleForRow(RegionPickerView&, int row, int component) {
  // A negative row is turned away before the cast, where it would wrap to a huge size_t.
  if (row < 0) return "";
  const auto r = static_cast<std::size_t>(row);
  if (component == 0 && r < provinces_.size()) return provinces_[r].state;
  if (component == 1 && province_ < provinces_.size() && r < provinces_[province_].cities.size())
    return provinces_[province_].cities[r];
  return "";
}

void CityPickerSource::didSelectRow(RegionPickerView& pickerView, int row, int component) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (row < 0) return;
  const auto r = static_cast<std::size_t>(row);
  if (component == 0 && r < provinces_.size()) {
    province_ = r;
    state_ = provinces_[r].state;
    // Row 0 is set before the reload so that the reload's clamp starts from the top; selecting it
    // again afterwards covers an old list that was empty, where the first call did nothing.
    pickerView.selectRow(0, 1, true);
    pickerView.reloadComponent(1);
    pickerView.selectRow(0, 1,
                         false);  // the reload keeps a selection that fits; the new list starts at its top
    // The city follows the new province's first city, or is empty when that province has none.
    city_ = provinces_[r].cities.empty() ? "" : provinces_[r].cities.front();
  } else if (component == 1 && province_ < provinces_.size() && r < provinces_[province_].cities.size()) {
    city_ = provinces_[province_].cities[r];
  }
}
