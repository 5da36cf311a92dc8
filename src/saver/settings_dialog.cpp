#include "saver/settings_dialog.h"

#include <commdlg.h>

#include <string>

#include "saver/resource.h"
#include "system/system_library.h"

namespace {

struct DialogState {
  const SaverPlace* place = nullptr;
  int result = 0;
  COLORREF background = RGB(0, 0, 0);
  HBRUSH swatch = nullptr;  // the background colour, painted beside its button
  ~DialogState() {
    if (swatch != nullptr) DeleteObject(swatch);
  }
};

void SetBackground(HWND dialog, DialogState& state, COLORREF colour) {
  state.background = colour;
  if (state.swatch != nullptr) DeleteObject(state.swatch);
  state.swatch = CreateSolidBrush(colour);
  InvalidateRect(GetDlgItem(dialog, IDC_SWATCH), nullptr, TRUE);
}

void Fill(HWND dialog, DialogState& state) {
  const format::SlideshowSettings settings = LoadSettings(state.place->installFolder);
  SetDlgItemInt(dialog, IDC_SECONDS, static_cast<UINT>(settings.SecondsPerPicture), FALSE);
  CheckDlgButton(dialog, IDC_SHUFFLE, settings.Shuffle ? BST_CHECKED : BST_UNCHECKED);
  CheckRadioButton(dialog, IDC_FIT, IDC_FILL,
                   settings.Scaling == format::PictureScaling::kFill ? IDC_FILL : IDC_FIT);
  SetBackground(dialog, state, static_cast<COLORREF>(settings.Background));
  const std::size_t count = FindPictures(state.place->installFolder).size();
  const std::string pictures = std::to_string(count) + (count == 1 ? " picture in " : " pictures in ") +
                               state.place->installFolder;
  SetDlgItemTextA(dialog, IDC_PICTURES, pictures.c_str());
}

// The system's colour dialog, from comdlg32 loaded at run time like every DLL
// that is not always taken from the system folder.
void ChooseBackground(HWND dialog, DialogState& state) {
  static SystemLibrary comdlg32("comdlg32.dll");
  auto* choose = comdlg32.Get<decltype(ChooseColorA)>("ChooseColorA");
  if (choose == nullptr) return;
  // The dialog's own colour slots, kept while the program runs.
  static COLORREF customColours[16] = {};
  CHOOSECOLORA colour{};
  colour.lStructSize = sizeof colour;
  colour.hwndOwner = dialog;
  colour.rgbResult = state.background;
  colour.lpCustColors = customColours;
  colour.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
  if (choose(&colour)) SetBackground(dialog, state, colour.rgbResult);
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
  settings.Shuffle = IsDlgButtonChecked(dialog, IDC_SHUFFLE) == BST_CHECKED;
  settings.Scaling = IsDlgButtonChecked(dialog, IDC_FILL) == BST_CHECKED ? format::PictureScaling::kFill
                                                                          : format::PictureScaling::kFit;
  settings.Background = state.background;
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
    case WM_CTLCOLORSTATIC:
      if (state != nullptr && reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, IDC_SWATCH))
        return reinterpret_cast<INT_PTR>(state->swatch);
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_BACKGROUND && HIWORD(wParam) == BN_CLICKED) ChooseBackground(dialog, *state);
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
