// Identifiers of the resources in the language files and of the program's commands. Both language
// files carry the same identifiers; the windows bind to them by number.
#pragma once

#include <cstdint>

namespace zorvik {

// Main window (menu, toolbar, toolbar bitmap, icon, title string) and the two phonebook families
// (document strings, icons).
inline constexpr uint32_t IDR_MAINFRAME = 2;
inline constexpr uint32_t IDR_BRISCATYPE = 6;
inline constexpr uint32_t IDR_LUMETRATYPE = 7;

// Strings.
inline constexpr uint32_t IDS_REGISTRY_KEY = 8;
inline constexpr uint32_t IDS_IDLE_MESSAGE = 57345;
inline constexpr uint32_t IDS_GENERAL_ERROR = 61351;
inline constexpr uint32_t IDS_USER_PANE = 61242;

// Dialogs and their controls.
inline constexpr uint32_t IDD_ABOUTBOX = 100;
inline constexpr uint32_t IDC_ABOUT_VERSION = 1063;
inline constexpr uint32_t IDC_ABOUT_MODULES = 8000;
inline constexpr uint32_t IDD_SPLASH = 108;
inline constexpr int kSplashTimerId = 10;

// Users and settings dialogs: the login dialog and its user list, the password dialogs, the
// settings dialog (Common/settingsdlg.h holds its controls), and their help topics.
inline constexpr uint32_t IDD_LOGIN = 103;
inline constexpr uint32_t IDD_CHANGE_PASSWORD = 109;
inline constexpr uint32_t IDD_USER_LIST = 112;
inline constexpr uint32_t IDD_PASSWORD_CONFIRM = 113;
inline constexpr uint32_t IDD_PASSWORD_QUERY = 115;
inline constexpr uint32_t IDC_USER_NAME = 1016;
inline constexpr uint32_t IDC_PASSWORD = 1017;
inline constexpr uint32_t IDC_NEW_PASSWORD = 1019;
inline constexpr uint32_t IDC_REPEATED_PASSWORD = 1020;
inline constexpr uint32_t IDC_CHANGE_PASSWORD_USER = 1021;
inline constexpr uint32_t IDC_LOGIN_USER_LIST = 1033;
inline constexpr uint32_t IDC_USER_LIST = 1034;
inline constexpr uint32_t IDC_QUERY_OWNER = 1037;
inline constexpr uint32_t IDC_USER_LIST_NEW = 1080;
inline constexpr uint32_t kUserDialogsHelpTopic = 12;

// Bitmaps.
inline constexpr uint32_t IDB_OUTLOOK_FOLDERS = 131;
inline constexpr uint32_t IDB_SMALL_ICONS = 141;
inline constexpr uint32_t IDB_LARGE_ICONS = 142;
inline constexpr uint32_t IDB_SPLASH = 108;

// Commands of the main window, the application, the documents and the views.
enum : uint32_t {
    ID_LOGIN = 32773,
    ID_CHANGE_PASSWORD = 32774,
    ID_SETTINGS = 32775,
    ID_EDIT_ENTRY = 32776,
    ID_DELETE_ALL_ENTRIES = 32777,
    ID_COMPARE_MERGE = 32778,
    ID_READ_TELEPHONE = 32779,
    ID_WRITE_TELEPHONE = 32780,
    ID_NEW_ENTRY = 32783,
    ID_DELETE_ENTRIES = 32784,
    ID_NEW_USER = 32785,
    ID_IMPORT_TEXT = 32787,
    ID_EXPORT_TEXT = 32789,
    ID_DELETE_USER = 32791,
    ID_DOCUMENT_INFO = 32792,
    ID_IMPORT_OLDER_RECORDS = 32794,
    ID_IMPORT_OLDER_LINES = 32795,
    ID_VIEW_LARGEICON = 32800,
    ID_VIEW_DETAILS = 32802,
    ID_EXPORT_PLAINVOX = 32803,
    ID_IMPORT_OUTLOOK = 40001,
    ID_EXPORT_CSV = 40002,
    ID_EXPORT_VCARD = 40003,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_MRU_FILE1 = 57616, // recent files 1 to 16: 57616 to 57631
    ID_FILE_MRU_LAST = 57631,
    ID_EDIT_COPY = 57634, // the text pad's edit commands (menu 7)
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_SELECT_ALL = 57642,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_INDEX = 57666,
    ID_HELP = 57670,
    ID_VIEW_TOOLBAR = 59392,    // also the toolbar's control identifier
    ID_VIEW_STATUS_BAR = 59393, // also the status bar's control identifier
    ID_VIEW_LIST = 59410,
    ID_INDICATOR_CAPS = 59137,
    ID_INDICATOR_NUM = 59138,
    ID_INDICATOR_SCRL = 59139,
};

// Help and the text pad
inline constexpr uint32_t IDS_HELP_FILE_MISSING = 61460;    // "%s": the help file's path
inline constexpr uint32_t IDS_TEXTPAD_SAVE_CHANGES = 61461; // "%s": the file's name

} // namespace zorvik
