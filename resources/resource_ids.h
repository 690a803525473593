/* Numbers of the resource script and the Windows program: dialog templates,
   their controls, string tables and images, with the ids the core shares
   (sequencer/command_ids.h). Plain #defines only, so that windres and rc.exe
   can read this file too. */
#ifndef TESSMAR_RESOURCE_IDS_H
#define TESSMAR_RESOURCE_IDS_H

#include "sequencer/command_ids.h"

/* Resources */
#define IDD_ABOUT              100
#define IDD_SETTINGS           101
#define IDR_ACCELERATORS       102
#define IDR_MAINMENU           103
#define IDI_MAIN               104
#define IDI_ABOUT              105
#define IDB_ABOUT              106
#define IDC_ABOUT_ICON         528

/* Settings dialog controls */
#define IDC_PORT_LIST          544
#define IDC_BAUD_LIST          545
#define IDC_DATABITS_LIST      546
#define IDC_PARITY_LIST        547
#define IDC_STOPBITS_LIST      548
#define IDC_FLOW_DTRDSR        549
#define IDC_FLOW_RTSCTS        550
#define IDC_FLOW_XONXOFF       551
#define IDC_OPT_AUTOWRAP       552
#define IDC_OPT_NEWLINE        553
#define IDC_OPT_LOCALECHO      554
#define IDC_FONT_BUTTON        555
#define IDC_OPT_CNRECEIVE      556
#define IDC_OPT_DISPERRORS     557

/* Parameter dialog controls */
#define IDC_E2_ADDR_MSB        1008
#define IDC_WRITE_ADDR         1011
#define IDC_WRITE_OFFSET       1012
#define IDC_WRITE_LENGTH       1013
#define IDC_E2_VALUE           1014
#define IDC_FLASH_ADDR         1015
#define IDC_RFU                1016
#define IDC_READ_COUNT         1017
#define IDC_E2_ADDR            1018

/* String tables */
#define IDS_COM_PREFIX         784
#define IDS_BAUD_FIRST         800   /* 800..812 */
#define IDS_PARITY_FIRST       816   /* 816..820 */
#define IDS_STOPBITS_FIRST     832   /* 832..834 */

#endif
