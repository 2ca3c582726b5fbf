// chatd's command line: the port, in the bases the protocol allows, and nothing else.
#include <cstdio>
#include <sys/stat.h>

#include "chatd_test_base.h"

namespace {

TEST_F(ChatdTest, APortIsReadInDecimalHexadecimalOrOctal)
{
    for (const char *format : {"%d", "0x%x", "0X%X", "0%o"}) {
        bool served = false;
        for (int attempt = 0; attempt < 5 && !served; ++attempt) {
            int wanted = free_port();
            char argument[32];
            std::snprintf(argument, sizeof argument, format, wanted);
            Chatd chatd(chatd_fast_program(), directory.path(), argument);
            if (!chatd.wait_listening(wanted))
                continue;  // taken by a test beside this one in the meantime
            port = wanted;
            auto client = connect();
            EXPECT_EQ(client->login("000000000", "guest"), block("")) << argument;
            served = true;
        }
        EXPECT_TRUE(served) << format;
    }
}

// Refused before anything is opened: no port the kernel picks, none cut to 16 bits.
TEST_F(ChatdTest, AnArgumentThatIsNoPortIsRefusedWithTheUsage)
{
    for (const char *argument :
         {"abc", "12345x", "99999", "65536", "4294967297", "0", "-1", "+123", " 123", "0x", "08",
          ""}) {
        Chatd chatd(chatd_fast_program(), directory.path(), argument);
        EXPECT_EQ(chatd.wait_exit(), 255) << '"' << argument << '"';
        std::string errors = chatd.error_output();
        EXPECT_NE(errors.find("usage: chatd"), std::string::npos) << errors;
        struct stat status;
        EXPECT_NE(stat(board_path().c_str(), &status), 0) << "chat.dat made for " << argument;
    }
}

}  // namespace
