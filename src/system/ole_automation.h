// Driving COM objects from the installer without importing ole32 or
// oleaut32: both are loaded at run time from the system folder, once, and
// kept for the process (a system DLL that delay-loads them after they were
// freed could pick up a planted copy). Properties go by dispatch id, methods
// by name, so any object that implements IDispatch answers.
#pragma once

#include <ole2.h>
#include <windows.h>

#include <initializer_list>
#include <string>

#include "system/system_library.h"

const SystemLibrary& Ole32Library();
const SystemLibrary& OleAut32Library();

// One COM pointer, released on every path.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  Interface* get() const { return pointer_; }
  Interface** out() {
    reset();
    return &pointer_;
  }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  void reset() {
    if (pointer_ != nullptr) pointer_->Release();
    pointer_ = nullptr;
  }
  // Asks `from` for this interface; false (and empty) when it has none.
  template <typename From>
  bool QueryFrom(From* from, REFIID iid) {
    return from != nullptr &&
           SUCCEEDED(from->QueryInterface(iid, reinterpret_cast<void**>(out()))) &&
           pointer_ != nullptr;
  }

 private:
  Interface* pointer_ = nullptr;
};

// COM for this thread for as long as the holder lives, when it was not on yet.
class ComApartment {
 public:
  ComApartment();
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialized_ = false;
};

// A BSTR made from 8-bit text of the system code page, freed with its holder.
class Bstr {
 public:
  explicit Bstr(const std::string& text);
  ~Bstr();
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;

  BSTR get() const { return value_; }
  VARIANT AsVariant() const;  // borrows the string: valid while this lives

 private:
  BSTR value_ = nullptr;
};

VARIANT IntegerVariant(LONG value);
VARIANT BooleanVariant(bool value);

// OleInitialize for the user-interface thread when it is not on yet, kept for
// the rest of the program: hosted controls need OLE, not only COM.
bool EnsureOleOnThread();

// Puts a property by its dispatch id.
HRESULT PutProperty(IDispatch* object, DISPID id, const VARIANT& value);
// Calls a method by its name with the arguments in their written order;
// `result` (optional) is cleared by the caller.
HRESULT CallMethod(IDispatch* object, const wchar_t* name, std::initializer_list<VARIANT> arguments,
                   VARIANT* result = nullptr);
// VariantClear through the loaded library.
void ClearVariant(VARIANT& value);
