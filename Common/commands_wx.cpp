#include "Common/commands_wx.h"

#include "Common/resource.h"

#include <wx/defs.h>

namespace zorvik {

namespace {

// wx ids of the commands wx has no stock id for.
enum : int { kIdBase = 0x6000 };

// A command is marked available once its handler exists; the issue that brings the handler
// flips the flag.
constexpr CommandEntry kCommands[] = {
    {ID_LOGIN, kIdBase + 1, false, true},
    {ID_CHANGE_PASSWORD, kIdBase + 2, false, true},
    {ID_SETTINGS, kIdBase + 3, false, true},
    {ID_EDIT_ENTRY, kIdBase + 4, false, true},
    {ID_DELETE_ALL_ENTRIES, kIdBase + 5, false, true},
    {ID_COMPARE_MERGE, kIdBase + 6, false, true},
    {ID_READ_TELEPHONE, kIdBase + 7, false, true},
    {ID_WRITE_TELEPHONE, kIdBase + 8, false, true},
    {ID_NEW_ENTRY, kIdBase + 9, false, true},
    {ID_DELETE_ENTRIES, kIdBase + 10, false, true},
    {ID_NEW_USER, kIdBase + 11, false, true},
    {ID_IMPORT_TEXT, kIdBase + 12, false, true},
    {ID_EXPORT_TEXT, kIdBase + 13, false, false},
    {ID_DELETE_USER, kIdBase + 14, false, true},
    {ID_DOCUMENT_INFO, kIdBase + 15, false, true},
    {ID_IMPORT_OLDER_RECORDS, kIdBase + 16, false, true},
    {ID_IMPORT_OLDER_LINES, kIdBase + 17, false, true},
    {ID_VIEW_LARGEICON, kIdBase + 18, true, true},
    {ID_VIEW_DETAILS, kIdBase + 19, true, true},
    {ID_EXPORT_PLAINVOX, kIdBase + 20, false, false},
    {ID_IMPORT_OUTLOOK, kIdBase + 21, false, true},
    {ID_EXPORT_CSV, kIdBase + 22, false, true},
    {ID_FILE_NEW, wxID_NEW, false, true},
    {ID_FILE_OPEN, wxID_OPEN, false, true},
    {ID_FILE_CLOSE, wxID_CLOSE, false, true},
    {ID_FILE_SAVE, wxID_SAVE, false, true},
    {ID_FILE_SAVE_AS, wxID_SAVEAS, false, true},
    {ID_FILE_PRINT_SETUP, wxID_PRINT_SETUP, false, true},
    {ID_FILE_MRU_FILE1 + 0, wxID_FILE1, false, true},
    {ID_FILE_MRU_FILE1 + 1, wxID_FILE2, false, true},
    {ID_FILE_MRU_FILE1 + 2, wxID_FILE3, false, true},
    {ID_FILE_MRU_FILE1 + 3, wxID_FILE4, false, true},
    {ID_FILE_MRU_FILE1 + 4, wxID_FILE5, false, false},
    {ID_FILE_MRU_FILE1 + 5, wxID_FILE6, false, false},
    {ID_FILE_MRU_FILE1 + 6, wxID_FILE7, false, false},
    {ID_FILE_MRU_FILE1 + 7, wxID_FILE8, false, false},
    {ID_FILE_MRU_FILE1 + 8, wxID_FILE9, false, false},
    {ID_FILE_MRU_FILE1 + 9, kIdBase + 23, false, false},
    {ID_FILE_MRU_FILE1 + 10, kIdBase + 24, false, false},
    {ID_FILE_MRU_FILE1 + 11, kIdBase + 25, false, false},
    {ID_FILE_MRU_FILE1 + 12, kIdBase + 26, false, false},
    {ID_FILE_MRU_FILE1 + 13, kIdBase + 27, false, false},
    {ID_FILE_MRU_FILE1 + 14, kIdBase + 28, false, false},
    {ID_FILE_MRU_FILE1 + 15, kIdBase + 29, false, false},
    {ID_EDIT_COPY, wxID_COPY, false, true},
    {ID_EDIT_CUT, wxID_CUT, false, true},
    {ID_EDIT_PASTE, wxID_PASTE, false, true},
    {ID_EDIT_SELECT_ALL, wxID_SELECTALL, false, true},
    {ID_APP_ABOUT, wxID_ABOUT, false, true},
    {ID_APP_EXIT, wxID_EXIT, false, true},
    {ID_HELP_INDEX, wxID_HELP_CONTENTS, false, true},
    {ID_HELP, wxID_HELP, false, true},
    {ID_VIEW_TOOLBAR, kIdBase + 30, true, true},
    {ID_VIEW_STATUS_BAR, kIdBase + 31, true, true},
    {ID_VIEW_LIST, kIdBase + 32, true, true},
};

} // namespace

// The span points at static storage, so it and the entry pointers handed out below stay valid for
// the whole run.
std::span<const CommandEntry> Commands() {
    return kCommands;
}

// Also finds entries whose available flag is false; a non-null answer therefore does not mean that
// the command has a handler.
const CommandEntry* FindCommand(uint32_t command) {
    for (const CommandEntry& e : kCommands) {
        if (e.command == command)
            return &e;
    }
    return nullptr;
}

// wxID_NONE is in no entry, so an id that came from an unknown command number gives null here.
const CommandEntry* FindCommandByWxId(int wxId) {
    for (const CommandEntry& e : kCommands) {
        if (e.wxId == wxId)
            return &e;
    }
    return nullptr;
}

// Recent-file ids must be asked for one by one: ID_FILE_MRU_FILE1 + 8 gives wxID_FILE9, but + 9
// gives kIdBase + 23 (0x6017), so adding to wxID_FILE1 does not work throughout. The fallback is
// not wxID_ANY, which an event binding would take as every id.
int WxIdFromCommand(uint32_t command) {
    const CommandEntry* e = FindCommand(command);
    return e ? e->wxId : wxID_NONE;
}

} // namespace zorvik
