// Resource identifiers of the export tool's dialogs, icon and controls.
#pragma once

#define IDD_EXPORT 101
#define IDI_PROGRAM 102
#define IDD_PROGRESS 103

// Export dialog
#define IDC_USE_MY_SETTINGS 1003
#define IDC_EXPORT 1004
#define IDC_FILE_NAMING_ONLY 1005
#define IDC_MAINTAIN 1007
#define IDC_SHARED_SETTINGS 1008
#define IDC_PER_USER_SETTINGS 1009
#define IDC_USERS_ACCESS 1011
#define IDC_ALLOW_MODIFY 1015
#define IDC_DENY_MODIFY 1016
#define IDC_BUTTON_BASE 1018  // check box of button n is IDC_BUTTON_BASE + n
#define IDC_SELF_RUNNING 1040
#define IDC_BUTTON_COUNT 1041
#define IDC_BUTTON_COUNT_LABEL 1042
#define IDC_FLY_BY 1043
#define IDC_SHOW_PROGRESS 1044
#define IDC_SUPPRESS_PROGRESS 1045

// Progress window
#define IDC_PROGRESS_BAR 1005
#define IDC_PROGRESS_TEXT 1006

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
