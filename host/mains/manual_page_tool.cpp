// Writes a program's manual page as roff, for the build to install:
//   manual_page_tool PROGRAM VERSION DATE OUTPUT
// The page is made from the same tables as the program's --help.
#include <fstream>
#include <iostream>

#include "host/cli/manual_page.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: manual_page_tool PROGRAM VERSION DATE OUTPUT\n";
        return 2;
    }
    std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
    out << host::manual_page_roff(argv[1], argv[2], argv[3]);
    out.close();
    if (!out) {
        std::cerr << "manual_page_tool: " << argv[4] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
