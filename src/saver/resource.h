// Resource ids of the slideshow screen saver.
#pragma once

#define IDD_SETTINGS 100
#define IDC_SECONDS 101
#define IDC_PICTURES 102
#define IDI_SAVER 1
