// Resource identifiers of the import program.
#pragma once

#define IDD_IMPORT 101
#define IDI_IMPORT 102
#define IDD_PROGRESS 103
#define IDC_PROGRESS_BAR 1001
#define IDC_PROGRESS_TEXT 1003
