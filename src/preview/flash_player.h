// The Flash player control hosted in a window of ours: created by its class
// id, activated in place inside its owner window, driven through IDispatch.
// The container around it is our own and as small as the control needs: a
// client site that is also the in-place site, and an in-place frame. The
// player owns one reference to the container; the control holds its own
// references from SetClientSite until it is closed.
//
// What is used of the control (default interface IShockwaveFlash): the
// properties by their dispatch ids, the methods by name, so that any control
// that implements them answers.
#pragma once

#include <ole2.h>
#include <windows.h>

#include <stdexcept>
#include <string>

#include "system/ole_automation.h"

namespace preview {

inline constexpr DISPID kScaleModeId = 120;  // integer
inline constexpr DISPID kWModeId = 133;      // text
inline constexpr DISPID kMenuId = 135;       // boolean
inline constexpr DISPID kMovieId = 102;      // text

// A call to the control that failed; the text names the call and the result.
class FlashPlayerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PlayerSite;

class FlashPlayer {
 public:
  // Creates the control for a place in `owner`. Throws FlashPlayerError when
  // the class cannot be created (no control registered) or is no
  // automation object.
  explicit FlashPlayer(HWND owner);
  // Closes the control (its window goes with it) and lets go of it.
  ~FlashPlayer();
  FlashPlayer(const FlashPlayer&) = delete;
  FlashPlayer& operator=(const FlashPlayer&) = delete;

  // Activates the control in place as a child of the owner, at 0, 0 with
  // this size. The size is kept; it does not follow the owner's.
  void Place(int width, int height);

  void SetScaleMode(LONG mode);
  void SetVariable(const std::string& name, const std::string& value);
  void SetWMode(const std::string& mode);
  void SetMenu(bool on);
  void SetMovie(const std::string& path);
  void Play();
  void StopPlay();
  // An OLE verb, with the owner as parent window and the control's bounds.
  void DoVerb(LONG verb);
  // The keyboard focus to the control's window.
  void Focus();

 private:
  void Check(HRESULT result, const char* call) const;

  HWND owner_;
  RECT bounds_{};
  PlayerSite* site_ = nullptr;  // our reference, released last
  ComPtr<IOleObject> object_;
  ComPtr<IDispatch> dispatch_;
};

}  // namespace preview
