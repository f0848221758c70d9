// The item role under which every model of the windows gives the address its
// row stands for, so that navigation is written once for all views.
#pragma once

#include <Qt>

namespace quiva::gui {

inline constexpr int AddressRole = Qt::UserRole + 1;

}  // namespace quiva::gui
