// Resource ids of the framework's test dialog, shared by its template and its class.
#pragma once

#define IDD_TEST 100
#define IDC_DETAILS_SWITCH 1001
#define IDC_DETAIL_OPTION 1002
#define IDC_FIRST_RADIO 1003
#define IDC_SECOND_RADIO 1004
#define IDC_COUNT_COMBO 1005
#define IDC_STATUS 1006
#define IDC_PROGRESS 1007
#define IDC_FAIL 1008
