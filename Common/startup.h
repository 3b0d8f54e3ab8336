// The program's start and end steps that need no window: the start marks in the log, the choice of
// the interface language, loading its language file and logging the module report; at the end the
// settings store's tear-down and the end mark.
#pragma once

#include "Platform/base/locale.h"

#include <string>

namespace zorvik {

// The interface language, decided once at start-up.
struct InterfaceLanguage {
    bool german = false;
    const char* languageFile = nullptr; // "ZorvkCG.dll" or "ZorvkCE.dll"
    const char* helpFile = nullptr;     // "ManualCG.htb" or "ManualCE.htb"
    // Shown when the language file cannot be loaded (no resources are available then).
    const char* missingFileMessage = nullptr;
};

// German when the primary language of THREADLANGUAGE is German (sublanguages included), English
// otherwise.
InterfaceLanguage ChooseInterfaceLanguage(LANGID threadLanguage);

// What the first start steps decided.
struct StartUpState {
    InterfaceLanguage language;
    std::string helpFilePath; // program directory + help file
};

// The first start steps, in order: the separator line and "Programm gestartet." in the log; the
// language from the calling thread's locale; the help file path; the language file from the
// program directory (on failure the stop message in the decided language, and false); the module
// report as "Geladene Module:\r\n" + report in the log. The loaded file is then the resource
// source of the whole program.
bool BeginStartUp(StartUpState& state);

// The last exit steps: the settings store's tear-down and "Programm beendet." in the log.
void FinishExit();

} // namespace zorvik
