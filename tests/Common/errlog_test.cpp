#include "Common/errlog.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <thread>

namespace zorvik {
namespace {

TEST(ErrorLog, TimeStampHasNoLeadingZerosInMilliseconds) {
    EXPECT_EQ(FormatLogTimeStamp({5, 3, 2004, 9, 7, 3, 45}), "05.03.2004 09:07:03,45 : ");
    EXPECT_EQ(FormatLogTimeStamp({31, 12, 1999, 23, 59, 59, 0}), "31.12.1999 23:59:59,0 : ");
}

TEST(ErrorLog, ErrorLineFormats) {
    EXPECT_EQ(FormatErrorLine("Common/zorvik.cpp", 12, 5), "I Common/zorvik.cpp(12): Error ID: 5");
    EXPECT_EQ(FormatSystemErrorLine("zorvik.cpp", 434, 20, 0x57),
              "I zorvik.cpp(434): Error ID: 20 (LastError=0x57))");
    EXPECT_EQ(FormatSystemErrorLine("a.cpp", 1, 0, 0x2000000A),
              "I a.cpp(1): Error ID: 0 (LastError=0x2000000A))");
}

TEST(ErrorLog, LinesFromTwoThreadsStayWhole) {
    SetLogClock([] { return LogTime{1, 2, 2020, 3, 4, 5, 6}; });
    std::remove(LogFilePath().c_str());
    const std::string a(5000, 'a'), b(5000, 'b');
    std::thread t1([&] { WriteLogLine(a); });
    std::thread t2([&] { WriteLogLine(b); });
    t1.join();
    t2.join();
    SetLogClock({});
    const std::string stamp = "01.02.2020 03:04:05,6 : ";
    std::string content = test::ReadFile(LogFilePath());
    std::string la = stamp + a + "\r\n", lb = stamp + b + "\r\n";
    EXPECT_TRUE(content == la + lb || content == lb + la);
}

} // namespace
} // namespace zorvik
