#include "tools/phonesim/faults.h"

#include <cstdio>
#include <utility>

namespace zorvik::phonesim {
namespace {

const std::pair<FaultKind, const char*> kNames[] = {
    {FaultKind::checksum, "checksum"}, {FaultKind::drop, "drop"},
    {FaultKind::nak, "nak"},           {FaultKind::silent, "silent"},
    {FaultKind::eot, "eot"},           {FaultKind::otherFamily, "other-family"},
    {FaultKind::oversize, "oversize"}, {FaultKind::hangup, "hangup"},
    {FaultKind::cut, "cut"},           {FaultKind::stray, "stray"},
    {FaultKind::refuse, "refuse"},     {FaultKind::shortText, "short"},
    {FaultKind::address, "address"},   {FaultKind::early, "early"},
};

} // namespace

const char* FaultName(FaultKind kind) {
    for (const auto& [k, name] : kNames)
        if (k == kind)
            return name;
    return "none";
}

bool ParseFaultKind(const std::string& text, FaultKind& kind) {
    for (const auto& [k, name] : kNames) {
        if (text == name) {
            kind = k;
            return true;
        }
    }
    return false;
}

std::string FaultNames() {
    std::string out;
    for (const auto& [k, name] : kNames) {
        if (!out.empty())
            out += ", ";
        out += name;
    }
    return out;
}

bool CFaultPlan::Hits(FaultKind k, int index) {
    if (kind != k || index != at || (times != 0 && used_ >= times))
        return false;
    ++used_;
    return true;
}

void CFaultPlan::Report(const std::string& what) {
    last_ = what;
    std::fprintf(stderr, "phonesim: fault injected: %s\n", what.c_str());
}

std::string CFaultPlan::Ended(const std::string& outcome) const {
    return "fault injected: " + last_ + "; " + outcome;
}

} // namespace zorvik::phonesim
