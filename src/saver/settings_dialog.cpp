#include "saver/settings_dialog.h"

#include <string>

#include "saver/resource.h"

namespace {

struct DialogState {
  const SaverPlace* place = nullptr;
  int result = 0;
};

void Fill(HWND dialog, const DialogState& state) {
  const format::SlideshowSettings settings = LoadSettings(state.place->installFolder);
  SetDlgItemInt(dialog, IDC_SECONDS, static_cast<UINT>(settings.SecondsPerPicture), FALSE);
  const std::size_t count = FindPictures(state.place->installFolder).size();
  const std::string pictures = std::to_string(count) + (count == 1 ? " picture in " : " pictures in ") +
                               state.place->installFolder;
  SetDlgItemTextA(dialog, IDC_PICTURES, pictures.c_str());
}

// False keeps the dialog open: the value is out of range, or not written.
bool Apply(HWND dialog, DialogState& state) {
  BOOL number = FALSE;
  const UINT seconds = GetDlgItemInt(dialog, IDC_SECONDS, &number, FALSE);
  if (!number || seconds < static_cast<UINT>(format::kMinSecondsPerPicture) ||
      seconds > static_cast<UINT>(format::kMaxSecondsPerPicture)) {
    MessageBoxA(dialog, "Enter a number of seconds from 1 to 3600.", "Slideshow Settings",
                MB_OK | MB_ICONEXCLAMATION);
    SetFocus(GetDlgItem(dialog, IDC_SECONDS));
    return false;
  }
  format::SlideshowSettings settings;
  settings.SecondsPerPicture = static_cast<std::int32_t>(seconds);
  const unsigned long error = SaveSettings(state.place->installFolder, settings);
  if (error != 0) {
    const std::string text = "The settings could not be saved in " + state.place->installFolder +
                             std::string(format::kSettingsFileName) + " (error " + std::to_string(error) + ").";
    MessageBoxA(dialog, text.c_str(), "Slideshow Settings", MB_OK | MB_ICONERROR);
    state.result = static_cast<int>(error);
  }
  return true;
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      Fill(dialog, *reinterpret_cast<DialogState*>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK && Apply(dialog, *state)) EndDialog(dialog, IDOK);
      if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

int RunSettingsDialog(const SaverPlace& place, HWND owner) {
  DialogState state;
  state.place = &place;
  DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_SETTINGS), owner, DialogProc,
                  reinterpret_cast<LPARAM>(&state));
  return state.result;
}
