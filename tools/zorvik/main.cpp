// zorvik: phonebook files and users from the command line.
#include "tools/zorvik/commands.h"
#include "tools/zorvik/session.h"
#include "tools/zorvik/terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace zorvik::cli {
namespace {

const char* const kNotes =
    "Document commands log in as --user NAME. Passwords are asked on the terminal without echo;\n"
    "with --password-stdin they are read one a line from standard input (login password first,\n"
    "then the owner's password when the file belongs to another user, then a new password).\n"
    "With a UTF-8 locale, names, passwords and the texts shown are converted to and from the\n"
    "Windows-1252 text of the phonebooks and the user file.";

// The command line is parsed before the session is made, so a run that ends in the parser loads no
// settings or user list. The session is declared last and thus goes first, while the commands are
// still there.
int Run(int argc, char** argv) {
    CLI::App app("zorvik: phonebook files, users and telephone transfers from the command line",
                 "zorvik");
    std::string user;
    bool passwordStdin = false;
    // With --user given twice the last one counts, instead of the parser refusing the repetition.
    app.add_option("--user", user, "Log in as NAME")
        ->type_name("NAME")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("--password-stdin", passwordStdin,
                 "Read the passwords one a line from standard input");
    CCommandSet commands(app);
    AddFileCommands(commands);
    AddUserCommands(commands);
    AddOlderCommands(commands);
    AddContactsCommands(commands);
    AddImportExportCommands(commands);
    AddTransferCommands(commands);
    // Set after the commands are added, which would inherit it.
    app.footer(kNotes);
    int status = 0;
    // A false from Parse means that there is no command to run; status then holds the exit code to
    // return.
    if (!commands.Parse(argc, argv, status))
        return status;
    CSession session(passwordStdin, user);
    return commands.Run(session);
}

} // namespace
} // namespace zorvik::cli

int main(int argc, char** argv) {
    int code = zorvik::cli::Run(argc, argv);
    // Output that could not be written (a full disk, a closed pipe) is a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        zorvik::cli::Error(std::string("cannot write the output: ") + std::strerror(errno));
        // A failing command keeps its own code; only a success is turned into a failure.
        if (code == 0)
            code = zorvik::cli::kExitFailure;
    }
    return code;
}
