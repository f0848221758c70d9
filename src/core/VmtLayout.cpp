// VMT offset layouts and the version texts that select them.
#include "core/VmtLayout.h"

#include <utility>

namespace quiva {

void VmtOffsets::Apply(VmtLayout layout) {
  // Each layout is a run of 4-byte steps: its first offset over entries 0 to
  // 10, and a second run over entries 14 to 21 (the 2009 layout runs on
  // through 11 to 13).
  auto run = [this](std::size_t from, std::size_t to, std::int32_t first) {
    for (std::size_t i = from; i <= to; ++i) {
      offsets_[i] = first + static_cast<std::int32_t>(4 * (i - from));
    }
  };
  layout_ = layout;
  switch (layout) {
    case VmtLayout::Delphi2:
      // No interface, auto-table, SafeCallException, AfterConstruction,
      // BeforeDestruction or Dispatch slots: those entries name the empty word
      // in front of the first slot. Entries 18 to 21 are DefaultHandler,
      // NewInstance, FreeInstance and Destroy.
      for (std::size_t i : {0, 1, 2, 14, 15, 16, 17}) offsets_[i] = -52;
      run(3, 10, -48);
      run(18, 21, -16);
      break;
    case VmtLayout::Delphi3:
      run(0, 10, -64);
      run(14, 21, -20);
      break;
    case VmtLayout::Delphi4To2007:
      run(0, 10, -76);
      run(14, 21, -32);
      break;
    case VmtLayout::Delphi2009:
      run(0, 21, -88);
      break;
  }
}

namespace {

// Delphi 2's class reference is the empty word in front of the first slot;
// it has no interface or auto table and no slots from SafeCallException on.
constexpr VmtHeaderMember kDelphi2Members[] = {
    {"vmtEmpty", false},         {"vmtInitTable", true},     {"vmtTypeInfo", true},
    {"vmtFieldTable", true},     {"vmtMethodTable", true},   {"vmtDynamicTable", true},
    {"vmtClassName", true},      {"vmtInstanceSize", false}, {"vmtParent", true},
    {"vmtDefaultHandler", true}, {"vmtNewInstance", true},   {"vmtFreeInstance", true},
    {"vmtDestroy", true},
};

// Delphi 3 added the self-pointer, the interface and auto tables and
// SafeCallException, not yet AfterConstruction, BeforeDestruction or Dispatch.
constexpr VmtHeaderMember kDelphi3Members[] = {
    {"vmtSelfPtr", true},        {"vmtIntfTable", true},    {"vmtAutoTable", true},
    {"vmtInitTable", true},      {"vmtTypeInfo", true},     {"vmtFieldTable", true},
    {"vmtMethodTable", true},    {"vmtDynamicTable", true}, {"vmtClassName", true},
    {"vmtInstanceSize", false},  {"vmtParent", true},       {"vmtSafeCallException", true},
    {"vmtDefaultHandler", true}, {"vmtNewInstance", true},  {"vmtFreeInstance", true},
    {"vmtDestroy", true},
};

constexpr VmtHeaderMember kDelphi4To2007Members[] = {
    {"vmtSelfPtr", true},
    {"vmtIntfTable", true},
    {"vmtAutoTable", true},
    {"vmtInitTable", true},
    {"vmtTypeInfo", true},
    {"vmtFieldTable", true},
    {"vmtMethodTable", true},
    {"vmtDynamicTable", true},
    {"vmtClassName", true},
    {"vmtInstanceSize", false},
    {"vmtParent", true},
    {"vmtSafeCallException", true},
    {"vmtAfterConstruction", true},
    {"vmtBeforeDestruction", true},
    {"vmtDispatch", true},
    {"vmtDefaultHandler", true},
    {"vmtNewInstance", true},
    {"vmtFreeInstance", true},
    {"vmtDestroy", true},
};

// Delphi 2009 put Equals, GetHashCode and ToString in front of SafeCallException.
constexpr VmtHeaderMember kDelphi2009Members[] = {
    {"vmtSelfPtr", true},
    {"vmtIntfTable", true},
    {"vmtAutoTable", true},
    {"vmtInitTable", true},
    {"vmtTypeInfo", true},
    {"vmtFieldTable", true},
    {"vmtMethodTable", true},
    {"vmtDynamicTable", true},
    {"vmtClassName", true},
    {"vmtInstanceSize", false},
    {"vmtParent", true},
    {"vmtEquals", true},
    {"vmtGetHashCode", true},
    {"vmtToString", true},
    {"vmtSafeCallException", true},
    {"vmtAfterConstruction", true},
    {"vmtBeforeDestruction", true},
    {"vmtDispatch", true},
    {"vmtDefaultHandler", true},
    {"vmtNewInstance", true},
    {"vmtFreeInstance", true},
    {"vmtDestroy", true},
};

// The 64-bit TObject of XE5 and later has three virtual methods for the C++
// compiler's ABI after Destroy.
constexpr VmtHeaderMember kWin64Members[] = {
    {"vmtSelfPtr", true},
    {"vmtIntfTable", true},
    {"vmtAutoTable", true},
    {"vmtInitTable", true},
    {"vmtTypeInfo", true},
    {"vmtFieldTable", true},
    {"vmtMethodTable", true},
    {"vmtDynamicTable", true},
    {"vmtClassName", true},
    {"vmtInstanceSize", false},
    {"vmtParent", true},
    {"vmtEquals", true},
    {"vmtGetHashCode", true},
    {"vmtToString", true},
    {"vmtSafeCallException", true},
    {"vmtAfterConstruction", true},
    {"vmtBeforeDestruction", true},
    {"vmtDispatch", true},
    {"vmtDefaultHandler", true},
    {"vmtNewInstance", true},
    {"vmtFreeInstance", true},
    {"vmtDestroy", true},
    {"vmtCPP_ABI_1", true},
    {"vmtCPP_ABI_2", true},
    {"vmtCPP_ABI_3", true},
};

}  // namespace

std::span<const VmtHeaderMember> VmtHeaderMembers64(bool cppAbiSlots) {
  if (cppAbiSlots) return kWin64Members;
  return kDelphi2009Members;
}

std::span<const VmtHeaderMember> VmtHeaderMembers(VmtLayout layout) {
  switch (layout) {
    case VmtLayout::Delphi2:
      return kDelphi2Members;
    case VmtLayout::Delphi3:
      return kDelphi3Members;
    case VmtLayout::Delphi4To2007:
      return kDelphi4To2007Members;
    case VmtLayout::Delphi2009:
      break;
  }
  return kDelphi2009Members;
}

int CompilerNumberOf(const std::string& versionText) {
  // Later versions keep the Delphi 2009 layout; the texts that name them only
  // add to the list, so every text recognised before resolves as it did.
  static const std::pair<const char*, int> kTests[] = {
      {"Delphi 2", 2},
      {"Delphi 3", 3},
      {"Delphi 4", 4},
      {"Delphi 5", 5},
      {"Delphi 6", 6},
      {"Delphi 7", 7},
      {"Delphi 8", 8},
      {"Delphi 2007", 2007},
      {"Delphi 2009", 2009},
      {"Delphi 2010", 2010},
      {"Delphi XE", 2010},
      {"Delphi 10", 2010},
      {"Delphi 11", 2010},
      {"Delphi 12", 2010},
      {"Delphi 13", 2010},
      // After "Delphi 2", which these texts also hold: 2005 and 2006 (the
      // release names of their runtime packages) have the Delphi 4 layout.
      {"Delphi 2005", 2007},
      {"Delphi 2006", 2007},
  };
  // C++Builder lines name the layout of the Delphi library they came with.
  static const std::pair<const char*, int> kCppBuilderTests[] = {
      {"C++Builder 3", 3},       {"C++Builder 3 - 2007", 4}, {"C++Builder 4", 4},
      {"C++Builder 5", 5},       {"C++Builder 6", 6},        {"C++Builder 2007", 2007},
      {"C++Builder 2009", 2009}, {"C++Builder 2010", 2010},  {"C++Builder XE", 2010},
      {"C++Builder 10", 2010},   {"C++Builder 11", 2010},    {"C++Builder 12", 2010},
      {"C++Builder 13", 2010},
  };
  int number = 0;
  for (const auto& [text, value] : kTests) {
    if (versionText.find(text) != std::string::npos) number = value;
  }
  for (const auto& [text, value] : kCppBuilderTests) {
    if (versionText.find(text) != std::string::npos) number = value;
  }
  return number;
}

bool LayoutOfCompiler(int number, VmtLayout& layout) {
  switch (number) {
    case 2:
      layout = VmtLayout::Delphi2;
      return true;
    case 3:
      layout = VmtLayout::Delphi3;
      return true;
    case 4:
    case 5:
    case 6:
    case 7:
    case 2007:
      layout = VmtLayout::Delphi4To2007;
      return true;
    case 2009:
    case 2010:
      layout = VmtLayout::Delphi2009;
      return true;
    default:
      return false;
  }
}

}  // namespace quiva
