// The command set of the zorvik tool over CLI11: registration, parsing, the messages of a wrong
// command line and the dispatch to the chosen command.
#include "tools/zorvik/commands.h"

#include "tools/zorvik/terminal.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace zorvik::cli {
namespace {

const char* const kToolOptions = "The options of zorvik itself (--user NAME, --password-stdin) may "
                                 "stand before or\nafter the command; see zorvik --help.";

bool IsOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-' && arg != "--";
}

} // namespace

void AddArgument(CLI::App& cmd, const std::string& name, std::string& value,
                 const std::string& about) {
    // The name alone says what it is; no type follows it in the help.
    cmd.add_option(name, value, about)->type_name("")->required();
}

void AddFamilyOption(CLI::App& cmd, const std::string& name, std::string& family,
                     const std::string& about) {
    cmd.add_option_function<std::string>(
           name,
           [&family](const std::string& value) {
               if (value != "lumetra" && value != "brisca")
                   throw CLI::ValidationError("unknown family " + value);
               family = value;
           },
           about)
        ->type_name("lumetra|brisca")
        ->required();
}

CCommandSet::CCommandSet(CLI::App& app) : app_(app) {
    // An option of the tool may follow the command and its arguments ("user add NAME
    // --password-stdin"); the commands added later inherit this.
    app_.fallthrough();
    // One command a command line, so that an argument spelled as a command is an argument
    // ("info list" shows the file "list"); the commands inherit the limit.
    app_.require_subcommand(1);
    app_.get_formatter()->label("SUBCOMMAND", "COMMAND");
    app_.get_formatter()->column_width(34);
}

CLI::App& CCommandSet::Add(const std::string& name, const std::string& about,
                           const std::string& arguments, CommandRun run, CLI::App* parent) {
    CLI::App& sub = *(parent ? parent : &app_)->add_subcommand(name, about);
    return Register(sub, arguments, std::move(run));
}

void CCommandSet::AddEach(std::initializer_list<OneArgumentCommand> commands,
                          const std::string& argument, const std::string& about, CLI::App* parent) {
    for (const OneArgumentCommand& c : commands) {
        auto [cmd, value] = AddWithArgs(c.name, c.about, argument, c.run, parent);
        AddArgument(cmd, argument, value, about);
    }
}

CLI::App& CCommandSet::AddGroup(const std::string& name, const std::string& about,
                                const std::string& arguments) {
    CLI::App& group = Register(*app_.add_subcommand(name, about), arguments, nullptr);
    group.require_subcommand(1);
    return group;
}

CLI::App& CCommandSet::Register(CLI::App& sub, const std::string& arguments, CommandRun run) {
    const CLI::App* parent = sub.get_parent();
    const std::string path =
        parent == &app_ ? sub.get_name() : commands_.at(parent).path + " " + sub.get_name();
    commands_[&sub] = Command{path, arguments, std::move(run)};
    sub.group("Commands");
    sub.footer(kToolOptions);
    sub.preparse_callback([this, &sub](size_t) { parsing_ = &sub; });
    return sub;
}

bool CCommandSet::Parse(int argc, const char* const* argv, int& status) {
    try {
        app_.parse(argc, argv);
        return true;
    } catch (const CLI::CallForHelp&) {
        // The help of the innermost command given.
        std::fputs(app_.help().c_str(), stdout);
        status = 0;
    } catch (const CLI::ParseError& e) {
        status = Refuse(e);
    }
    return false;
}

int CCommandSet::Refuse(const CLI::ParseError& error) const {
    const CLI::App& at = parsing_ ? *parsing_ : app_;
    const auto found = commands_.find(&at);
    const std::string path = found == commands_.end() ? std::string() : found->second.path;
    // Missing and surplus arguments are told with what the command takes.
    const bool wrongArguments = dynamic_cast<const CLI::RequiredError*>(&error) ||
                                dynamic_cast<const CLI::ExtrasError*>(&error);
    // What was left over: the first unknown option, and the first word.
    std::string option, word;
    for (const std::string& arg : app_.remaining(true)) {
        std::string& first = IsOption(arg) ? option : word;
        if (first.empty())
            first = arg;
    }
    // The tool or a group without a command of its own: a word left over names a command.
    const bool group = at.get_require_subcommand_min() > 0;
    const bool unknownCommand = wrongArguments && group && option.empty() && !word.empty();
    if (!wrongArguments)
        Error(error.what());
    else if (!option.empty())
        Error("unknown option " + option);
    else if (unknownCommand)
        Error("unknown " + (path.empty() ? std::string() : path + " ") + "command " + word);
    else if (!word.empty())
        Error("unexpected argument " + word);
    else if (!group)
        Error(error.what()); // as "FILE is required"
    // The tool without any command gets its help alone.
    if (wrongArguments && !unknownCommand && !path.empty())
        Error(path + " needs " + found->second.arguments);
    std::fputs(app_.help().c_str(), stderr);
    return kExitUsage;
}

int CCommandSet::Run(CSession& session) const {
    // A command line that parsed has chosen a command (a group needs one of its own).
    return commands_.at(parsing_).run(session);
}

} // namespace zorvik::cli
