// brisko: the chat client. The application object theApp does the work.
#include "framework.h"

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
