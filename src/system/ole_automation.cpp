/*
 * Implements the COM helpers over libraries loaded at run time: each library is opened once, on
 * first use, through a function-local static, and its entry points are looked up at every call. A
 * missing library or function makes a helper do nothing or report failure instead of calling
 * through null. The variants built here do not own their strings.
 */
#include "system/ole_automation.h"

#include <vector>

const SystemLibrary& Ole32Library() {
  static SystemLibrary library("ole32.dll");
  return library;
}

const SystemLibrary& OleAut32Library() {
  static SystemLibrary library("oleaut32.dll");
  return library;
}

ComApartment::ComApartment() {
  auto* initialize = Ole32Library().Get<decltype(CoInitializeEx)>("CoInitializeEx");
  // S_FALSE (COM already on for this thread) also counts as success, and each successful call
  // needs its own CoUninitialize, which the destructor gives.
  initialized_ = initialize != nullptr && SUCCEEDED(initialize(nullptr, COINIT_APARTMENTTHREADED));
}

ComApartment::~ComApartment() {
  if (!initialized_) return;
  if (auto* uninitialize = Ole32Library().Get<decltype(CoUninitialize)>("CoUninitialize")) uninitialize();
}

Bstr::Bstr(const std::string& text) {
  auto* allocate = OleAut32Library().Get<decltype(SysAllocStringLen)>("SysAllocStringLen");
  if (allocate == nullptr) return;
  // Two passes: the first gives the UTF-16 length, the second fills it in. Empty text, or a failed
  // conversion, gives an empty string of length 0.
  const int length = text.empty() ? 0
                                  : MultiByteToWideChar(CP_ACP, 0, text.data(),
                                                        static_cast<int>(text.size()), nullptr, 0);
  // The extra element keeps the buffer non-empty and null-terminated, even for length 0.
  std::vector<wchar_t> wide(static_cast<std::size_t>(length) + 1);
  if (length > 0)
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  value_ = allocate(wide.data(), static_cast<UINT>(length));
}

Bstr::~Bstr() {
  if (value_ == nullptr) return;
  if (auto* release = OleAut32Library().Get<decltype(SysFreeString)>("SysFreeString"))
    release(value_);
}

VARIANT Bstr::AsVariant() const {
  // Only the type and value members are set. Clearing this variant would free the string that its
  // Bstr frees again.
  VARIANT variant;
  variant.vt = VT_BSTR;
  variant.bstrVal = value_;
  return variant;
}

VARIANT IntegerVariant(LONG value) {
  VARIANT variant;
  variant.vt = VT_I4;
  variant.lVal = value;
  return variant;
}

VARIANT BooleanVariant(bool value) {
  VARIANT variant;
  variant.vt = VT_BOOL;
  variant.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return variant;
}

bool EnsureOleOnThread() {
  // Everything runs on the one user-interface thread.
  static bool on = false;
  if (on) return true;
  auto* initialize = Ole32Library().Get<decltype(OleInitialize)>("OleInitialize");
  on = initialize != nullptr && SUCCEEDED(initialize(nullptr));
  return on;
}

HRESULT PutProperty(IDispatch* object, DISPID id, const VARIANT& value) {
  VARIANT argument = value;
  DISPID named = DISPID_PROPERTYPUT;
  // A property put needs its one argument named DISPID_PROPERTYPUT.
  DISPPARAMS parameters = {&argument, &named, 1, 1};
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &parameters,
                        nullptr, nullptr, nullptr);
}

HRESULT CallMethod(IDispatch* object, const wchar_t* name, std::initializer_list<VARIANT> arguments,
                   VARIANT* result) {
  // GetIDsOfNames takes non-const name pointers, hence the copy.
  std::wstring writable(name);
  LPOLESTR names[] = {writable.data()};
  DISPID id = DISPID_UNKNOWN;
  const HRESULT found = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(found)) return found;
  // IDispatch takes the arguments last one first.
  std::vector<VARIANT> reversed(arguments.begin(), arguments.end());
  // For example, {a, b, c} is passed as c, b, a.
  std::vector<VARIANT>(reversed.rbegin(), reversed.rend()).swap(reversed);
  // No named arguments; an empty list passes a null array with a count of 0.
  DISPPARAMS parameters = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                           static_cast<UINT>(reversed.size()), 0};
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, result,
                        nullptr, nullptr);
}

void ClearVariant(VARIANT& value) {
  // When oleaut32 or VariantClear is missing, the value is left as it is.
  if (auto* clear = OleAut32Library().Get<decltype(VariantClear)>("VariantClear")) clear(&value);
}
