// Resource ids of the slideshow screen saver.
#pragma once

#define IDD_SETTINGS 100
#define IDC_SECONDS 101
#define IDC_PICTURES 102
#define IDC_SHUFFLE 103
#define IDC_FIT 104
#define IDC_FILL 105
#define IDC_BACKGROUND 106
#define IDC_SWATCH 107
#define IDI_SAVER 1
