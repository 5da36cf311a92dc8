// Whether the installed Flash player control is recent enough, and the steps
// of replacing it: removing the old control file, starting the Flash
// installer carried in the package, and trying the new control out. Folders
// are given by the caller (each ends with a backslash), so that nothing here
// depends on where the installer keeps its state.
#pragma once

#include <windows.h>

#include <string>

#include "system/flash_version.h"

// The control files, looked for in this order under the system folder.
inline constexpr const char* kFlashControlFiles[] = {"Macromed\\Flash\\Flash.ocx",
                                                    "Macromed\\Flash\\swflash.ocx"};
// The Flash installer in the Windows folder, and what it is started with.
inline constexpr const char* kFlashInstallerName = "flashax.exe";
inline constexpr const char* kFlashInstallerParameters = "/Q";

// The control's class, as the Flash player registers it.
inline constexpr CLSID kFlashControlClassId = {
    0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Sets major and release from the file's fixed version block. Leaves both as
// they are when the file has no version resource or it cannot be read.
void FileVersionNumbers(const std::string& path, std::uint32_t& major, std::uint32_t& release);

// The version of the first control file that exists; 0, 0 when none does.
FlashVersion InstalledFlashVersion(const std::string& systemFolder);

// True when the installed control is too old, or none is installed.
bool FlashUpgradeNeeded(const std::string& systemFolder);

// Deletes the first control file that exists (once, attributes untouched);
// true when it exists and cannot be deleted. The second name is only looked
// at when the first does not exist.
bool FlashControlBusy(const std::string& systemFolder);

// Starts the Flash installer hidden with "/Q", unless the control file is
// busy or the installer is missing, and does not wait for it. Reports nothing:
// the probe that follows decides.
void RunFlashInstaller(const std::string& systemFolder, const std::string& windowsFolder,
                       HWND owner);

// Creates the control (up to `attempts` times while creation fails) and asks
// its version through IDispatch; true when both work. A control that is
// created but does not answer ends the probe at once.
bool ProbeFlashControl(int attempts = kFlashProbeAttempts);
