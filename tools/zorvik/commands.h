// The commands of the zorvik tool: each group of commands registers its CLI11 subcommands, their
// options and what each does once its command line is parsed.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace zorvik::cli {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

class CSession;

// What a command does with its parsed arguments: the exit status of the tool.
using CommandRun = std::function<int(CSession&)>;

// A command that takes one argument, as "info FILE" or "user add NAME".
struct OneArgumentCommand {
    const char* name;
    const char* about;
    int (*run)(CSession&, const std::string& argument);
};

// Adds to CMD the required positional argument NAME, as FILE, parsed into VALUE.
void AddArgument(CLI::App& cmd, const std::string& name, std::string& value,
                 const std::string& about);

// Adds to CMD the required option NAME that takes a family, "lumetra" or "brisca", into FAMILY.
void AddFamilyOption(CLI::App& cmd, const std::string& name, std::string& family,
                     const std::string& about);

class CCommandSet {
public:
    // The commands become subcommands of APP, the tool itself.
    explicit CCommandSet(CLI::App& app);

    // Adds the command NAME under PARENT (nullptr: the tool), which RUN carries out. ARGUMENTS
    // names what it takes in a wrong command line's message, as in "info needs FILE". The
    // caller adds its options and positional arguments to the subcommand returned.
    CLI::App& Add(const std::string& name, const std::string& about, const std::string& arguments,
                  CommandRun run, CLI::App* parent = nullptr);
    // Adds the command NAME whose options and arguments are parsed into one Args that RUN
    // is given; the caller binds them to the Args of the subcommand, both returned.
    template <class Args>
    std::pair<CLI::App&, Args&>
    AddWithArgs(const std::string& name, const std::string& about, const std::string& arguments,
                int (*run)(CSession&, const Args&), CLI::App* parent = nullptr) {
        auto args = std::make_shared<Args>();
        CLI::App& cmd = Add(
            name, about, arguments, [args, run](CSession& s) { return run(s, *args); }, parent);
        return {cmd, *args};
    }
    // Adds each of COMMANDS under PARENT, its argument named ARGUMENT and described by ABOUT.
    void AddEach(std::initializer_list<OneArgumentCommand> commands, const std::string& argument,
                 const std::string& about, CLI::App* parent = nullptr);
    // Adds the group NAME, as "user", whose commands are added under it; one of them is given.
    CLI::App& AddGroup(const std::string& name, const std::string& about,
                       const std::string& arguments);

    // Parses the command line. False when the tool is done: help was printed (STATUS 0) or the
    // command line is wrong (told on standard error, STATUS kExitUsage).
    bool Parse(int argc, const char* const* argv, int& status);
    // Carries out the command chosen on the command line.
    int Run(CSession& session) const;

private:
    struct Command {
        std::string path; // as "user add"
        std::string arguments;
        CommandRun run;
    };

    CLI::App& Register(CLI::App& sub, const std::string& arguments, CommandRun run);
    // Tells what is wrong with the command line; the usage status.
    int Refuse(const CLI::ParseError& error) const;

    CLI::App& app_;
    std::map<const CLI::App*, Command> commands_;
    // The command whose part of the command line is being parsed.
    const CLI::App* parsing_ = nullptr;
};

// The groups of commands.
void AddFileCommands(CCommandSet& commands);
void AddUserCommands(CCommandSet& commands);
void AddOlderCommands(CCommandSet& commands);
void AddContactsCommands(CCommandSet& commands);
void AddImportExportCommands(CCommandSet& commands);
void AddTransferCommands(CCommandSet& commands);

} // namespace zorvik::cli
