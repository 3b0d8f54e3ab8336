// phonesim: a Lumetra or Brisca telephone on a pseudo-terminal, the peer of the program's
// transfers when there is no telephone at hand.
#include "DocVwIF/lumetradoc.h"
#include "tools/phonesim/book.h"
#include "tools/phonesim/faults.h"
#include "tools/phonesim/line.h"
#include "tools/phonesim/telephone.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace zorvik::phonesim {
namespace {

// Turns the command line into PhoneOptions, a CFaultPlan and a Book, then plays transfers over one
// pseudo-terminal until a single transfer, a lost line or a stop request ends the run. Run checks
// the combinations of options first, then reads the password, loads the phonebook and settles the
// device information; the line is opened last, so a wrong option ends the run before a port path
// is printed. One telephone object and one Book serve every transfer of the run. Messages leave
// through Say on standard error, which keeps standard output for the port path or the help text.
const char* const kDescription =
    "A Lumetra or Brisca telephone on a pseudo-terminal. The first line on standard output is\n"
    "the port path to give the program; the simulator then plays the telephone's side of a\n"
    "transfer: with --send it sends its phonebook (the program reads the telephone), with\n"
    "--receive it takes the program's phonebook (the program writes into the telephone).\n"
    "Without --once it serves transfers until SIGTERM. A last line on standard error says how\n"
    "it ended.";

// The fault names are spelled out by hand here, while the message for an unknown fault takes its
// list from FaultNames(); a new kind has to be added to this text as well.
const char* const kFooter =
    "Faults (--fault KIND: one a run, injected in each transfer; --fault-at N picks the\n"
    "exchange: 0 the opening record, N the N-th record after it; --fault-times T how many\n"
    "attempts of it in a row, 0 every one):\n"
    "  checksum      the record goes out with wrong checksum letters (sending)\n"
    "  drop          the telephone's frame is not sent: the record (sending) or its answer\n"
    "  nak           the record is answered with NAK and --nak-reason (receiving)\n"
    "  silent        the telephone answers nothing at all\n"
    "  eot           EOT in place of the telephone's frame: it ends the transfer\n"
    "  other-family  the opening record names the other family's device type\n"
    "  oversize      the frame goes out with the length byte 40 and blanks up to that length\n"
    "  hangup        the pseudo-terminal is closed in place of the frame\n"
    "  cut           only the first half of the frame goes out; the rest never follows\n"
    "  stray         noise before the frame (Lumetra: 00 00 00; Brisca: 55 10 41 00 10)\n"
    "  refuse        (Brisca) the identification acknowledgement gets a poll refusal\n"
    "  short         the record goes out without its last text byte (Brisca: L = 28)\n"
    "  address       (Brisca) the record goes out addressed 1\n"
    "  early         (receiving) an ACK right after the opening record is acknowledged, in the\n"
    "                program's pause before it writes\n"
    "A frame of the telephone that is not acknowledged goes out again after a NAK or after\n"
    "--answer-timeout, at most 5 times (the opening record 3 times, then the telephone opens\n"
    "the transfer again); a record refused by the telephone is answered with NAK and a reason:\n"
    "0 a control frame, 2 the wrong length, 3 ETB or ETX missing, 4 the checksum, 6 an\n"
    "unexpected record code, 255 (Brisca) not addressed 0.\n"
    "\n"
    "Exit status: 0 done (serving: ended by SIGTERM), 1 a file or the pseudo-terminal failed,\n"
    "2 wrong options, 3 the transfer failed, 4 the transfer was ended on purpose (a fault, or\n"
    "the telephone was full), 5 SIGTERM before the transfer ended (--once).\n"
    "\n"
    "A phonebook file of the program (.lpb, .bpb) is opened and saved as --user NAME; the\n"
    "password is the first line of standard input.\n";

// A byte option: a number (decimal, 0x hex) or, where CHAR_OK, a single character.
bool ParseByte(const std::string& text, bool charOk, uint8_t& out) {
    // A single digit is left to the number branch: "C" gives 0x43, but "9" gives 9 and not 0x39.
    // The cast keeps isdigit defined for bytes above 127. A character of several UTF-8 bytes is
    // longer than 1 and fails as a number.
    if (charOk && text.size() == 1 && !std::isdigit(static_cast<uint8_t>(text[0]))) {
        out = static_cast<uint8_t>(text[0]);
        return true;
    }
    try {
        size_t used = 0;
        // Base 0 lets the prefix choose: "20" and "0x14" both give 20, and a leading 0 means
        // octal, so "010" gives 8.
        const unsigned long v = std::stoul(text, &used, 0);
        // Text left over after the digits, as in "12x", is refused; "-1" wraps to the largest
        // unsigned long and fails the range test.
        if (used != text.size() || v > 255)
            return false;
        out = static_cast<uint8_t>(v);
        return true;
    } catch (const std::exception&) {
        // stoul throws when there are no digits, as for empty text, and when the value overflows.
        // OUT keeps its old value on each failure.
        return false;
    }
}

// Writes "phonesim: MESSAGE" on standard error, its control characters escaped.
void Say(const std::string& message) {
    // MESSAGE is an argument and not the format, so a percent sign in a path is printed as it
    // stands.
    std::fprintf(stderr, "phonesim: %s\n", EscapeText(message).c_str());
}

// Prints MESSAGE and hands CODE back, so a caller can end with one return statement. Run uses it
// for good endings too, with kExitDone.
int Fail(int code, const std::string& message) {
    Say(message);
    return code;
}

// The first line of standard input without its line end; false at its end, for a line longer
// than 4096 bytes and for a NUL.
bool ReadPasswordLine(std::string& out) {
    out.clear();
    // An int, so that EOF stays distinct from the byte 0xFF.
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') {
        // The length is tested before the byte is appended: 4096 bytes pass, and one more before
        // the line end fails. A carriage return counts towards the limit.
        if (c == 0 || out.size() >= 4096)
            return false;
        out += static_cast<char>(c);
    }
    if (!out.empty() && out.back() == '\r')
        out.pop_back();
    // An empty line that ends in a newline is accepted as an empty password; input that ends with
    // nothing kept is not.
    return c == '\n' || !out.empty();
}

// Writes the line's measures to PATH (if any) when the run ends.
struct CStatsWriter {
    // Held by reference, so the line must outlive this writer.
    const CLine& line;
    std::string path;
    // The writing sits in the destructor so that every return from Run after the line is open
    // leaves the measures behind, whatever the outcome.
    ~CStatsWriter() {
        if (path.empty())
            return;
        // A file that cannot be opened is passed over without a message; the exit status has been
        // chosen by then.
        FILE* f = std::fopen(path.c_str(), "w");
        if (!f)
            return;
        const CLine::Stats& s = line.GetStats();
        std::fprintf(f, "sent %llu\nreceived %llu\nfirst-answered-us %lld\nreply-us %lld\n",
                     static_cast<unsigned long long>(s.sent),
                     static_cast<unsigned long long>(s.received),
                     static_cast<long long>(s.firstAnsweredUs), static_cast<long long>(s.replyUs));
        // The turnarounds follow the four labelled lines as bare numbers, in the order they were
        // measured.
        for (const int64_t t : s.turnaroundsUs)
            std::fprintf(f, "%lld\n", static_cast<long long>(t));
        std::fclose(f);
    }
};

int Run(int argc, char** argv) {
    CLI::App app(kDescription, "phonesim");
    app.footer(kFooter);
    std::string family, sendPath, savePath, user, deviceType, faultName, statsPath;
    bool receive = false, once = false, verbose = false, paceReceived = false;
    int language = 1;
    std::vector<std::string> overrides;
    unsigned baud = 9600;
    // -1 marks an option not given, since 0 already means no limit; the family's default replaces
    // it further down.
    int capacity = -1;
    PhoneOptions options;
    CFaultPlan faults;
    // Read as an int so that the range check sees the whole number; it is narrowed to a byte after
    // parsing. The language goes the same way.
    int reason = 4;
    app.add_option("family", family, "lumetra or brisca")
        ->required()
        ->check(CLI::IsMember({"lumetra", "brisca"}));
    auto* send = app.add_option("--send", sendPath,
                                "send this phonebook: a phonebook file or a text file of entries");
    auto* recv = app.add_flag("--receive", receive, "take the program's phonebook");
    send->excludes(recv);
    app.add_option("--save", savePath,
                   "save a received phonebook here (.lpb or .bpb: a phonebook file; else text)")
        ->needs(recv);
    app.add_option("--user", user, "the user a phonebook file is opened or saved as");
    app.add_option("--device-type", deviceType,
                   "device type of the opening record: 9, C, D or a number (default 9 for "
                   "Lumetra, D for Brisca, or the phonebook file's)");
    app.add_option("--language", language, "language code of the opening record (default 1)")
        ->check(CLI::Range(0, 255));
    app.add_option("--override", overrides,
                   "SELECTOR,CHAR: the override pairs for device codes 29, 30 and 31 in turn "
                   "(numbers, or CHAR as one character)");
    // Options bound to a member of options or faults are written in place by the parser; without
    // the option, the member keeps its initial value.
    app.add_option("--type-code", options.typeCode,
                   "Brisca type code, identification byte 4 (default 0xB3)");
    app.add_option("--type-number", options.typeNumber,
                   "Brisca further number, identification byte 3 (default 7)");
    app.add_option("--capacity", capacity,
                   "entries the telephone takes; more are refused with EOT; 0 without limit "
                   "(default 320 for Lumetra, 0 for Brisca)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--baud", baud, "line rate of the bytes sent, 10 bits a byte; 0 no pacing")
        ->capture_default_str();
    app.add_flag("--once", once, "end after one transfer");
    app.add_option("--fault", faultName, "inject a fault (list below)");
    app.add_option("--fault-at", faults.at, "the exchange the fault hits (default 1)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--fault-times", faults.times,
                   "attempts of that exchange the fault hits in a row; 0 every one (default 1)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--nak-reason", reason, "reason byte of --fault nak (default 4)")
        ->check(CLI::Range(0, 255));
    app.add_option("--answer-after", options.answerAfterMs,
                   "stay silent this many ms before the telephone first answers")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--answer-timeout", options.answerTimeoutMs,
                   "ms the telephone waits for the program's answer before it sends again")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_option("--record-timeout", options.recordTimeoutMs,
                   "ms the receiving telephone waits for the program's next record")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_flag("--pace-received", paceReceived,
                 "hold each byte of the program for its line time too, as a real line would");
    app.add_option("--stats", statsPath,
                   "at the end, write the bytes each way, the telephone's summed reply time and "
                   "the program's reply turnarounds (microseconds, one a line) to this file")
        ->type_name("FILE");
    app.add_flag("--verbose", verbose, "print every byte on the line on standard error");
    try {
        // CLI11 reports --help by an exception too. CallForHelp derives from ParseError, so its
        // handler has to come first.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        std::cout << app.help() << kTextFormHelp;
        return 0;
    } catch (const CLI::ParseError& e) {
        // Used for the message it prints; CLI11's own exit code is dropped in favour of the
        // documented status 2.
        app.exit(e);
        return kExitUsage;
    }

    // The IsMember check has let only two names through, so whatever is not lumetra is brisca.
    options.family = family == "lumetra" ? Family::lumetra : Family::brisca;
    options.send = !receive;
    // The parser already refuses --send together with --receive; this catches neither being given.
    if (sendPath.empty() && !receive)
        return Fail(kExitUsage, "give --send FILE or --receive (see --help)");
    if (!faultName.empty() && !ParseFaultKind(faultName, faults.kind))
        return Fail(kExitUsage, "unknown fault " + faultName + "; the faults are " + FaultNames());
    faults.reason = static_cast<uint8_t>(reason);
    // A receiving telephone sends one record of its own, the opening one, which is exchange 0; at
    // later exchanges it only answers. With --receive the fault therefore needs an explicit
    // --fault-at 0, as the default is 1.
    if (faults.kind == FaultKind::checksum && receive && faults.at != 0)
        return Fail(kExitUsage, "--fault checksum hits a record the telephone sends: with "
                                "--receive only the opening record (--fault-at 0)");
    // The reverse case: exchange 0 is the telephone's own record, so there is nothing of the
    // program's to answer with NAK before exchange 1.
    if (faults.kind == FaultKind::nak && (!receive || faults.at == 0))
        return Fail(kExitUsage, "--fault nak answers a record of the program: it needs "
                                "--receive and --fault-at 1 or more");
    if (faults.kind == FaultKind::early && !receive)
        return Fail(kExitUsage, "--fault early is for a receiving telephone (--receive)");
    if ((faults.kind == FaultKind::refuse || faults.kind == FaultKind::address) &&
        options.family != Family::brisca)
        return Fail(kExitUsage, "--fault " + faultName + " is for Brisca telephones");
    if ((faults.kind == FaultKind::shortText || faults.kind == FaultKind::address) && receive &&
        faults.at != 0)
        return Fail(kExitUsage, "--fault " + faultName +
                                    " hits a record the telephone sends: with "
                                    "--receive only the opening record (--fault-at 0)");
    if (overrides.size() > 3)
        return Fail(kExitUsage, "at most three --override pairs (device codes 29, 30 and 31)");

    const bool lumetra = options.family == Family::lumetra;
    if (!savePath.empty() && SavesPhonebookFile(savePath)) {
        // size() - 4 relies on SavesPhonebookFile having accepted only paths of at least four
        // characters; on a shorter one the subtraction would wrap and compare would throw.
        if (savePath.compare(savePath.size() - 4, 4, lumetra ? ".lpb" : ".bpb") != 0)
            return Fail(kExitUsage, std::string("a ") + family + " telephone saves " +
                                        (lumetra ? ".lpb" : ".bpb") + " phonebooks or text");
        if (user.empty())
            return Fail(kExitUsage, "saving a phonebook file needs --user NAME");
    }

    Login login{user, {}};
    // Standard input is read only when a user is named, so a run without --user does not wait for
    // it.
    if (!user.empty() && !ReadPasswordLine(login.password))
        return Fail(kExitUsage, "--user needs the password as the first line of standard input "
                                "(at most 4096 bytes)");

    Book book;
    book.family = options.family;
    std::string error;
    // Only a sending telephone loads a book; a receiving one starts with an empty Book of its
    // family.
    if (!receive && !LoadBook(sendPath, options.family, login, book, error))
        return Fail(kExitFiles, error);

    // The telephone's device information: the family's default, the phonebook file's, then the
    // options.
    DeviceInfo& info = options.deviceInfo;
    // Byte 0 is the device type, byte 1 the language, and bytes 2 to 7 three pairs of selector and
    // character for device codes 29, 30 and 31.
    info = DeviceInfo{options.family == Family::lumetra ? kDeviceTypeUnrestricted : kDeviceTypeD,
                      1,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0};
    if (book.hasDeviceInfo)
        info = book.deviceInfo;
    if (!deviceType.empty() && !ParseByte(deviceType, true, info[0]))
        return Fail(kExitUsage, "--device-type takes 9, C, D or a number up to 255");
    // ParseByte has just stored the number 9 for this text; the plain spelling "9" stands for the
    // named type instead. "0x9" still gives the number.
    if (!deviceType.empty() && deviceType == "9")
        info[0] = kDeviceTypeUnrestricted;
    // The default language must not overwrite the one from a phonebook file. If the file says 5,
    // it stays 5 without the option and becomes 1 with --language 1.
    if (app.count("--language") || !book.hasDeviceInfo)
        info[1] = static_cast<uint8_t>(language);
    // Pair i fills bytes 2 + 2i and 3 + 2i, so the third pair (i = 2) fills bytes 6 and 7, the
    // last two. The limit of three pairs checked above keeps this inside the array.
    for (size_t i = 0; i < overrides.size(); ++i) {
        // The split is at the first comma, so the character may itself be a comma: "20,," gives
        // selector 20 and byte 44. A digit is read as a number: "20,5" stores 5, not the character
        // '5'.
        const size_t comma = overrides[i].find(',');
        if (comma == std::string::npos ||
            !ParseByte(overrides[i].substr(0, comma), false, info[2 + 2 * i]) ||
            !ParseByte(overrides[i].substr(comma + 1), true, info[3 + 2 * i]))
            return Fail(kExitUsage, "--override takes SELECTOR,CHAR, e.g. 20,x or 18,0xE9");
    }
    options.capacity = capacity >= 0                       ? capacity
                       : options.family == Family::lumetra ? kLumetraCapacity
                                                           : 0;

    // Comes before the port path is printed: from here on a stop signal stays pending until one of
    // the line's waits lets it through, rather than ending the process at once.
    InstallStopHandlers();
    CLine line;
    if (!line.Open(error))
        return Fail(kExitFiles, error);
    line.SetBaud(baud);
    line.SetTrace(verbose);
    line.SetPaceReceived(paceReceived);
    // Declared after the line and so destroyed before it, while the measures still exist.
    const CStatsWriter stats{line, statsPath};
    std::printf("%s\n", line.SlavePath().c_str());
    // Standard output is buffered in blocks when it is a pipe. Without the flush, a caller would
    // wait for the path while the telephone waits for the program.
    std::fflush(stdout);

    // The factories take the line, the options and the faults by reference; all three are declared
    // earlier and outlive the telephone.
    std::unique_ptr<CTelephone> phone = options.family == Family::lumetra
                                            ? MakeLumetraPhone(line, options, faults)
                                            : MakeBriscaPhone(line, options, faults);
    int transfers = 0;
    for (;;) {
        Outcome out = phone->Transfer(book);
        // While serving, a stop is the normal end and gives status 0. The test precedes the count,
        // so an interrupted transfer is not counted, but failed ones are. With --once the stopped
        // status is passed on below.
        if (out.exitCode == kExitStopped && !once)
            return Fail(kExitDone, "terminated after " + std::to_string(transfers) +
                                       (transfers == 1 ? " transfer" : " transfers"));
        ++transfers;
        // Saves after a failed or deliberately ended transfer too, with whatever the book then
        // holds; only a stop skips it. A failed save ends the run even while serving.
        if (receive && !savePath.empty() && out.exitCode != kExitStopped) {
            if (!SaveBook(savePath, book, info, login, error))
                return Fail(kExitFiles, out.message + "; " + error);
            out.message += ", saved to " + savePath;
        }
        // The pseudo-terminal is opened once, before the loop, so a lost line ends serving as
        // well.
        if (once || out.lineLost) {
            // Returning destroys the line and closes both ends, which would discard bytes the
            // program has not read yet; this gives it up to a second. After a hang-up it returns
            // at once.
            line.Drain(1000);
            return Fail(out.exitCode, out.message);
        }
        // While serving, the result of a transfer is only reported; its exit code does not reach
        // the final status.
        Say(out.message);
    }
}

} // namespace
} // namespace zorvik::phonesim

// Run returns its status rather than calling exit, so its locals are destroyed first: the measures
// are written and the line is closed.
int main(int argc, char** argv) {
    return zorvik::phonesim::Run(argc, argv);
}
